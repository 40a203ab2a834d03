/*
 * Trims a page's CSS before the engine reads it. readNames walks the element tree once, stores
 * each tag, id and class as a kind-prefixed lower-case key, and derives the rule quota from the
 * element count. kept then runs filter, which steps over top-level rules using small scanners that
 * skip strings, comments and brackets. filter recurses into @media blocks and copies every other
 * at-rule as it is. For each plain rule, mayApply tests the subject of each comma-separated
 * selector against the stored names: rules that can match nothing are dropped, and the rest are
 * kept in order until the quota is used. The counters and quota persist across calls, so all of a
 * page's sheets share one quota.
 */
#include "platform/web/engine/WebStyleRules.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace web {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A page's name as kept: its kind ('t' tag, '.' class, '#' id), then the name in lower case.
std::string nameKey(char kind, std::string_view name) {
    // For example, nameKey('.', "Nav") gives ".nav", so a page's "NAV" class and a sheet's ".nav"
    // meet.
    std::string key(1, kind);
    key.reserve(name.size() + 1);
    for (char c : name)
        key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return key;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool isNameChar(char c) {
    // Bytes of 0x80 and above count as name characters, so a UTF-8 class or id is read whole.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// Where the string or comment that starts at `i` ends (past it), or `i` when none starts there.
size_t skipQuoted(std::string_view css, size_t i) {
    if (css.compare(i, 2, "/*") == 0) {
        size_t end = css.find("*/", i + 2);
        // An unclosed comment, like an unclosed string below, runs to the end of the text, so
        // callers always move forward.
        return end == std::string_view::npos ? css.size() : end + 2;
    }
    if (css[i] != '"' && css[i] != '\'')
        return i;
    const char quote = css[i];
    for (++i; i < css.size(); ++i) {
        // A backslash skips the character after it, so an escaped quote does not end the string.
        if (css[i] == '\\')
            ++i;
        else if (css[i] == quote)
            return i + 1;
    }
    return css.size();
}

// The first of `stops` at nesting level zero from `i` on (outside strings, comments and brackets), or the end.
size_t findTopLevel(std::string_view css, size_t i, std::string_view stops) {
    int nesting = 0;
    while (i < css.size()) {
        // Strings and comments are skipped before stops are tested, so a "{" or "," inside them is
        // never taken.
        if (size_t past = skipQuoted(css, i); past != i) {
            i = past;
            continue;
        }
        char c = css[i];
        if (nesting == 0 && stops.find(c) != std::string_view::npos)
            return i;
        // Nesting never drops below zero, so a stray ")" does not hide the stops after it.
        if (c == '(' || c == '[')
            ++nesting;
        else if ((c == ')' || c == ']') && nesting > 0)
            --nesting;
        else if (c == '\\')
            ++i;
        ++i;
    }
    return css.size();
}

// Past the block whose "{" is at `open`.
size_t blockEnd(std::string_view css, size_t open) {
    // The "{" at `open` brings depth to one and its matching "}" returns; a block never closed
    // runs to the end.
    int depth = 0;
    for (size_t i = open; i < css.size();) {
        if (size_t past = skipQuoted(css, i); past != i) {
            i = past;
            continue;
        }
        if (css[i] == '{')
            ++depth;
        else if (css[i] == '}' && --depth == 0)
            return i + 1;
        else if (css[i] == '\\')
            ++i;
        ++i;
    }
    return css.size();
}

} // namespace

void WebStyleRules::readNames(const litehtml::element::ptr& root) {
    namesRead_ = true;
    size_t elements = 0;
    std::vector<litehtml::element::ptr> open;
    if (root)
        open.push_back(root);
    while (!open.empty()) {
        auto el = std::move(open.back());
        open.pop_back();
        // Only elements with a tag name are counted and named; elements without one still have
        // their children walked.
        if (const char* tag = el->get_tagName(); tag && *tag) {
            ++elements;
            names_.insert(nameKey('t', tag));
            if (const char* id = el->get_attr("id"))
                names_.insert(nameKey('#', id));
            if (const char* classes = el->get_attr("class")) {
                std::string_view rest(classes);
                while (!rest.empty()) {
                    size_t start = 0;
                    while (start < rest.size() && isSpace(rest[start]))
                        ++start;
                    size_t end = start;
                    while (end < rest.size() && !isSpace(rest[end]))
                        ++end;
                    if (end > start)
                        names_.insert(nameKey('.', rest.substr(start, end - start)));
                    // Drops the class just read along with the spaces before it; trailing spaces
                    // alone insert nothing and empty `rest`.
                    rest.remove_prefix(end);
                }
            }
        }
        for (size_t i = 0, n = el->get_children_count(); i < n; ++i)
            open.push_back(el->get_child(int(i)));
    }
    // For example, a bound of 1,000,000 checks over 2,000 elements allows 500 rules; a tree with
    // no tagged elements divides by one.
    maxRules_ = maxRuleChecks_ / std::max<size_t>(elements, 1);
}

std::string WebStyleRules::kept(std::string_view css, const litehtml::element::ptr& root) {
    // Names are read only at the first sheet, so a different `root` passed later is not looked at.
    if (!namesRead_)
        readNames(root);
    std::string out;
    out.reserve(css.size());
    filter(css, out, 0);
    return out;
}

void WebStyleRules::filter(std::string_view css, std::string& out, int depth) {
    size_t i = 0;
    while (i < css.size()) {
        if (isSpace(css[i]) || css[i] == '}' || css[i] == ';') {
            ++i;
            continue;
        }
        if (size_t past = skipQuoted(css, i); past != i) {
            i = past; // a comment (a string cannot start a rule)
            continue;
        }
        // An at-rule stops at whichever of "{" or ";" comes first, so "@import x;" is not read as
        // the prelude of the next block.
        size_t brace = findTopLevel(css, i, css[i] == '@' ? "{;" : "{");
        if (brace >= css.size()) {
            out.append(css.substr(i)); // no block follows: the engine makes of it what it does
            return;
        }
        std::string_view prelude = css.substr(i, brace - i);
        if (css[brace] == ';') {
            out.append(css.substr(i, brace + 1 - i)); // an at-rule without a block
            i = brace + 1;
            continue;
        }
        size_t end = blockEnd(css, brace);
        std::string_view block = css.substr(brace, end - brace);
        i = end;
        if (prelude[0] == '@') {
            // Nesting is bounded at four levels, beyond which an @media block is copied whole; a
            // block that blockEnd ran off the end of lacks its "}" and is copied as it is, not
            // filtered.
            if (depth < 4 && lower(prelude.substr(0, 6)) == "@media" && block.size() >= 2 && block.back() == '}') {
                out.append(prelude);
                out.push_back('{');
                filter(block.substr(1, block.size() - 2), out, depth + 1);
                out.push_back('}');
            } else {
                out.append(prelude).append(block);
            }
            continue;
        }
        ++read_;
        // A rule that cannot apply counts as read but is not counted as cut.
        if (!mayApply(prelude))
            continue;
        if (kept_ >= maxRules_) {
            ++cut_;
            continue;
        }
        ++kept_;
        out.append(prelude).append(block);
    }
}

bool WebStyleRules::mayApply(std::string_view selectors) const {
    size_t i = 0;
    while (i <= selectors.size()) {
        size_t comma = findTopLevel(selectors, i, ",");
        std::string_view selector = selectors.substr(i, comma - i);
        while (!selector.empty() && isSpace(selector.back()))
            selector.remove_suffix(1);
        // The subject: what follows the last combinator.
        size_t subject = 0;
        for (size_t k = 0; k < selector.size();) {
            // For "ul > li.item" the loop stops at the space, the ">" and the next space, leaving
            // "li.item" as the subject.
            size_t stop = findTopLevel(selector, k, " \t\r\n\f>+~");
            if (stop >= selector.size())
                break;
            k = stop + 1;
            subject = k;
        }
        if (compoundMayApply(selector.substr(subject)))
            return true;
        i = comma + 1;
    }
    return false;
}

bool WebStyleRules::compoundMayApply(std::string_view compound) const {
    // Escapes and namespace bars make names unreadable here, so such a compound counts as possibly
    // matching, as does an empty one.
    if (compound.empty() || compound.find_first_of("\\|") != std::string_view::npos)
        return true; // escapes and namespaces: not judged here
    auto has = [&](char kind, std::string_view name) { return names_.count(nameKey(kind, name)) > 0; };
    size_t i = 0;
    // A leading name is the tag; "*" is not a name character, so a universal selector requires no
    // tag.
    if (isNameChar(compound[0])) {
        while (i < compound.size() && isNameChar(compound[i]))
            ++i;
        if (!has('t', compound.substr(0, i)))
            return false;
    }
    while (i < compound.size()) {
        char c = compound[i];
        if (c == '.' || c == '#') {
            size_t start = ++i;
            while (i < compound.size() && isNameChar(compound[i]))
                ++i;
            if (i > start && !has(c, compound.substr(start, i - start)))
                return false;
            continue;
        }
        if (c == '[' || c == '(' || c == ':' || c == '*') {
            // Attributes, pseudo-classes and their arguments do not narrow what is judged here.
            size_t next = c == '[' || c == '(' ? findTopLevel(compound, i + 1, c == '[' ? "]" : ")") : i;
            i = next + 1;
            while (i < compound.size() && (isNameChar(compound[i]) || compound[i] == ':'))
                ++i;
            continue;
        }
        ++i;
    }
    return true;
}

} // namespace web
