#include "platform/web/engine/WebStyleElement.h"

#include "platform/web/engine/WebStyleRules.h"

namespace web {

WebStyleElement::WebStyleElement(const std::shared_ptr<litehtml::document>& doc, std::shared_ptr<WebStyleRules> rules)
    : el_style(doc), rules_(std::move(rules)) {}

bool WebStyleElement::appendChild(const litehtml::element::ptr& el) {
    if (el)
        el->get_text(text_);
    return el_style::appendChild(el);
}

// As the engine's own (litehtml 0.6) hands its sheet to the document, with the rules that are kept.
void WebStyleElement::parse_attributes() {
    auto doc = get_document();
    if (!doc)
        return;
    std::string kept = rules_->kept(text_, doc->root());
    doc->add_stylesheet(kept.c_str(), nullptr, get_attr("media"));
}

} // namespace web
