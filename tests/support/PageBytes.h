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

// One rule that gives every paragraph a generated box of `words` one-letter words, over `paragraphs` paragraphs:
// a box for every word and space of it on every paragraph, none of them in the markup (14 KB).
inline std::string beforeBoxes(int paragraphs = 500, int words = 5000) {
    std::string s = "<html><head><style>p:before{content:\"";
    for (int i = 0; i < words; ++i)
        s += i ? " a" : "a";
    s += "\"}</style></head><body>";
    for (int i = 0; i < paragraphs; ++i)
        s += "<p>x</p>";
    return s + "</body></html>";
}

// Rows of CSS table cells (not td) whose colspan asks for a million columns each (2.3 KB).
inline std::string cssCellSpans(int rows = 20, long colspan = 1000000) {
    std::string s = "<html><body><div style=\"display:table\">";
    for (int r = 0; r < rows; ++r)
        s += "<div style=\"display:table-row\"><div style=\"display:table-cell\" colspan=\"" + std::to_string(colspan) +
             "\">cell " + std::to_string(r) + "</div></div>";
    return s + "</div></body></html>";
}

// ",(" over and over: the line breaker may break after every comma, a box every two bytes.
inline std::string commaParens(size_t bytes) {
    std::string s = "<html><body><p>";
    s.reserve(bytes + 32);
    while (s.size() + 2 <= bytes)
        s += ",(";
    return s + "</p></body></html>";
}

// A span in a font family of its own, `families` times (809 KB).
inline std::string fontFamilies(int families = 20000) {
    std::string s = "<html><body><p>";
    for (int i = 0; i < families; ++i)
        s += "<span style=\"font-family:f" + std::to_string(i) + "\">x</span>";
    return s + "</p></body></html>";
}

// `depth` nested divs under one rule of an element and `divs` descendant divs: a style engine that tries every
// ancestor at every level takes depth to the power of divs (2.9 KB; four never finish in time).
inline std::string nestedSelector(int depth = 250, int divs = 4) {
    std::string rule = "x";
    for (int i = 0; i < divs; ++i)
        rule += " div";
    std::string s = "<html><head><style>" + rule + "{color:red}</style></head><body>";
    for (int i = 0; i < depth; ++i)
        s += "<div>";
    s += "deep";
    for (int i = 0; i < depth; ++i)
        s += "</div>";
    return s + "</body></html>";
}

} // namespace page_bytes
