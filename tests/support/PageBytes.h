#pragma once

#include <cstddef>
#include <string>

// Web pages made to cost a layout engine what their bytes do not show: every byte a box of its own, or table cells
// whose spans make a grid of billions of slots.
namespace page_bytes {

// `piece`, `times` over.
inline std::string repeated(const std::string& piece, size_t times) {
    std::string s;
    s.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i)
        s += piece;
    return s;
}

// "a a a ...", about `bytes` long: a word and a space for every two bytes.
inline std::string oneLetterWords(size_t bytes) {
    std::string s;
    s.reserve(bytes + 2);
    while (s.size() + 2 <= bytes)
        s += "a ";
    return s;
}

// Paragraphs of ordinary text with a little markup, about `bytes` long.
inline std::string paragraphs(size_t bytes) {
    std::string page = "<html><head><title>bench</title></head><body>";
    for (int i = 0; page.size() < bytes; ++i)
        page += "<p>Paragraph " + std::to_string(i) + ": 看直播 the quick brown fox jumps over the lazy dog, " +
                "<b>bold</b> and <a href='/x'>a link</a> &amp; more.</p>\n";
    return page + "</body></html>";
}

// 200 rows of 50 cells, each spanning 65534 columns and rows (380 KB).
inline std::string spanTable() {
    std::string s = "<html><body><table>";
    for (int r = 0; r < 200; ++r) {
        s += "<tr>";
        for (int c = 0; c < 50; ++c)
            s += "<td colspan=65534 rowspan=65534>x</td>";
        s += "</tr>";
    }
    return s + "</table></body></html>";
}

} // namespace page_bytes
