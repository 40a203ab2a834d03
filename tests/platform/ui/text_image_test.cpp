/*
 * Checks text measurement and drawing, and the loading of images. TextLayout::measure gives the
 * size of text in a font, optionally wrapped to a width and cut to a line count; Label,
 * AttributedString and TextView are checked to agree with it, and renderImage turns views into
 * pixels that the tests count by colour. The image tests load named bundle pictures, which are
 * cached, decode bytes with fromData, which reports a reason and whether it refused, and use
 * Image::measure to read a picture's declared size before any decoding.
 */
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Render.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/TextView.h"

#include "support/PictureBytes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

namespace {

TEST(TextMeasureTest, HelveticaAndChineseMeasureAsOnThePhone) {
    // Widths worked out from the Helvetica metrics (thousandths of an em) and one em per CJK glyph,
    // rounded up to whole points.
    struct Case {
        const char* text;
        ui::Font font;
        double width;
    };
    // 4334 thousandths x 15 = 65.01, rounded up to 66; four CJK glyphs at 12.5 make 50; 40 + 28.9
    // = 68.9 rounds up to 69; the empty string is 0 wide.
    const Case cases[] = {
        {"OmbraTV", ui::Font::named("Helvetica", 15), 66}, // 778+833+556+333+556+611+667 = 4334
        {"所有频道", ui::Font::systemFont(12.5), 50},
        {"节目OK", ui::Font::named("Helvetica", 20), 69}, // 40 + (778+667) x 0.02
        {"", ui::Font::systemFont(17), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::TextLayout::measure(c.text, c.font).width, c.width) << c.text;
    // Helvetica faces resolve to a family list with a CJK fallback, so mixed text measures in
    // both.
    EXPECT_EQ(ui::TextLayout::familiesFor(ui::Font::named("Helvetica-Bold", 12)), "Liberation Sans,Noto Sans CJK SC");
    EXPECT_GT(ui::TextLayout::measure("OmbraTV", ui::Font::boldSystemFont(15)).width, 66);

    // Wrapping: line count follows the width; a line limit cuts the height.
    ui::Font f = ui::Font::systemFont(15);
    // A single glyph's height is taken as one line.
    double line = ui::TextLayout::measure("直", f).height;
    std::string text = "下载OmbraTV即可领取免费彩票一注，赶快来领取吧！";
    // The third argument is the width to wrap at and the fourth the line limit; the narrow case at
    // 0 still wraps to three lines or more, so 0 sets no limit.
    ui::Size wide = ui::TextLayout::measure(text, f, 1000, 0);
    ui::Size narrow = ui::TextLayout::measure(text, f, 100, 0);
    ui::Size two = ui::TextLayout::measure(text, f, 100, 2);
    EXPECT_EQ(wide.height, line);
    // At 100 points the text takes at least three lines, allowing a point for rounding.
    EXPECT_GE(narrow.height, 3 * line - 1);
    EXPECT_LE(narrow.width, 100);
    // The limit of two cuts the height to two lines, give or take a point.
    EXPECT_LE(two.height, 2 * line + 1);
    EXPECT_GE(two.height, 2 * line - 1);

    // A label's natural size is its text's; runs with a larger font make it taller.
    ui::Label label;
    label.setText("今天");
    label.setFont(ui::Font::systemFont(12.5));
    EXPECT_EQ(label.intrinsicContentSize(), ui::TextLayout::measure("今天", ui::Font::systemFont(12.5)));
    ui::AttributedString runs("今天", {ui::Font::systemFont(12.5)});
    runs.append(" 19:00", {ui::Font::boldSystemFont(30)});
    label.setAttributedText(runs);
    // The 30-point run makes the line taller than 30, while text() still joins the characters of
    // every run.
    EXPECT_GT(label.intrinsicContentSize().height, 30);
    EXPECT_EQ(label.text(), "今天 19:00");
}

// Pango ends a text at a NUL; a server's title "A\0B" is shown as "AB", its runs where they were.
TEST(TextMeasureTest, ANulIsLeftOutAndWhatFollowsItIsShown) {
    using namespace std::string_literals;
    ui::TextAttributes red;
    red.foregroundColor = ui::Color::red();
    struct Case {
        std::string given, shown;
        // Offsets are in UTF-8 bytes: the NUL and two CJK characters take 1 + 3 + 3 = 7, so red
        // starts at "O" in both strings; in the third case byte 9 of the given text and byte 6 of
        // the shown one are both the "E".
        size_t redFrom, redShownFrom; // a red run from there to the end
    };
    const Case cases[] = {
        {"A\0B"s, "AB", 1, 1},
        {"\0节目OK"s, "节目OK", 7, 6},
        {"NUL\0TAB\0\0END"s, "NULTABEND", 9, 6},
        {"AB\0"s, "AB", 1, 1},
    };
    // Each picture is a 160x30 label on white at scale 1, so the two pictures compare pixel for
    // pixel.
    auto picture = [](const ui::AttributedString& text) {
        auto label = std::make_shared<ui::Label>(ui::Rect{0, 0, 160, 30});
        label->setBackgroundColor(ui::Color::white());
        label->setAttributedText(text);
        return ui::renderImage(*label, 1);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        const ui::Font font = ui::Font::systemFont(17);
        // The given string must measure exactly as the shown one and be wider than "A" alone, so
        // the text after a NUL is not dropped.
        EXPECT_EQ(ui::TextLayout::measure(c.given, font), ui::TextLayout::measure(c.shown, font));
        EXPECT_GT(ui::TextLayout::measure(c.given, font).width, ui::TextLayout::measure("A", font).width);
        ui::AttributedString given(c.given, {font}), shown(c.shown, {font});
        given.addAttributes(red, c.redFrom, c.given.size() - c.redFrom);
        shown.addAttributes(red, c.redShownFrom, c.shown.size() - c.redShownFrom);
        auto a = picture(given), b = picture(shown);
        ASSERT_TRUE(a && b);
        int differ = 0, redPixels = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 160; ++x) {
                // Counts every pixel where the two pictures differ; the same pass counts strongly
                // red pixels in the given picture.
                differ += a->pixelAt(x, y) != b->pixelAt(x, y);
                ui::Color p = a->pixelAt(x, y);
                redPixels += p.r > 0.8 && p.g < 0.3 && p.b < 0.3;
            }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(redPixels, 10) << "the run after the NUL keeps its colour";
        // The caret after each string's last byte lands in the same place, so the NULs take no
        // width.
        EXPECT_EQ(ui::TextLayout::caretRect(given, {font}, c.given.size()),
                  ui::TextLayout::caretRect(shown, {font}, c.shown.size()));
    }
}

TEST(AttributedStringTest, RunsSplitAndMerge) {
    ui::AttributedString s("abcdef", {ui::Font::systemFont(10)});
    ui::TextAttributes red;
    red.foregroundColor = ui::Color::red();
    // Colouring bytes 2 and 3 splits the single run into three: 0 to 2, 2 to 4 and 4 to 6.
    s.addAttributes(red, 2, 2);
    ASSERT_EQ(s.runs().size(), 3u);
    EXPECT_EQ(s.runs()[1].start, 2u);
    EXPECT_EQ(s.runs()[1].length, 2u);
    // The added colour keeps the font already there: attributes are merged, not replaced.
    EXPECT_EQ(s.attributesAt(3).font, ui::Font::systemFont(10));
    EXPECT_EQ(s.attributesAt(3).foregroundColor, ui::Color::red());
    EXPECT_FALSE(s.attributesAt(5).foregroundColor.has_value());
    // A length of 99 from 4 is cut to the two remaining characters.
    s.addAttributes({ui::Font::systemFont(20)}, 4, 99); // past the end: cut to the text
    EXPECT_EQ(s.attributesAt(5).font, ui::Font::systemFont(20));
}

// Three lines of text: each case adds its spacing twice, once between each pair of lines.
TEST(TextMeasureTest, ParagraphLineSpacingOpensTheLinesOfLabelsAndAttributedText) {
    const std::string text = "第一行\n第二行\n第三行";
    const ui::Font font = ui::Font::systemFont(15);
    // A fresh label each call carries no setting over; the 300 by 1000 limit is wide enough that
    // only the newlines break the text.
    auto heightOf = [&](double labelSpacing, std::optional<double> runSpacing, int lines) {
        auto label = std::make_shared<ui::Label>();
        label->setFont(font);
        label->setNumberOfLines(lines);
        label->setLineSpacing(labelSpacing);
        if (runSpacing) {
            ui::AttributedString styled(text, ui::TextAttributes(font));
            ui::TextAttributes paragraph;
            paragraph.lineSpacing = *runSpacing;
            // Three bytes are only the first character of the nine-byte first line, yet the
            // spacing counts for the whole paragraph.
            styled.addAttributes(paragraph, 0, 3); // the first line only: spacing is the paragraph's
            label->setAttributedText(styled);
        } else {
            label->setText(text);
        }
        return label->sizeThatFits({300, 1000}).height;
    };
    // The height with no spacing and no line limit is the base every case adds to.
    const double plain = heightOf(0, std::nullopt, 0);
    struct Case {
        const char* name;
        double labelSpacing;
        std::optional<double> runSpacing;
        int lines;
        double extra;
    };
    // Label spacing 6 adds 2 x 6 = 12; attributed 10 adds 20; with both, 10 wins over 4 for 20. An
    // extra of -1 marks the one-line case, which is checked as under half the three-line height
    // instead.
    const Case cases[] = {
        {"label spacing", 6, std::nullopt, 0, 12},
        {"attributed spacing", 0, 10, 0, 20},
        {"the larger of the two", 4, 10, 0, 20},
        {"one line has no gaps", 6, std::nullopt, 1, -1},
    };
    for (const auto& c : cases) {
        double h = heightOf(c.labelSpacing, c.runSpacing, c.lines);
        if (c.extra < 0)
            EXPECT_LT(h, plain / 2) << c.name;
        else
            EXPECT_NEAR(h, plain + c.extra, 1.0) << c.name;
    }
}

TEST(TextMeasureTest, AReadOnlyTextViewShowsAttributedText) {
    // Read-only and on white, so the pixel counts below see the text against a plain ground.
    auto view = std::make_shared<ui::TextView>(ui::Rect{0, 0, 300, 200});
    view->setEditable(false);
    view->setBackgroundColor(ui::Color::white());
    ui::AttributedString styled("活动规则", ui::TextAttributes(ui::Font::boldSystemFont(17), ui::Color::red()));
    ui::TextAttributes body(ui::Font::systemFont(14), ui::Color::black());
    // The copy is taken and its body appended before lineSpacing is set, so tight has no spacing
    // while styled, appended after, has 8.
    ui::AttributedString tight = styled;
    tight.append("\n一、每位用户每天可以抽奖一次。\n二、奖品以短信形式发放。", body);
    body.lineSpacing = 8;
    styled.append("\n一、每位用户每天可以抽奖一次。\n二、奖品以短信形式发放。", body);
    view->setAttributedText(tight);
    const double tightHeight = view->contentHeight();
    // setText replaces the attributed text with plain text in the view's own font.
    view->setText(tight.string());
    EXPECT_LT(view->contentHeight(), tightHeight) << "plain text is in the view's smaller font";
    view->setAttributedText(styled);
    EXPECT_EQ(view->text(), styled.string());
    EXPECT_EQ(view->attributedText(), styled);
    // The styled text has three lines, the heading and two body lines, hence two gaps.
    EXPECT_NEAR(view->contentHeight(), tightHeight + 16, 1) << "two gaps of 8";

    // The heading is drawn in its own colour; the body in black.
    auto picture = ui::renderImage(*view, 1);
    // Counts strongly red pixels for the heading and near-black ones for the body.
    int red = 0, dark = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            ui::Color c = picture->pixelAt(x, y);
            red += c.r > 0.8 && c.g < 0.3 && c.b < 0.3;
            dark += c.r < 0.3 && c.g < 0.3 && c.b < 0.3;
        }
    EXPECT_GT(red, 30);
    EXPECT_GT(dark, 30);

    // Not editable: a tap does not start editing. Plain text replaces the styling.
    ui::Touch t{ui::TouchPhase::Ended, {10, 10}, {}, 1, 0, view};
    view->touchesEnded(t);
    EXPECT_FALSE(view->isEditing());
    view->setText("纯文本");
    // Plain text clears the attributed text altogether.
    EXPECT_FALSE(view->attributedText().has_value());
}

TEST(ImageTest, EveryBundlePictureTheScreensNameIsThere) {
    // Names as the screens ask for them; the three .jpg names keep their suffix.
    const char* names[] = {"backvcicon",
                           "return_icon",
                           "share_icon",
                           "unlock_screen",
                           "lock_screen",
                           "full_play",
                           "full_pause",
                           "video_magnify",
                           "video_narrow",
                           "stop_button",
                           "map_icon",
                           "logo",
                           "placeholderImage",
                           "placeholderImage_small",
                           "bottom_title_bk",
                           "down_arrow",
                           "down_arrow_selected",
                           "icon_error_network",
                           "icon_error_notdata",
                           "loading_imgBlue",
                           "activityImage_1",
                           "activityImage_2",
                           "activityImage_3",
                           "share_wechatTime",
                           "share_wechat",
                           "share_sina",
                           "share_qq",
                           "caipiao",
                           "close_icon",
                           "smile",
                           "delete_icon",
                           "home_dw",
                           "user_header",
                           "balloon",
                           "ombra_header",
                           "signIn_icon",
                           "vr",
                           "vr_close",
                           "reserve_line",
                           "reserve_line_title",
                           "left_mess_bk",
                           "right_mess_bk",
                           "tabbar_item1",
                           "tabbar_item1_selected",
                           "tabbar_item2",
                           "tabbar_item2_selected",
                           "tabbar_item3",
                           "tabbar_item3_selected",
                           "tabbar_item4",
                           "tabbar_item4_selected",
                           "LaunchImage-700",
                           "LaunchImage-700-568h",
                           "LaunchImage-800-667h",
                           "LaunchImage-800-Portrait-736h",
                           "loading_bgView.jpg",
                           "introduction1.jpg",
                           "introduction2.jpg"};
    for (const char* name : names) {
        auto img = ui::Image::named(name);
        ASSERT_NE(img, nullptr) << name;
        EXPECT_GT(img->size().width, 0) << name;
        EXPECT_EQ(img->name(), name);
        // A second lookup returns the same pointer, so loaded pictures are cached by name.
        EXPECT_EQ(ui::Image::named(name), img) << "kept once loaded";
    }
    // Launch images fit the screens they are named for, in pixels.
    auto tall = ui::Image::named("LaunchImage-800-667h");
    // 750x1334 pixels over a 375x667 size: the size is in points at scale 2.
    EXPECT_EQ(tall->pixelWidth(), 750);
    EXPECT_EQ(tall->pixelHeight(), 1334);
    EXPECT_EQ(tall->size(), (ui::Size{375, 667}));
    EXPECT_EQ(ui::Image::named("LaunchImage-800-Portrait-736h")->pixelWidth(), 1242);
}

TEST(ImageTest, BadNamesAndBytesGiveNothing) {
    // Unknown names, paths leading out of the bundle, absolute paths and the empty name all give
    // null.
    EXPECT_EQ(ui::Image::named("no_such_picture"), nullptr);
    EXPECT_EQ(ui::Image::named("../CMakeLists.txt"), nullptr);
    EXPECT_EQ(ui::Image::named("/etc/passwd"), nullptr);
    EXPECT_EQ(ui::Image::named(""), nullptr);
    EXPECT_EQ(ui::Image::fromData(""), nullptr);
    // A GIF signature followed by junk is not decoded.
    EXPECT_EQ(ui::Image::fromData("GIF89a not really"), nullptr);
    std::string png = ui::Image::named("logo")->pngData();
    // Half of the logo's PNG bytes are no picture.
    EXPECT_EQ(ui::Image::fromData(png.substr(0, png.size() / 2)), nullptr); // cut short
    // Decoded again at scale 2, the logo's own PNG gives a 90x90 size and the same pixel at
    // (90,10) as the bundled logo.
    auto again = ui::Image::fromData(png, 2);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->size(), (ui::Size{90, 90}));
    EXPECT_EQ(again->pixelAt(90, 10), ui::Image::named("logo")->pixelAt(90, 10));
}

// Every picture is measured before it is decoded: past 4096 pixels a side or 16 million in all it is refused
// unread, whatever its format, and the measure says what it declared.
TEST(ImageTest, PicturesBeyondTheBoundsAreRefusedUnreadInEveryFormat) {
    using namespace picture_bytes;
    // A 4097x2 grey PNG is one pixel past the 4096 side limit.
    const std::string grey = ui::Image::solid(ui::Color::gray(), {4097, 2})->pngData();
    // Also the reason expected for every format fromData does not read at all.
    const std::string notOurs = "not a PNG, JPEG or GIF picture";
    struct Case {
        std::string name;
        std::string bytes;
        int width, height; // as measured: zero for a format that is not read at all
        bool decodes;
        std::string says;                                  // why it is refused, when not its size
        // Set only for PNGs whose header is within bounds but whose data is refused, so measure
        // says within while decoding fails.
        std::optional<bool> measuresWithin = std::nullopt; // when it differs from whether it decodes
    };
    // Image data past what the header declares is found only by inflating it. Rows of 9x9 RGB: 9 x (1 + 27) bytes;
    // interlaced, the seven passes' rows are 2x(1+6) + 2x(1+3) + 1x(1+9) + 3x(1+6) + 2x(1+15) + 5x(1+12) + 4x(1+27).
    const size_t rgb9 = 9 * 28, adam7Rgb9 = 14 + 8 + 10 + 21 + 32 + 65 + 112;
    // Eight bytes per pixel, five pixels and a filter byte per row: 41 x 3 = 123.
    const size_t rgba16 = 3 * (1 + 5 * 8); // 5x3, 16-bit RGBA
    // 4001 x 4000 = 16,004,000 pixels passes the 16 million total although each side is under
    // 4096; 4000 x 4000 is exactly 16 million and decodes. An empty reason means the message must
    // name the size.
    const Case cases[] = {
        {"a PNG 4097 wide", grey, 4097, 2, false, ""},
        {"a PNG as wide as allowed", ui::Image::solid(ui::Color::gray(), {4096, 2})->pngData(), 4096, 2, true, ""},
        {"a PNG header declaring 20000x20000", pngDeclaring(20000, 20000), 20000, 20000, false, ""},
        {"a GIF header declaring 16384x16384", gifDeclaring(16384, 16384), 16384, 16384, false, ""},
        {"a GIF of 4001x4000 pixels (over 16 million)", gifOf(4001, 4000), 4001, 4000, false, ""},
        {"a GIF of exactly 16 million pixels", gifOf(4000, 4000), 4000, 4000, true, ""},
        {"a JPEG header declaring 20000x20000", jpegDeclaring(20000, 20000), 20000, 20000, false, ""},
        // Scans cost a walk over every block each, however few bytes they take.
        {"a progressive JPEG of as many scans as allowed", progressiveJpeg(64, 48, rt::kMaxJpegScans - 1), 64, 48, true,
         ""},
        {"a progressive JPEG of one scan more", progressiveJpeg(64, 48, rt::kMaxJpegScans), 64, 48, false,
         "a JPEG of more than 32 scans"},
        {"a 4000x4000 JPEG of 1000 empty scans", progressiveJpeg(4000, 4000, 1000), 4000, 4000, false,
         "a JPEG of more than 32 scans"},
        {"a JPEG of 2000 table segments", progressiveJpeg(4000, 4000, 2, 1000), 4000, 4000, false,
         "a JPEG of more than 64 table segments"},
        {"a JPEG of two frames",
         [] {
             std::string two = progressiveJpeg(64, 48, 1);
             return two.insert(2, jpegDeclaring(64, 48).substr(2, 19));
         }(),
         64, 48, false, "a JPEG of more than 1 frame"},
        // The decoder codes with a table slot nobody filled as if it held one, and reads out of bounds.
        {"a JPEG whose scans code with tables it never defined",
         [] {
             std::string jpeg = progressiveJpeg(64, 48, 2);
             // Erases each segment found and searches again until none is left.
             for (size_t at; (at = jpeg.find("\xff\xc4")) != std::string::npos;)
                 jpeg.erase(at, 22); // each of its two Huffman table segments
             return jpeg;
         }(),
         64, 48, false, "a JPEG scan that codes with a table it never defined"},
        {"the same behind stray bytes, which the decoder passes over",
         [] {
             std::string jpeg = progressiveJpeg(64, 48, 2);
             for (size_t at; (at = jpeg.find("\xff\xc4")) != std::string::npos;)
                 jpeg.erase(at, 22);
             // The stray bytes go in just before the marker found, so the decoder must pass over
             // them to reach the scan.
             return jpeg.insert(jpeg.find("\xff\xda"), "\x01\x9b\x01");
         }(),
         64, 48, false, "a JPEG scan that codes with a table it never defined"},
        // A chunk's length is room the decoder makes before it reads: one longer than the file is refused.
        {"a PNG chunk declaring 2 GB",
         [] {
             std::string png = pngDeclaring(5, 1);
             return png.insert(33, std::string("\x7f\xff\xff\xf0IDATx", 9));
         }(),
         5, 1, false, "a PNG chunk declares more bytes than the picture has"},
        {"a PNG cut short in its data", ui::Image::solid(ui::Color::gray(), {8, 8})->pngData().substr(0, 50), 8, 8,
         false, "a PNG chunk declares more bytes than the picture has"},
        {"a 1x1 PNG whose data inflates to 64 MiB", pngOfZeros(1, 1, 8, 0, false, size_t(64) << 20), 1, 1, false,
         "a PNG whose image data inflates past the 2 bytes its 1x1 pixels take", true},
        {"a 16-bit RGBA PNG whose data is as long as its rows", pngOfZeros(5, 3, 16, 6, false, rgba16), 5, 3, true, ""},
        {"the same one byte longer", pngOfZeros(5, 3, 16, 6, false, rgba16 + 1), 5, 3, false,
         "inflates past the 123 bytes its 5x3 pixels take", true},
        {"an interlaced PNG whose data is as long as its seven passes", pngOfZeros(9, 9, 8, 2, true, adam7Rgb9), 9, 9,
         true, ""},
        {"the same one byte longer", pngOfZeros(9, 9, 8, 2, true, adam7Rgb9 + 1), 9, 9, false,
         "inflates past the 262 bytes its 9x9 pixels take", true},
        {"a PNG not interlaced with the data of an interlaced one", pngOfZeros(9, 9, 8, 2, false, adam7Rgb9), 9, 9,
         false, "inflates past the 252 bytes", true},
        {"a PNG whose data is damaged",
         [] {
             std::string png = pngOfZeros(9, 9, 8, 2, false, rgb9);
             png[png.find("IDAT") + 6] = '\xff'; // a block type that does not exist
             return png;
         }(),
         9, 9, false, "a PNG whose image data is damaged", true},
        // What the decoder also reads is not taken from anywhere, whatever it declares.
        {"a BMP header 2x4097", bmpDeclaring(2, 4097), 0, 0, false, notOurs},
        {"a BMP of 2x2", bmpDeclaring(2, 2), 0, 0, false, notOurs},
        {"a PNM header declaring 20000x20000", pnmDeclaring(20000, 20000), 0, 0, false, notOurs},
        {"a PNM of 2x2", pnmDeclaring(2, 2) + std::string(12, '\x7f'), 0, 0, false, notOurs},
        {"a Radiance header", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 2\n" + std::string(16, '\x01'), 0, 0,
         false, notOurs},
        {"a Photoshop header", std::string("8BPS\0\1\0\0\0\0\0\0\0\3\0\0\0\2\0\0\0\2\0\x08\0\3", 26), 0, 0, false,
         notOurs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Measuring reads only the header, so it reports the declared size even for pictures that
        // fromData refuses.
        const auto m = ui::Image::measure(c.bytes);
        EXPECT_EQ(m.width, c.width);
        EXPECT_EQ(m.height, c.height);
        // Where measuresWithin is not given, being within bounds goes with decoding.
        EXPECT_EQ(m.withinBounds(), c.measuresWithin.value_or(c.decodes));
        std::string why;
        bool refused = false;
        auto image = ui::Image::fromData(c.bytes, 1, &why, &refused);
        // refused is set only when a read format fails; unread formats just give null.
        EXPECT_EQ(refused, !c.decodes && c.says != notOurs);
        if (c.decodes) {
            ASSERT_NE(image, nullptr) << why;
            EXPECT_EQ(image->pixelWidth(), c.width);
            EXPECT_EQ(image->pixelHeight(), c.height);
        } else {
            EXPECT_EQ(image, nullptr);
            const std::string says =
                c.says.empty() ? std::to_string(c.width) + "x" + std::to_string(c.height) + " pixels" : c.says;
            EXPECT_NE(why.find(says), std::string::npos) << why;
        }
    }
    // Bytes of no known format are no picture and so not within bounds either.
    const auto none = ui::Image::measure("not a picture");
    EXPECT_FALSE(none.isPicture());
    EXPECT_FALSE(none.withinBounds());
}

TEST(ImageTest, PixelsWithoutASurfaceAreNoPictureRatherThanACrash) {
    // Wider than any surface Cairo makes: it hands back one without pixels.
    const int width = 40000;
    // Four bytes per pixel make 160,000 bytes, which is also exactly 4000 x 10 x 4, so the second
    // call reads the whole buffer and no more.
    std::string rgba(size_t(width) * 4, '\x7f');
    EXPECT_EQ(ui::Image::fromPixels(reinterpret_cast<const unsigned char*>(rgba.data()), width, 1), nullptr);
    // 4000 pixels wide fits a surface, so these ten rows decode.
    auto fits = ui::Image::fromPixels(reinterpret_cast<const unsigned char*>(rgba.data()), 4000, 10);
    ASSERT_NE(fits, nullptr);
    EXPECT_EQ(fits->pixelWidth(), 4000);
}

} // namespace
