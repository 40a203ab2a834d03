/*
 * Tests for YalActivity, a share sheet built from an optional title, a delegate, an optional
 * cancel title, captions and image names. initWithTitle works out the panel height, the grid
 * frames and the flags at once; show() adds the sheet to the window and animates it in over
 * kAnimationDuration, and each closing tap animates it back out. Share and cancel buttons reach
 * the delegate before the sheet closes, while a tap on the backdrop only closes it. The fixture
 * supplies the window, touch() and pass(), with a 375-point wide screen.
 */
#include "PersonalCentreFixture.h"

#include "core/ui/BaseLabel.h"
#include "mine/YalActivity.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

// Keeps each delegate call as a string in order, so tests compare whole sequences.
class RecordingSheetDelegate : public YalActivityDelegate {
public:
    void didClickOnImageIndex(int64_t index) override { log.push_back("share:" + std::to_string(index)); }
    void didClickOnCancelButton() override { log.push_back("cancel"); }
    std::vector<std::string> log;
};

// Captions and image names in matching order; the personal tab's sheet uses all four of each.
const std::vector<std::string> kCaptions = {"朋友圈", "微信", "新浪微博", "QQ"};
const std::vector<std::string> kImages = {"share_wechatTime", "share_wechat", "share_sina", "share_qq"};

// Repeats the four names in turn for any count: 6 gives the four, then the first two again.
std::vector<std::string> firstImages(size_t n) {
    std::vector<std::string> out;
    for (size_t i = 0; i < n; ++i)
        out.push_back(kImages[i % kImages.size()]);
    return out;
}

class ShareSheetTest : public PersonalCentreTest {
protected:
    // The personal tab's sheet: no title, a cancel button, four captions and four images.
    std::shared_ptr<YalActivity> personalSheet() {
        return YalActivity::initWithTitle(std::nullopt, delegate, std::string("取消"), kCaptions, kImages);
    }
    // The view's centre in window coordinates, the point the touch simulator taps.
    ui::Point inWindow(const ui::View& view) const { return view.convertPointToWindow(view.bounds().center()); }

    // Shared by every sheet a test builds; the sheet does not keep it alive.
    std::shared_ptr<RecordingSheetDelegate> delegate = std::make_shared<RecordingSheetDelegate>();
};

TEST_F(ShareSheetTest, PanelHeightAndCancelPlaceFollowTheContent) {
    struct Case {
        std::optional<std::string> title;
        size_t images;
        bool cancel;
        double height;
        double cancelY; // NAN without a cancel button
    };
    // With images: (title ? 45 : 0) + 20 + 75 per row of four + 10, plus 44 for a cancel placed
    // after the 10. Four images with cancel give 20 + 75 + 10 = 105 and 105 + 44 = 149, and nine
    // with no cancel give 20 + 225 + 10 = 255. A cancel-only sheet without a title has its own
    // values, 53 and -1.
    const Case cases[] = {
        {std::nullopt, 4, true, 149, 105},  // the personal tab's sheet
        {std::nullopt, 0, true, 53, -1},    // only a cancel button: it stays where it was made
        {std::nullopt, 5, true, 224, 180},  // two rows
        {std::nullopt, 8, true, 224, 180},  // still two rows
        {std::nullopt, 9, false, 255, NAN}, // three rows, no cancel
        {"分享到", 4, true, 194, 150},      {"分享到", 0, true, 119, 75}, {"分享到", 0, false, 75, NAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.title ? *c.title : "no title") + " images " + std::to_string(c.images) +
                     (c.cancel ? " with cancel" : " without cancel"));
        auto sheet = YalActivity::initWithTitle(
            c.title, delegate, c.cancel ? std::optional<std::string>("取消") : std::nullopt,
            std::vector<std::string>(kCaptions.begin(), kCaptions.end()), firstImages(c.images));
        EXPECT_DOUBLE_EQ(sheet->YalActivityHeight, c.height);
        EXPECT_EQ(sheet->isHadTitle, c.title.has_value());
        EXPECT_EQ(sheet->isHadShareButton, c.images > 0);
        EXPECT_EQ(sheet->isHadCancelButton, c.cancel);
        // Images plus one for a cancel button.
        EXPECT_EQ(sheet->postionIndexNumber, int64_t(c.images) + (c.cancel ? 1 : 0));
        if (c.cancel) {
            ASSERT_NE(sheet->cancelButton(), nullptr);
            EXPECT_DOUBLE_EQ(sheet->cancelButton()->frame().y(), c.cancelY);
            // The cancel tag continues after the share buttons' tags, 0 to count - 1.
            EXPECT_EQ(sheet->cancelButton()->tag(), int(c.images));
        } else {
            EXPECT_EQ(sheet->cancelButton(), nullptr);
        }
        // Built, not shown: transparent, with the panel collapsed at the bottom edge.
        EXPECT_DOUBLE_EQ(sheet->alpha(), 0);
        // Collapsed: zero height at the screen's bottom edge, full width.
        EXPECT_EQ(sheet->backGroundView()->frame(), ui::Rect(0, ui::Screen::bounds().height(), 375, 0));
    }
}

TEST_F(ShareSheetTest, GridPlacesFourToARowWithCaptionsUnderTheirButtons) {
    // 375 points wide: gaps of (375 - 320) / 5 = 11 around four 80-point slots.
    auto sheet = YalActivity::initWithTitle(std::nullopt, delegate, std::string("取消"), kCaptions, firstImages(6));
    ASSERT_EQ(sheet->shareButtons().size(), 6u);
    // x steps by 80 + 11 = 91; the second row sits 75 below the first, at 95.
    const double xs[] = {11, 102, 193, 284, 11, 102};
    const double ys[] = {20, 20, 20, 20, 95, 95};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(sheet->shareButtons()[i]->frame(), ui::Rect(xs[i], ys[i], 80, 50)) << "button " << i;
        EXPECT_EQ(sheet->shareButtons()[i]->tag(), int(i));
    }
    // Four captions for six images: the last two buttons go without.
    ASSERT_EQ(sheet->shareLabels().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        // Captions sit right under their buttons: 20 + 50 = 70, 25 tall.
        EXPECT_EQ(sheet->shareLabels()[i]->frame(), ui::Rect(xs[i], 70, 80, 25)) << "caption " << i;
        EXPECT_EQ(sheet->shareLabels()[i]->text(), kCaptions[i]);
    }

    // More captions than images: the extra captions take the further grid places without buttons.
    auto wide = YalActivity::initWithTitle(std::nullopt, delegate, std::string("取消"), kCaptions, firstImages(2));
    EXPECT_EQ(wide->shareButtons().size(), 2u);
    ASSERT_EQ(wide->shareLabels().size(), 4u);
    // The fourth caption takes the fourth slot of the first row even though no button sits above
    // it.
    EXPECT_EQ(wide->shareLabels()[3]->frame(), ui::Rect(284, 70, 80, 25));
    // No captions: buttons alone.
    auto bare = YalActivity::initWithTitle(std::nullopt, delegate, std::string("取消"), {}, firstImages(4));
    EXPECT_EQ(bare->shareButtons().size(), 4u);
    EXPECT_TRUE(bare->shareLabels().empty());
}

TEST_F(ShareSheetTest, ShowSlidesThePanelUpAndEveryTapClosesIt) {
    auto sheet = personalSheet();
    const double H = ui::Screen::bounds().height();
    sheet->show();
    ASSERT_EQ(sheet->superview(), window);
    pass(YalActivity::kAnimationDuration);
    EXPECT_DOUBLE_EQ(sheet->alpha(), 1);
    // Fully open: the panel's 149 points end at the screen's bottom.
    EXPECT_EQ(sheet->backGroundView()->frame(), ui::Rect(0, H - 149, 375, 149));
    renderToFile(*window, "share_sheet_open");

    // The panel's empty area between the buttons: nothing happens.
    auto tapper = touch();
    // Inside the panel but above the first row of buttons, which starts 20 points down.
    tapper.tap(ui::Point{50, H - 149 + 10});
    pass(YalActivity::kAnimationDuration);
    EXPECT_EQ(sheet->superview(), window);
    EXPECT_TRUE(delegate->log.empty());

    // A share button: the delegate hears its index, then the sheet goes.
    tapper.tap(inWindow(*sheet->shareButtons()[2]));
    // The delegate is told synchronously on the tap, before the close animation runs.
    EXPECT_EQ(delegate->log, std::vector<std::string>{"share:2"});
    pass(YalActivity::kAnimationDuration);
    EXPECT_EQ(sheet->superview(), nullptr);
    EXPECT_DOUBLE_EQ(sheet->alpha(), 0);
    EXPECT_EQ(sheet->backGroundView()->frame(), ui::Rect(0, H, 375, 0));

    // Shown again from the same values; the cancel button tells the delegate it was cancelled.
    sheet->show();
    pass(YalActivity::kAnimationDuration);
    ASSERT_EQ(sheet->superview(), window);
    tapper.tap(inWindow(*sheet->cancelButton()));
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"share:2", "cancel"}));
    pass(YalActivity::kAnimationDuration);
    EXPECT_EQ(sheet->superview(), nullptr);

    // The dimmed backdrop only closes the sheet.
    sheet->show();
    pass(YalActivity::kAnimationDuration);
    // Well above the panel, on the dimmed backdrop.
    tapper.tap(ui::Point{187, 100});
    pass(YalActivity::kAnimationDuration);
    EXPECT_EQ(sheet->superview(), nullptr);
    EXPECT_EQ(delegate->log.size(), 2u) << "no delegate call for a backdrop tap";
}

TEST_F(ShareSheetTest, ADelegateThatAnswersNothingOrIsGoneStillSeesTheSheetClose) {
    // A base delegate with no overrides, whose calls do nothing.
    auto silent = std::make_shared<YalActivityDelegate>();
    auto sheet = YalActivity::initWithTitle(std::nullopt, silent, std::string("取消"), kCaptions, kImages);
    sheet->show();
    pass(YalActivity::kAnimationDuration);
    touch().tap(inWindow(*sheet->shareButtons()[0]));
    pass(YalActivity::kAnimationDuration);
    EXPECT_EQ(sheet->superview(), nullptr);

    // The delegate is not kept alive by the sheet.
    auto gone = std::make_shared<RecordingSheetDelegate>();
    auto orphan = YalActivity::initWithTitle(std::nullopt, gone, std::string("取消"), kCaptions, kImages);
    std::weak_ptr<RecordingSheetDelegate> weak = gone;
    gone.reset();
    EXPECT_TRUE(weak.expired());
    orphan->show();
    pass(YalActivity::kAnimationDuration);
    // The delegate is gone, yet the cancel tap still closes the sheet.
    touch().tap(inWindow(*orphan->cancelButton()));
    pass(YalActivity::kAnimationDuration);
    EXPECT_EQ(orphan->superview(), nullptr);
}

TEST_F(ShareSheetTest, WithoutACancelButtonTheLastShareButtonIsStillAShare) {
    auto sheet = YalActivity::initWithTitle(std::nullopt, delegate, std::nullopt, kCaptions, kImages);
    sheet->show();
    pass(YalActivity::kAnimationDuration);
    // With no cancel button the tags stop at 3, so index 3 is the fourth share.
    touch().tap(inWindow(*sheet->shareButtons()[3]));
    EXPECT_EQ(delegate->log, std::vector<std::string>{"share:3"});
}

TEST_F(ShareSheetTest, ReshowingWhileClosingKeepsTheSheetOnScreen) {
    auto sheet = personalSheet();
    sheet->show();
    pass(YalActivity::kAnimationDuration);
    // Starts the close; the show right after it must win over the close's finish.
    sheet->tappedCancel();
    sheet->show(); // before the close has finished
    pass(YalActivity::kAnimationDuration);
    EXPECT_EQ(sheet->superview(), window);
    EXPECT_DOUBLE_EQ(sheet->alpha(), 1);
}

// At 44 points the four services are told apart by their badges: each a disc of its own colour with a white mark
// in its middle.
TEST_F(ShareSheetTest, ShareBadgesAreToldApartByColour) {
    std::vector<ui::Color> discs;
    for (const auto& name : kImages) {
        SCOPED_TRACE(name);
        auto badge = ui::Image::named(name);
        ASSERT_NE(badge, nullptr);
        EXPECT_EQ(badge->size(), (ui::Size{44, 44}));
        const int w = badge->pixelWidth(), h = badge->pixelHeight();
        // The disc's colour just inside its rim, the same all round; clear in the corners.
        const ui::Color left = badge->pixelAt(w / 16, h / 2);
        for (const ui::Color& c : {badge->pixelAt(w / 2, h / 16), badge->pixelAt(w - 1 - w / 16, h / 2)}) {
            EXPECT_NEAR(c.r, left.r, 0.01);
            EXPECT_NEAR(c.g, left.g, 0.01);
            EXPECT_NEAR(c.b, left.b, 0.01);
        }
        EXPECT_DOUBLE_EQ(left.a, 1);
        // A corner pixel outside the disc, almost clear.
        EXPECT_LT(badge->pixelAt(1, 1).a, 0.05);
        int white = 0;
        for (int y = h / 4; y < h * 3 / 4; ++y)
            for (int x = w / 4; x < w * 3 / 4; ++x)
                if (const ui::Color c = badge->pixelAt(x, y); c.a > 0.95 && std::min({c.r, c.g, c.b}) > 0.95)
                    ++white;
        // The central half by half square holds w * h / 4 pixels; more than a quarter of them must
        // be near-white.
        EXPECT_GT(white, w * h / 16) << "a white mark in the middle";
        discs.push_back(left);
    }
    // Each pair of disc colours must differ by more than 0.4 in summed channel distance.
    for (size_t a = 0; a < discs.size(); ++a)
        for (size_t b = a + 1; b < discs.size(); ++b)
            EXPECT_GT(std::abs(discs[a].r - discs[b].r) + std::abs(discs[a].g - discs[b].g) +
                          std::abs(discs[a].b - discs[b].b),
                      0.4)
                << kImages[a] << " and " << kImages[b] << " look alike";
}

} // namespace
