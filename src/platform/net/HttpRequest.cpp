/*
 * Splits a request target into a percent-decoded path and a query, which parseQuery turns into
 * decoded name and value pairs in their order, and encodes values for URLs. The header and query
 * lookups scan in order and return the first match.
 */
#include "platform/net/HttpRequest.h"

#include "platform/rt/Hex.h"

#include <strings.h>

namespace net {

namespace {
// The lengths are compared first, so a name that is only a prefix of another never matches.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}
} // namespace

std::optional<std::string> HttpRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (sameName(key, name))
            return value;
    return std::nullopt;
}

// Unlike header names, query names match only with the same case.
std::optional<std::string> HttpRequest::queryValue(std::string_view name) const {
    for (const auto& [key, value] : queryItems)
        if (key == name)
            return value;
    return std::nullopt;
}

std::optional<std::string> HttpRequest::percentDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Two characters must follow '%', so "%4" or a trailing "%" makes the whole decode
            // fail.
            if (i + 2 >= text.size())
                return std::nullopt;
            int hi = rt::hexDigitValue(text[i + 1]), lo = rt::hexDigitValue(text[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            // "%41" gives 4 * 16 + 1 = 65, 'A'; any byte may come out, zero included.
            out.push_back(char(hi * 16 + lo));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string HttpRequest::escapeQueryValue(std::string_view text) {
    return percentEncode(text, "-._~!$'()*+,;=:@/");
}

std::string HttpRequest::percentEncode(std::string_view text, std::string_view keptPunctuation) {
    static constexpr const char* kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        // A zero byte is always escaped, even if the kept punctuation were to hold one; ' '
        // becomes "%20" and byte 0xE9 becomes "%E9".
        if (alnum || (c != 0 && keptPunctuation.find(char(c)) != std::string_view::npos)) {
            out.push_back(char(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> HttpRequest::parseQuery(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> items;
    size_t start = 0;
    // The bound is inclusive, so an empty query or a trailing '&' yields one empty member, which
    // is skipped; "a&&b=2" gives ("a", "") and ("b", "2").
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string_view::npos)
            end = query.size();
        std::string_view member = query.substr(start, end - start);
        if (!member.empty()) {
            size_t eq = member.find('=');
            std::string_view name = member.substr(0, eq);
            std::string_view value = eq == std::string_view::npos ? std::string_view() : member.substr(eq + 1);
            // A member with a broken escape is kept as written rather than dropped, so nothing silently vanishes.
            auto decodedName = percentDecode(name, true);
            auto decodedValue = percentDecode(value, true);
            items.emplace_back(decodedName ? *decodedName : std::string(name),
                               decodedValue ? *decodedValue : std::string(value));
        }
        start = end + 1;
    }
    return items;
}

bool HttpRequest::setTarget(std::string_view text) {
    target = std::string(text);
    std::string_view rest = text;
    // The fragment goes before the query is split off, while target keeps the raw text.
    size_t hash = rest.find('#');
    if (hash != std::string_view::npos)
        rest = rest.substr(0, hash);
    size_t mark = rest.find('?');
    std::string_view rawPath = rest.substr(0, mark);
    query = mark == std::string_view::npos ? std::string() : std::string(rest.substr(mark + 1));
    // The query items are set even when the path then fails to decode; on failure path keeps its
    // old value.
    queryItems = parseQuery(query);
    auto decoded = percentDecode(rawPath, false);
    if (!decoded)
        return false;
    path = std::move(*decoded);
    return true;
}

} // namespace net
