#pragma once

// Only the web page's own sources include this: the layout engine stays behind WebDocument.

#include <litehtml.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

namespace web {

// The rules of one page's style sheets that are handed to the engine. The engine tries every rule on every element
// of the page, so a page of many rules takes the product of the two: a rule whose subject names a tag, class or id
// that no element of the page has can apply to none and is left out, and of the rules that may apply, only as many
// as the page's element count allows within a bound of rules times elements are kept (the first ones; the rest are
// cut, which cutRules() tells). Rules inside @media are judged alike; other at-rules are kept as they are.
class WebStyleRules {
public:
    // At most `maxRuleChecks` rules times elements are tried.
    explicit WebStyleRules(size_t maxRuleChecks) : maxRuleChecks_(maxRuleChecks) {}

    // The text of `css` with the rules left out that cannot apply to an element of the page under `root` or that
    // go past the bound. The page's names are read once, at the first sheet.
    std::string kept(std::string_view css, const litehtml::element::ptr& root);

    size_t readRules() const { return read_; }
    size_t keptRules() const { return kept_; }
    // Rules that may apply but were left out past the bound.
    size_t cutRules() const { return cut_; }
    size_t maxRules() const { return maxRules_; }

private:
    void readNames(const litehtml::element::ptr& root);
    void filter(std::string_view css, std::string& out, int depth);
    bool mayApply(std::string_view selectors) const;
    bool compoundMayApply(std::string_view compound) const;

    size_t maxRuleChecks_;
    bool namesRead_ = false;
    std::unordered_set<std::string> names_; // 't' and a tag, '.' and a class, '#' and an id; in lower case
    size_t maxRules_ = 0;
    size_t read_ = 0;
    size_t kept_ = 0;
    size_t cut_ = 0;
};

} // namespace web
