#include "platform/web/WebDocument.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Pages as campaign, schedule and prize pages write them: links and big numbers beside marks, numbered lists,
// font stacks, tables with row groups, forms, raised digits and rules.

namespace {

std::shared_ptr<web::WebDocument> laidOut(const std::string& html, double width = 320) {
    web::WebDocument::Options options;
    options.baseURL = "http://pages.test/p.html";
    options.width = width;
    return web::WebDocument::make(html, options);
}

// A page drawn whole at its own size (its first `height` points), read back pixel by pixel.
class Drawn {
public:
    Drawn(web::WebDocument& page, int width = 320, int height = 240) : width_(width), height_(height) {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        cairo_t* cr = cairo_create(surface_);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        page.draw(cr, ui::Rect{0, 0, double(width), double(height)}, web::WebPictures{});
        cairo_destroy(cr);
        cairo_surface_flush(surface_);
    }
    ~Drawn() { cairo_surface_destroy(surface_); }
    Drawn(const Drawn&) = delete;
    Drawn& operator=(const Drawn&) = delete;

    // Red, green and blue, 0-255.
    std::array<int, 3> at(int x, int y) const {
        const unsigned char* row =
            cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
        uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[x];
        return {int(pixel >> 16 & 0xff), int(pixel >> 8 & 0xff), int(pixel & 0xff)};
    }
    // The columns (or rows) where some pixel is as asked, first and last; {-1, -1} for none.
    std::pair<int, int> span(const std::function<bool(std::array<int, 3>)>& is, bool columns,
                             ui::Rect area = {0, 0, 1e9, 1e9}) const {
        std::pair<int, int> found{-1, -1};
        const int x0 = std::max(0, int(area.x())), x1 = std::min(width_, int(area.maxX()));
        const int y0 = std::max(0, int(area.y())), y1 = std::min(height_, int(area.maxY()));
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (is(at(x, y))) {
                    int k = columns ? x : y;
                    found.first = found.first < 0 ? k : std::min(found.first, k);
                    found.second = std::max(found.second, k);
                }
        return found;
    }
    // Kept for a person to look at, beside the other tests' drawings.
    void save(const std::string& name) const {
        const char* dir = std::getenv("OMBRA_TEST_BINARY_DIR");
        const auto out = std::filesystem::path(dir ? dir : ".") / "renders" / (name + ".png");
        std::filesystem::create_directories(out.parent_path());
        EXPECT_EQ(cairo_surface_write_to_png(surface_, out.c_str()), CAIRO_STATUS_SUCCESS) << out;
    }
    int count(const std::function<bool(std::array<int, 3>)>& is) const {
        int n = 0;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                n += is(at(x, y)) ? 1 : 0;
        return n;
    }

private:
    cairo_surface_t* surface_;
    int width_, height_;
};

bool ink(std::array<int, 3> c) {
    return c[0] < 110 && c[1] < 110 && c[2] < 110;
}
bool red(std::array<int, 3> c) {
    return c[0] > 180 && c[1] < 90 && c[2] < 90;
}
bool yellow(std::array<int, 3> c) {
    return c[0] > 220 && c[1] > 220 && c[2] < 80;
}

const web::WebDocument::Line* lineWith(const std::vector<web::WebDocument::Line>& lines, const std::string& text) {
    for (const auto& line : lines)
        if (line.text.find(text) != std::string::npos)
            return &line;
    return nullptr;
}

} // namespace

// A link beside a bracket, a quote or a currency sign opens from its own text, and only from there: the marks
// that no line may break from share its line, not its link.
TEST(WebPageAsWrittenTest, ALinkBesideAMarkOpensFromItsTextAlone) {
    struct Case {
        const char* html;
        const char* line;
    } cases[] = {
        {"<p>Rules (<a href=linked1.html>here</a>).", "Rules"}, {"<p>第（<a href=linked2.html>12</a>）期", "期"},
        {"<p>点击【<a href=linked4.html>领</a>】红包", "红包"}, {"<p>价格 ¥<a href=linked5.html>99</a> 购买", "购买"},
        {"<p>请看“<a href=linked6.html>详情</a>”页", "详情"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        auto page = laidOut(std::string("<body style='font-size:20px'>") + c.html);
        ASSERT_TRUE(page);
        auto lines = page->lines();
        const auto* line = lineWith(lines, c.line);
        ASSERT_TRUE(line);
        // Every point across the line: the link answers on one stretch of it, as wide as a character at least,
        // and not at the line's ends, where the marks and words around it are.
        std::string link;
        int first = -1, last = -1;
        const double y = line->box.y() + line->box.height() / 2;
        for (int x = int(line->box.x()); x < int(line->box.maxX()); ++x) {
            std::string here = page->linkAt({double(x), y});
            if (here.empty())
                continue;
            link = here;
            first = first < 0 ? x : first;
            last = x;
        }
        ASSERT_FALSE(link.empty()) << "no point of the line opens the link";
        EXPECT_EQ(link.rfind("http://pages.test/linked", 0), 0u) << link;
        EXPECT_GE(last - first, 9);
        EXPECT_GT(first, int(line->box.x()) + 2);
        EXPECT_LT(last, int(line->box.maxX()) - 2);
    }
}

// A line is as tall as its tallest part, also where a big number is joined to the mark before or after it, so it
// never reaches over the line above.
TEST(WebPageAsWrittenTest, ALineIsAsTallAsItsTallestJoinedPart) {
    for (const char* row :
         {"秒杀价 ¥<span style='font-size:32px'>99</span>.00 包邮", "奖金“<span style='font-size:32px'>8</span>”倍",
          "限时（<span style='font-size:32px'>3</span>）天", "秒杀价 <span style='font-size:32px'>99</span> 元"}) {
        SCOPED_TRACE(row);
        auto page = laidOut(std::string("<body style='font-size:15px'><p>上一行说明文字<br>") + row);
        ASSERT_TRUE(page);
        auto lines = page->lines();
        const auto* above = lineWith(lines, "上一行");
        ASSERT_TRUE(above);
        ASSERT_EQ(lines.size(), 2u);
        const auto& big = lines[1];
        EXPECT_GT(big.box.height(), above->box.height() * 1.6) << "the line with the big number";
        EXPECT_GE(big.box.y(), above->box.maxY() - 1) << "it stays below the line above";
        // And its drawn digits too: no ink of the big line above the small line's bottom.
        Drawn drawn(*page);
        if (std::string(row).find("¥") != std::string::npos)
            drawn.save("web_joined_big_price");
        auto inkRows = drawn.span(ink, false, {0, above->box.maxY() + 1, 320, 200});
        EXPECT_GT(inkRows.first, int(above->box.maxY()));
    }
}

// A joined part keeps its own element's box and visibility: a badge's border ends before the mark after it, a
// highlight's background does not run on under the comma, and a hidden part hides only itself.
TEST(WebPageAsWrittenTest, JoinedPartsKeepTheirOwnBoxAndVisibility) {
    auto drawnPage = [](const std::string& body) {
        auto page = laidOut("<body style='margin:8px;font-size:18px'><p style='margin:0'>" + body);
        EXPECT_TRUE(page);
        return page;
    };
    {
        auto page = drawnPage("<span style='border:1px solid red;padding:0 4px'>HOT</span>！新品");
        Drawn drawn(*page);
        drawn.save("web_joined_badge");
        auto badge = drawn.span(red, true);
        ASSERT_GE(badge.second, 0);
        // Dark ink right of the badge's right border: the "！" and the words after it.
        auto after = drawn.span(ink, true, {double(badge.second + 1), 0, 320, 60});
        ASSERT_GE(after.first, 0) << "nothing drawn after the badge";
        auto page2 = drawnPage("<span style='border:1px solid red;padding:0 4px'>HOT</span>");
        Drawn alone(*page2);
        EXPECT_EQ(badge, alone.span(red, true)) << "the badge is as wide as without the mark";
    }
    {
        auto withComma = drawnPage("<span style='background:#ff0'>重要提示</span>，请阅读");
        auto without = drawnPage("<span style='background:#ff0'>重要提示</span>");
        Drawn a(*withComma), b(*without);
        EXPECT_EQ(a.span(yellow, true), b.span(yellow, true)) << "the highlight ends where its words do";
    }
    {
        auto hiddenFirst = drawnPage("<span style='visibility:hidden'>隐藏</span>|可见竖线");
        auto shownOnly = drawnPage("<span style='visibility:hidden'>隐藏</span> |可见竖线");
        Drawn a(*hiddenFirst), b(*shownOnly);
        EXPECT_GT(a.count(ink), b.count(ink) / 2) << "the visible bar and words are drawn";
        auto hiddenLast = drawnPage("可见<span style='visibility:hidden'>，隐藏</span>");
        auto plain = drawnPage("可见");
        Drawn c(*hiddenLast), d(*plain);
        EXPECT_EQ(c.count(ink), d.count(ink)) << "the hidden comma is not drawn";
    }
}

// List items are numbered as browsers number them: HTML's type, reversed, start and value honoured, numbers within
// a 32-bit integer, and Roman numerals up to 3999 with decimals past them. The marker read is the one the engine
// draws.
TEST(WebPageAsWrittenTest, ListItemsAreNumberedAsTheirAttributesSay) {
    struct Case {
        const char* list;
        std::vector<std::string> markers;
    } cases[] = {
        {"<ol type=a><li>x<li>y</ol>", {"a.", "b."}},
        {"<ol type=A><li>x<li>y</ol>", {"A.", "B."}},
        {"<ol type=I><li>x<li>y</ol>", {"I.", "II."}},
        {"<ol type=i start=4><li>x</ol>", {"iv."}},
        {"<ol type=1 style='list-style-type:lower-alpha'><li>x</ol>", {"a."}},
        {"<ol reversed><li>x<li>y<li>z</ol>", {"3.", "2.", "1."}},
        {"<ol reversed start=10><li>x<li>y</ol>", {"10.", "9."}},
        {"<ol><li>x<li value=10>y<li>z</ol>", {"1.", "10.", "11."}},
        {"<ol><li type=a>x<li>y</ol>", {"a.", "2."}},
        {"<ol start=99999999999><li>x</ol>", {"2147483647."}},
        {"<ol start=-99999999999><li>x</ol>", {"-2147483648."}},
        {"<ol start=' 7abc'><li>x</ol>", {"7."}},
        {"<ol start=abc><li>x</ol>", {"1."}},
        {"<ol type=I start=3998><li>x<li>y<li>z</ol>", {"MMMCMXCVIII.", "MMMCMXCIX.", "4000."}},
        {"<ol type=a start=0><li>x<li>y</ol>", {"0.", "a."}},
        {"<ol style='list-style-type:upper-roman' start=2000000000><li>x<li>y</ol>", {"2000000000.", "2000000001."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        auto page = laidOut(c.list);
        ASSERT_TRUE(page);
        std::vector<std::string> markers;
        for (const auto& line : page->lines())
            markers.push_back(line.text.substr(0, line.text.find(' ')));
        EXPECT_EQ(markers, c.markers);
    }
    // A square bullet is drawn square: its ink fills its box, corners too.
    for (const char* list : {"<ul type=square><li>x</ul>", "<ul><li type=square>x</ul>"}) {
        SCOPED_TRACE(list);
        auto page = laidOut(std::string("<body style='font-size:30px'>") + list);
        ASSERT_TRUE(page);
        auto item = page->lines().at(0);
        Drawn drawn(*page);
        ui::Rect before{0, item.box.y(), item.box.x() - 2, item.box.height()};
        auto columns = drawn.span(ink, true, before), rows = drawn.span(ink, false, before);
        ASSERT_GE(columns.first, 0);
        EXPECT_TRUE(ink(drawn.at(columns.first, rows.first))) << "the marker's corner";
        EXPECT_TRUE(ink(drawn.at(columns.second, rows.second))) << "the marker's other corner";
    }
}

// A Roman list whose numbers run past its numerals shows at once, each marker a number's length.
TEST(WebPageAsWrittenTest, ARomanListFarPastItsNumeralsShowsWithShortMarkers) {
    std::string page = "<ol style='list-style-type:upper-roman' start=2000000000>";
    for (int i = 0; i < 30; ++i)
        page += "<li>第" + std::to_string(i) + "项";
    auto document = laidOut(page);
    ASSERT_TRUE(document);
    for (const auto& line : document->lines())
        EXPECT_LT(line.text.size(), 24u) << line.text;
    Drawn drawn(*document, 320, int(std::min(2000.0, document->contentSize().height)));
    drawn.save("web_roman_list_past_its_numerals");
    EXPECT_GT(drawn.count(ink), 100);
}

// Digits and spaces stay in the text font whatever emoji fonts a page's stack names, as the usual system stacks do.
TEST(WebPageAsWrittenTest, EmojiFontNamesInAStackLeaveDigitsInTheTextFont) {
    const std::string text = "5,000,000 03 08 15";
    auto widthIn = [&](const std::string& family) {
        auto page = laidOut("<body style='font-size:16px;font-family:" + family + "'><p><span>" + text + "</span>");
        EXPECT_TRUE(page);
        return page ? page->lines().at(0).box.width() : 0.0;
    };
    const double plain = widthIn("sans-serif");
    for (const char* stack :
         {R"(-apple-system,BlinkMacSystemFont,"Segoe UI",Roboto,"Helvetica Neue",Arial,"Noto Sans",sans-serif,)"
          R"("Apple Color Emoji","Segoe UI Emoji","Segoe UI Symbol","Noto Color Emoji")",
          R"(-apple-system,"PingFang SC","Microsoft YaHei","Apple Color Emoji","Segoe UI Emoji",sans-serif)",
          R"(sans-serif,"Noto Color Emoji")"}) {
        SCOPED_TRACE(stack);
        EXPECT_NEAR(widthIn(stack), plain, 2);
    }
}

// A row group paints its background under its rows, and its borders where the borders collapse, so a coloured
// header or footer band shows its white text.
TEST(WebPageAsWrittenTest, RowGroupsPaintTheirBackgroundAndBorders) {
    const std::string table = R"(<style>
 table { width: 300px; border-collapse: collapse; }
 thead { background: #c0392b; color: #fff; }
 tfoot { background: #2c3e50; color: #fff; }
 tbody { border-bottom: 3px solid #0000ff; }
</style>
<table><thead><tr><th>奖级</th><th>注数</th></tr></thead>
<tbody><tr><td>一等奖</td><td>2</td></tr></tbody>
<tfoot><tr><td>奖池</td><td>123</td></tr></tfoot></table>)";
    auto page = laidOut(table);
    ASSERT_TRUE(page);
    auto lines = page->lines();
    const auto* header = lineWith(lines, "奖级");
    const auto* footer = lineWith(lines, "奖池");
    ASSERT_TRUE(header && footer);
    Drawn drawn(*page);
    drawn.save("web_row_group_bands");
    auto near = [](int r, int g, int b) {
        return [=](std::array<int, 3> c) {
            return std::abs(c[0] - r) < 12 && std::abs(c[1] - g) < 12 && std::abs(c[2] - b) < 12;
        };
    };
    EXPECT_GT(drawn.span(near(0xc0, 0x39, 0x2b), true, header->box).first, -1) << "the header's red";
    EXPECT_GT(drawn.span(near(0x2c, 0x3e, 0x50), true, footer->box).first, -1) << "the footer's dark blue";
    auto blue = drawn.span(near(0, 0, 255), false);
    ASSERT_GT(blue.first, -1) << "the body group's bottom border";
    EXPECT_LT(blue.second, int(footer->box.y()));
    EXPECT_GT(blue.first, int(header->box.maxY()));
}

// A row span ends at its row group: the footer's cells stay in the table's columns.
TEST(WebPageAsWrittenTest, ARowSpanEndsAtItsRowGroup) {
    auto page = laidOut(R"(<table border=1 style="width:300px">
<thead><tr><th>日</th><th>节目</th><th>时间</th></tr></thead>
<tbody><tr><td>周一</td><td>新闻</td><td>19:00</td></tr>
<tr><td rowspan=3>周二</td><td>球赛</td><td>20:00</td></tr></tbody>
<tfoot><tr><td>页脚A</td><td>页脚B</td><td>页脚C</td></tr></tfoot></table>)");
    ASSERT_TRUE(page);
    auto lines = page->lines();
    for (auto [body, foot] : {std::pair{"周一", "页脚A"}, {"新闻", "页脚B"}, {"19:00", "页脚C"}}) {
        const auto* above = lineWith(lines, body);
        const auto* below = lineWith(lines, foot);
        ASSERT_TRUE(above && below) << foot;
        // Each footer cell starts where the body's cell of its column does.
        EXPECT_NEAR(below->box.x(), above->box.x(), 2) << foot;
    }
}

// A form's text just before its end stays inside the form, on its line.
TEST(WebPageAsWrittenTest, AFormKeepsItsLastTextInside) {
    for (const char* form : {"<form style='border:2px solid;padding:4px'>手机号：<input> 尾部文字</form><p>后面",
                             "<form style='background:#ff0'>只有文字</form><p>后面"}) {
        SCOPED_TRACE(form);
        auto page = laidOut(form);
        ASSERT_TRUE(page);
        auto lines = page->lines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_TRUE(lines[0].text.find("尾部文字") != std::string::npos ||
                    lines[0].text.find("只有文字") != std::string::npos)
            << lines[0].text;
        if (std::string(form).find("#ff0") != std::string::npos) {
            Drawn drawn(*page);
            EXPECT_GT(drawn.span(yellow, false).first, -1) << "the form's background";
        }
    }
}

// Raised and lowered digits, a table's cell padding, and a rule's own width, height, colour and side.
TEST(WebPageAsWrittenTest, SupSubAndRuleAttributesDrawAsMeant) {
    auto inkTop = [](const std::string& body) {
        auto page = laidOut("<body style='font-size:20px'><p style='margin:0'>" + body);
        EXPECT_TRUE(page);
        Drawn drawn(*page);
        return drawn.span(ink, false);
    };
    auto plain = inkTop("10<span style='font-size:0.83em'>8</span>");
    auto raised = inkTop("10<sup>8</sup>");
    auto lowered = inkTop("m<sub>2</sub>");
    auto level = inkTop("m<span style='font-size:0.83em'>2</span>");
    EXPECT_LT(raised.first, plain.first - 2) << "sup is raised";
    EXPECT_GT(lowered.second, level.second + 2) << "sub is lowered";

    auto textLeft = [](const std::string& table) {
        auto page = laidOut(table);
        EXPECT_TRUE(page);
        return page ? page->lines().at(0).box.x() : 0.0;
    };
    const double unpadded = textLeft("<table border=1><tr><td>x</td></tr></table>");
    EXPECT_NEAR(textLeft("<table border=1 cellpadding=10><tr><td>x</td></tr></table>"), unpadded + 9, 1);
    EXPECT_NEAR(textLeft("<style>td{padding:4px}</style><table border=1 cellpadding=10><tr><td>x</td></tr></table>"),
                unpadded + 3, 1)
        << "the page's own padding wins";

    auto page = laidOut("<body style='margin:10px'><hr width=50% size=6 color=red noshade align=left><p>x");
    ASSERT_TRUE(page);
    Drawn drawn(*page);
    auto columns = drawn.span(red, true), rows = drawn.span(red, false);
    ASSERT_GT(columns.first, -1) << "the rule is red";
    EXPECT_NEAR(columns.first, 10, 1) << "on the left";
    EXPECT_NEAR(columns.second - columns.first + 1, 150, 2) << "half of the 300 points";
    EXPECT_NEAR(rows.second - rows.first + 1, 6, 1) << "six points high";
}
