#pragma once

// Only the web page's own sources include this: the layout engine stays behind WebDocument.

// The engine's own header first: its element headers rely on what it declares.
#include <litehtml.h>

#include <el_style.h>

#include <memory>
#include <string>

namespace web {

class WebStyleRules;

// A page's <style>: its sheet goes to the engine with only the rules the page's WebStyleRules keep.
class WebStyleElement : public litehtml::el_style {
public:
    WebStyleElement(const std::shared_ptr<litehtml::document>& doc, std::shared_ptr<WebStyleRules> rules);

    bool appendChild(const litehtml::element::ptr& el) override;
    void parse_attributes() override;

private:
    std::shared_ptr<WebStyleRules> rules_;
    std::string text_;
};

} // namespace web
