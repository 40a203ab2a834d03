#include "support/PageBytes.h"

#include "platform/rt/Limits.h"
#include "platform/web/WebDocument.h"
#include "platform/web/WebMarkupPrepass.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

namespace {

using page_bytes::repeated;

// Markup made to make the parser nest deep, reopen formatting after every block or make an element of every
// tag: the pre-pass leaves tags out of such pages alone, the parsed page stays within the nesting bound (and what
// the parser adds above it) and the tag bound, its text stays, and ordinary markup keeps its elements.
TEST(WebMarkupPrepassTest, HostileMarkupIsParsedWithinItsBounds) {
    constexpr size_t kDeepest = 256 + 12 + 8;
    std::string reopened = "<p>";
    for (int i = 0; i < 250; ++i)
        reopened += "<b id=" + std::to_string(i) + ">";
    reopened += "</p>" + repeated("<p>x</p>", 200);
    struct Case {
        const char* name;
        std::string html;
        size_t elementsAtMost;
        size_t elementsAtLeast = 0;
        size_t depthAtMost = kDeepest;
    } cases[] = {
        {"end tags that close nothing", repeated("<div></x>", 1000) + "end", 5000},
        {"self-closed blocks", repeated("<div/>", 1000) + "end", 5000},
        {"names that only start like a paragraph", repeated("<p_>", 1000) + "end", 5000},
        {"a comment closed at once", "<!-->" + repeated("<div>", 1000) + "end", 5000},
        {"a comment closed the other way", "<!-- --!>" + repeated("<div>", 1000) + "end -->", 5000},
        {"a quoted \">\" in a tag", repeated("<div title='>'>", 1000) + "end", 5000},
        {"a quote that opens no value", "<a =\">" + repeated("<div>", 1000) + "\">end", 5000},
        {"blocks left open past a phrase's end", repeated("<span><div></span>", 1000) + "end", 5000},
        {"blocks closing formatting", repeated("<b><div></b>", 1000) + "end", 5000},
        {"formatting reopened in every paragraph", reopened + "end", 20 * 200 + 1000},
        {"more tags than a page takes", repeated("<br>", 150000) + "end", rt::kMaxPageTags + 10},
        // Ordinary pages keep every element: bold in each cell, paragraphs left open, lists.
        {"bold in every cell", "<table>" + repeated("<tr><td><b>x</b><td><i>y</i></td></tr>", 300) + "</table>end",
         5000, 300 * 6},
        {"links left open", repeated("<a href='/x'>link ", 300) + "end", 5000, 300 * 5 / 2},
        {"paragraphs and items left open", repeated("<p><b>x</b> y<ul><li>a<li><em>b</em></ul>", 300) + "end", 10000,
         300 * 8},
        // The engine lays out nested tables in time exponential in their depth: at most 8 stay tables (of a
        // table, a row group, a row and a cell each), the deeper ones keep only their text.
        {"twenty nested tables", repeated("<table><tr><td>x", 20) + "end" + repeated("</td></tr></table>", 20), 5000, 0,
         8 * 4 + 6},
        {"tables nested in cells left open", repeated("<table border=1><tr><th>h<td>x<table>", 20) + "end", 5000, 0,
         8 * 4 + 6},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Ordinary markup loses no tag; each hostile page loses some.
        auto bounded = web::WebMarkupPrepass::run(c.html, {});
        EXPECT_EQ(bounded.dropped > 0, c.elementsAtLeast == 0) << bounded.dropped;
        EXPECT_NE(bounded.markup.find("end"), std::string::npos);
        web::WebDocument::Options options;
        auto page = web::WebDocument::make(c.html, options);
        ASSERT_TRUE(page);
        EXPECT_LE(page->depth(), c.depthAtMost);
        EXPECT_LE(page->elementCount(), c.elementsAtMost);
        EXPECT_GE(page->elementCount(), c.elementsAtLeast);
        EXPECT_NE(page->text().find("end"), std::string::npos);
    }
}

// A page past its boxes is cut there, its start kept, and so are pages that share a pool of boxes (a page's frames);
// an ordinary page of 1 MB stays whole; a NUL reads as U+FFFD and what follows it stays.
TEST(WebMarkupPrepassTest, APageKeepsWithinItsBoxesAndANulEndsNothing) {
    using namespace std::string_literals;
    constexpr size_t kBoxes = rt::kMaxPageBoxes;
    std::string megabyte;
    for (int i = 0; megabyte.size() < (1u << 20); ++i)
        megabyte += "<p>Paragraph " + std::to_string(i) +
                    ": 看直播 the quick brown fox, <b>bold</b> and <a href='/x'>a " + "link</a> &amp; more.</p>\n";
    constexpr size_t kFew = 50'000;
    struct Case {
        const char* name;
        std::string html;
        bool cut;
        std::string textHas;
        size_t maxBoxes = kBoxes;
    } cases[] = {
        {"one-letter words", repeated("a ", kBoxes * 3 / 5) + "<p>END</p>", true, "a a a a"},
        {"one-letter words broken by hyphens", "<p>" + repeated("a-", kFew) + "</p><p>END</p>", true, "a-a-a-a-", kFew},
        {"comments", "<p>start</p>" + repeated("<!>", kFew + 10) + "<p>END</p>", true, "start", kFew},
        {"closing and opening quotes", "<p>" + repeated("”“", kFew) + "</p><p>END</p>", true, "”“”“", kFew},
        {"text of a title", "<title>" + repeated("a ", kFew) + "</title><p>END</p>", true, "", kFew},
        {"an ordinary megabyte", megabyte + "<p>END</p>", false, "看直播 the quick brown fox, bold and a link & more."},
        {"a NUL between paragraphs", "<p>before the nul</p>\0<p>AFTER THE NUL</p><p>END</p>"s, false, "AFTER THE NUL"},
        {"a NUL in a word and a tag", "<p>a\0b</p><p\0>c</p\0><p>END</p>"s, false,
         "a\xEF\xBF\xBD"
         "b"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        web::WebDocument::Options options;
        options.maxBoxes = c.maxBoxes;
        auto page = web::WebDocument::make(c.html, options);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->isCutAtBoxes(), c.cut);
        EXPECT_LE(page->boxes(), c.maxBoxes);
        EXPECT_LE(page->elementCount(), c.maxBoxes);
        EXPECT_NE(page->text().find(c.textHas), std::string::npos) << page->text().substr(0, 200);
        EXPECT_EQ(page->text().find("END") != std::string::npos, !c.cut);
    }

    web::WebDocument::Options shared;
    shared.boxPool = std::make_shared<std::atomic<size_t>>(kFew);
    auto first = web::WebDocument::make(repeated("a ", kFew * 2 / 5), shared);
    auto second = web::WebDocument::make(repeated("a ", kFew * 2 / 5), shared);
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(first->isCutAtBoxes());
    EXPECT_TRUE(second->isCutAtBoxes());
    EXPECT_EQ(first->boxes() + second->boxes(), kFew);
    EXPECT_EQ(shared.boxPool->load(), 0u);
}

// A cell's spans are clamped as browsers clamp them, and the grids of a page's tables take at most their bound of
// slots between them: the rows and cells past it are left out, their text kept, and an ordinary table keeps them all.
TEST(WebMarkupPrepassTest, TableSpansAreClampedAndTheGridIsBounded) {
    struct Span {
        const char* tag;
        const char* clamped;
    } spans[] = {
        {"<td colspan=65534 rowspan=65534>", "<td colspan=1000 rowspan=65534>"},
        {"<TD COLSPAN='2000000' rowspan=\"70000\">", "<TD COLSPAN='1000' rowspan=\"65534\">"},
        {"<th colspan=0 rowspan=-3>", "<th colspan=1 rowspan=1>"},
        {"<td colspan=' 7x' data-colspan=99999>", "<td colspan='7' data-colspan=99999>"},
        {"<td colspan=3 title='colspan=5000' colspan=5000>", "<td colspan=3 title='colspan=5000' colspan=1000>"},
        {"<td colspan rowspan=>", "<td colspan rowspan=1>"},
        {"<td>", "<td>"},
    };
    for (const auto& s : spans) {
        SCOPED_TRACE(s.tag);
        auto bounded = web::WebMarkupPrepass::run(std::string("<table><tr>") + s.tag + "x", {});
        EXPECT_EQ(bounded.markup, std::string("<table><tr>") + s.clamped + "x");
        EXPECT_EQ(bounded.dropped, 0u);
    }

    std::string ordinary = "<table>";
    for (int r = 0; r < 100; ++r) {
        ordinary += "<tr>";
        for (int c = 0; c < 10; ++c)
            ordinary += "<td>r" + std::to_string(r) + "c" + std::to_string(c) + "</td>";
        ordinary += "</tr>";
    }
    struct Case {
        const char* name;
        std::string html;
        size_t slots; // exactly, or at most the bound when 0
        std::string textHas;
    } cases[] = {
        {"200 rows of 50 cells spanning 65534 each", page_bytes::spanTable() + "<p>END</p>", 0, "x x x"},
        {"a table of wide cells, many times", repeated("<table><td colspan=1000>x</table>", 3000) + "<p>END</p>", 0,
         "x\nx\nx"},
        {"cells spanning down into rows of cells",
         "<table>" + repeated("<tr><td rowspan=9999>a<td>b", 3000) + "</table><p>END</p>", 0, "a b"},
        {"an ordinary table", ordinary + "</table><p>END</p>", 1000, "r99c9"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = web::WebDocument::make(c.html, {});
        ASSERT_TRUE(page);
        if (c.slots)
            EXPECT_EQ(page->gridSlots(), c.slots);
        else
            EXPECT_EQ(page->gridSlots() > rt::kMaxPageGridSlots / 2 && page->gridSlots() <= rt::kMaxPageGridSlots, true)
                << page->gridSlots();
        EXPECT_NE(page->text().find(c.textHas), std::string::npos) << page->text().substr(0, 200);
        EXPECT_NE(page->text().find("END"), std::string::npos);
    }
}

} // namespace
