/*
 * Tests each overlay layer of the player on its own: the top bar, lock button, bottom bar, share
 * panel and route list. Every layer is created against the fixture's root view and config,
 * attached, given a frame and laid out before any touch. Touches go through a TouchSimulator on
 * the fixture's window. root records delegate calls as strings that take() returns and clears, and
 * counts taps that fall through to the player in rootTaps, so a test can tell a layer's own
 * handling apart from a tap that reaches the player. touch.wait(0.5) comes before reading
 * rootTaps, so pending tap handling has time to run.
 */
#include "OverlayFixture.h"

#include "core/net/OrvServerSettings.h"
#include "core/ui/BaseButton.h"
#include "core/ui/BaseLabel.h"
#include "platform/device/Device.h"
#include "platform/svc/FakeShareHandler.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Render.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TouchSimulator.h"
#include "player/OrvPlayerBottomLayer.h"
#include "player/OrvPlayerLineLayer.h"
#include "player/OrvPlayerLockLayer.h"
#include "player/OrvPlayerNavLayer.h"
#include "player/OrvPlayerShareLayer.h"

#include <gtest/gtest.h>

namespace {

// A null image yields an empty name, so a missing image fails the comparison instead of
// dereferencing null.
std::string imageName(const std::shared_ptr<ui::Image>& image) {
    return image ? image->name() : std::string();
}

using OverlayLayersTest = OverlayTest;

TEST_F(OverlayLayersTest, TopBarShowsTheChannelAndTakesItsOwnTapsButTheShareButtonReachesTheDelegate) {
    auto nav = OrvPlayerNavLayer::create(root, config);
    nav->attach();
    // The frames expected below follow from this 375-wide bar: the 50-wide share button sits at x
    // 320, and the title runs from x 40 for 320 - 9 - 40 = 271 points.
    nav->updateFrame({0, 0, 375, 50});
    window->layoutIfNeeded();

    // delegate is weak; lock() yields root for as long as the fixture holds it.
    EXPECT_EQ(nav->delegate.lock(), std::static_pointer_cast<OrvPlayerNavLayerDelegate>(root));
    EXPECT_EQ(root->subviews().back(), nav->layerView()) << "attached on top";
    EXPECT_EQ(nav->layerView()->backgroundColor(), ui::Color::black().withAlpha(0.5));
    EXPECT_EQ(nav->titleLabel()->text(), "CCTV-5 体育");
    EXPECT_EQ(nav->titleLabel()->font(), ui::Font::named("Helvetica", 15));
    EXPECT_EQ(nav->titleLabel()->textColor(), ui::Color::white());
    EXPECT_EQ(nav->lineBtn()->frame(), (ui::Rect{320, 20, 50, 30}));
    EXPECT_EQ(nav->titleLabel()->frame(), (ui::Rect{40, 20, 271, 30})) << "from x 40 to 9 points short of the share";
    EXPECT_EQ(imageName(nav->lineBtn()->imageForState(ui::StateNormal)), "share_icon");

    ui::TouchSimulator touch(window);
    // (20, 10) lies inside the bar, left of the title's x 40 and above its y 20, so it hits no
    // subview.
    touch.tap(ui::Point{20, 10});
    touch.wait(0.5);
    EXPECT_EQ(root->rootTaps, 0) << "an empty part of the bar is no tap on the player";
    EXPECT_TRUE(root->take().empty());

    touch.tap(nav->lineBtn());
    touch.wait(0.5);
    EXPECT_EQ(root->take(), std::vector<std::string>{"share"});
    EXPECT_EQ(root->rootTaps, 0);

    // Once the bar is hidden, the same point falls through and is counted on root.
    nav->disappear();
    EXPECT_FALSE(nav->isVisible());
    touch.tap(ui::Point{20, 10});
    touch.wait(0.5);
    EXPECT_EQ(root->rootTaps, 1) << "a hidden bar takes no touches";
}

TEST_F(OverlayLayersTest, LockButtonFlipsTheLockAndReportsEachNewState) {
    auto lock = OrvPlayerLockLayer::create(root);
    lock->attach();
    // The layer is 50 by 50, and the button fills it from its own origin.
    lock->updateFrame({12, 308.5, 50, 50});
    window->layoutIfNeeded();
    std::vector<bool> reported;
    // The callback receives the new lock state after each tap, so two taps should report true and
    // then false.
    lock->setDidBlock([&](bool locked) { reported.push_back(locked); });

    EXPECT_EQ(lock->layerView()->backgroundColor(), ui::Color::clear());
    EXPECT_EQ(lock->lockBtn()->frame(), (ui::Rect{0, 0, 50, 50})) << "the button fills the layer";
    EXPECT_EQ(imageName(lock->lockBtn()->currentImage()), "unlock_screen");

    ui::TouchSimulator touch(window);
    touch.tap(lock->lockBtn());
    EXPECT_EQ(imageName(lock->lockBtn()->currentImage()), "lock_screen");
    touch.tap(lock->lockBtn());
    EXPECT_EQ(imageName(lock->lockBtn()->currentImage()), "unlock_screen");
    EXPECT_EQ(reported, (std::vector<bool>{true, false}));
}

class BottomBarTest : public OverlayTest {
protected:
    // The bar is 45 high and spans the 375-point width at y 622; its bottom edge at 667 matches
    // the root height implied by the share panel's centring.
    void SetUp() override {
        OverlayTest::SetUp();
        bar = OrvPlayerBottomLayer::create(root, config);
        bar->attach();
        bar->updateFrame({0, 622, 375, 45});
        window->layoutIfNeeded();
    }
    std::shared_ptr<OrvPlayerBottomLayer> bar;
};

TEST_F(BottomBarTest, ButtonsSitInTheBarWithTheirLooks) {
    EXPECT_EQ(bar->delegate.lock(), std::static_pointer_cast<OrvPlayerBottomLayerDelegate>(root));
    EXPECT_EQ(bar->config(), config);
    // Worked frames: the play button is centred vertically at (45 - 36) / 2 = 4.5; the screen
    // button at 375 - 45 = 330; the programme button at 330 - 45 = 285; the route button at 285 -
    // 12 - 50 = 223.
    EXPECT_EQ(bar->playBtn()->frame(), (ui::Rect{12, 4.5, 36, 36}));
    EXPECT_EQ(bar->screenBtn()->frame(), (ui::Rect{330, 0, 45, 45}));
    EXPECT_EQ(bar->billBtn()->frame(), (ui::Rect{285, 10, 45, 24}));
    EXPECT_EQ(bar->routeBtn()->frame(), (ui::Rect{223, 10, 50, 24}));
    EXPECT_EQ(imageName(bar->playBtn()->imageForState(ui::StateNormal)), "full_play");
    EXPECT_EQ(imageName(bar->playBtn()->imageForState(ui::StateSelected)), "full_pause");
    EXPECT_EQ(imageName(bar->screenBtn()->imageForState(ui::StateNormal)), "video_magnify");
    EXPECT_EQ(imageName(bar->screenBtn()->imageForState(ui::StateSelected)), "video_narrow");
    EXPECT_FALSE(bar->screenBtn()->isSelected()) << "made while the device is upright";
    // Both text buttons share font, colours, border and corner radius; only their titles differ.
    for (auto [button, title] : {std::pair{bar->billBtn(), "节目"}, std::pair{bar->routeBtn(), "清晰度"}}) {
        EXPECT_EQ(button->titleForState(ui::StateNormal), title);
        EXPECT_EQ(button->titleLabel()->font(), ui::Font::named("Helvetica", 13));
        EXPECT_EQ(button->titleColorForState(ui::StateNormal), ui::Color::white());
        EXPECT_EQ(button->titleColorForState(ui::StateSelected), ui::Color::fromHex("#2f90e6"));
        EXPECT_EQ(button->borderColor(), ui::Color::white());
        EXPECT_EQ(button->borderWidth(), 1);
        EXPECT_EQ(button->cornerRadius(), 3);
    }

    // The screen button reads the orientation only when the bar is made, so a new bar is built
    // under FaceUp rather than rechecking the old one.
    ui::InterfaceRotation::setDeviceOrientation(ui::DeviceOrientation::FaceUp);
    auto flat = OrvPlayerBottomLayer::create(root, config);
    EXPECT_TRUE(flat->screenBtn()->isSelected()) << "made while the device is not upright";
}

TEST_F(BottomBarTest, PanelTogglesExcludeEachOtherAndOnlyTheTappedOneReports) {
    const ui::Color blue = ui::Color::fromHex("#2f90e6"), white = ui::Color::white();
    // One tap per step: the messages expected from that tap alone, written as name:selected, and
    // the selection of both buttons afterwards.
    struct Step {
        const char* tap; // "bill" or "route"
        std::vector<std::string> reported;
        bool billSelected, routeSelected;
    };
    // Tapping route while programme is selected deselects programme without a message from it and
    // reports only line:1; the next programme tap deselects route the same way.
    const Step steps[] = {
        {"bill", {"bill:1"}, true, false},  {"bill", {"bill:0"}, false, false}, {"bill", {"bill:1"}, true, false},
        {"route", {"line:1"}, false, true}, // the programme list closes without a message of its own
        {"bill", {"bill:1"}, true, false},
    };
    ui::TouchSimulator touch(window);
    for (const Step& s : steps) {
        // The cast gives both branches of the conditional a common pointer type.
        touch.tap(std::string(s.tap) == "bill" ? std::shared_ptr<ui::View>(bar->billBtn()) : bar->routeBtn());
        EXPECT_EQ(root->take(), s.reported) << s.tap;
        EXPECT_EQ(bar->billBtn()->isSelected(), s.billSelected);
        EXPECT_EQ(bar->routeBtn()->isSelected(), s.routeSelected);
        EXPECT_EQ(bar->billBtn()->borderColor(), s.billSelected ? blue : white);
        EXPECT_EQ(bar->routeBtn()->borderColor(), s.routeSelected ? blue : white);
    }
    touch.wait(0.5);
    EXPECT_EQ(root->rootTaps, 0);

    // clearBtnSelect deselects and resets the border without sending any delegate message.
    bar->clearBtnSelect();
    EXPECT_FALSE(bar->billBtn()->isSelected());
    EXPECT_EQ(bar->billBtn()->borderColor(), white);
    EXPECT_TRUE(root->take().empty()) << "clearing tells nobody";
}

// The bar reports the selection as it was at the tap (0, then 1 after the test selects it) and
// leaves flipping it to the player.
TEST_F(BottomBarTest, PlayButtonReportsItsStateAndLeavesItToThePlayer) {
    ui::TouchSimulator touch(window);
    touch.tap(bar->playBtn());
    bar->playBtn()->setSelected(true); // the player plays
    touch.tap(bar->playBtn());
    EXPECT_EQ(root->take(), (std::vector<std::string>{"playControl:0", "playControl:1"}));
    EXPECT_TRUE(bar->playBtn()->isSelected()) << "stays selected until the player pauses";
}

TEST_F(BottomBarTest, FullScreenTurnsAnUprightDeviceToLandscapeLeftAndAnyOtherToPortrait) {
    using O = ui::DeviceOrientation;
    const std::pair<O, O> cases[] = {
        {O::Portrait, O::LandscapeLeft}, {O::PortraitUpsideDown, O::LandscapeLeft},
        {O::LandscapeLeft, O::Portrait}, {O::LandscapeRight, O::Portrait},
        {O::FaceUp, O::Portrait},        {O::Unknown, O::Portrait},
    };
    ui::TouchSimulator touch(window);
    // Portrait and upside-down turn to LandscapeLeft; every other orientation, FaceUp and Unknown
    // included, turns to Portrait. In every case the button's selection flips at the tap.
    for (auto [from, to] : cases) {
        ui::InterfaceRotation::setDeviceOrientation(from);
        bool before = bar->screenBtn()->isSelected();
        touch.tap(bar->screenBtn());
        EXPECT_EQ(ui::InterfaceRotation::deviceOrientation(), to) << int(from);
        EXPECT_NE(bar->screenBtn()->isSelected(), before) << "the button flips at its own tap";
    }

    ui::InterfaceRotation::setDeviceOrientation(O::LandscapeRight);
    // A value outside the known orientations leaves the device orientation as it was.
    bar->interfaceOrientation(9); // no orientation a device can be in
    EXPECT_EQ(ui::InterfaceRotation::deviceOrientation(), O::LandscapeRight);
}

class SharePanelTest : public OverlayTest {
protected:
    // A fake handler captures share requests. The four platforms are registered in the order of
    // the panel's button tags 0 to 3, and only the WeChat client is marked installed, which the
    // test for a missing client relies on.
    void SetUp() override {
        OverlayTest::SetUp();
        fake = std::make_shared<svc::FakeShareHandler>();
        svc::ShareService::shared().setHandler(fake);
        svc::ShareService::shared().registerApp("key",
                                                {svc::SharePlatform::WeChatTimeline, svc::SharePlatform::WeChatSession,
                                                 svc::SharePlatform::SinaWeibo, svc::SharePlatform::QQFriend},
                                                nullptr);
        svc::ClientApps::setInstalled(svc::ClientApp::WeChat, true);
    }
    // The panel covers the whole root and must start hidden; open shows it and returns it, leaving
    // removal to the caller.
    std::shared_ptr<OrvPlayerShareLayer> open() {
        auto panel = OrvPlayerShareLayer::create(root, config);
        panel->attach();
        panel->updateFrame(root->bounds());
        window->layoutIfNeeded();
        EXPECT_FALSE(panel->isVisible()) << "starts hidden";
        panel->show();
        return panel;
    }
    std::shared_ptr<svc::FakeShareHandler> fake;
};

TEST_F(SharePanelTest, RowOfFourTargetsInTheMiddle) {
    auto panel = open();
    EXPECT_EQ(panel->layerView()->backgroundColor(), ui::Color::black().withAlpha(0.5));
    // The box is 65 × 3 + 50 = 245 wide, centred at (375 - 245) / 2 = 65, and sits 44 high at y
    // 311.5, the middle of a 667-point root.
    EXPECT_EQ(panel->box()->frame(), (ui::Rect{65, 311.5, 245, 44}));
    const char* images[] = {"share_wechatTime", "share_wechat", "share_sina", "share_qq"};
    for (int tag = 0; tag < 4; ++tag) {
        const auto& button = panel->shareButtons()[size_t(tag)];
        EXPECT_EQ(button->tag(), tag);
        // Each 50-wide button starts 65 points after the previous one, leaving a 15-point gap; at
        // y -3 and 50 high, the buttons overhang the 44-point box.
        EXPECT_EQ(button->frame(), (ui::Rect{65.0 * tag, -3, 50, 50})) << tag;
        EXPECT_EQ(imageName(button->imageForState(ui::StateNormal)), images[tag]);
    }
}

TEST_F(SharePanelTest, SharesTheChannelsTextsOrItsOwnDefaultsAndClosesAtOnce) {
    struct Case {
        std::optional<std::string> title, content, url;
        int target;
        svc::SharePlatform platform;
        std::string sentTitle, sentText, sentUrl;
    };
    const std::string link = OrvServerSettings::current().shareDownloadUrl();
    const std::string description = "我正在用OmbraTV观看 CCTV-5 体育 的直播，这个B装的你看给多少分？";
    // Unset fields fall back to the default title, the description built from the channel name,
    // and the server's download link. Empty strings are sent as they are, not replaced, and the
    // Weibo text is the content, a space and the link.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, 1, svc::SharePlatform::WeChatSession, "OmbraTV", description, link},
        {"看球", "今晚决赛", "http://s.example/c/12", 1, svc::SharePlatform::WeChatSession, "看球", "今晚决赛",
         "http://s.example/c/12"},
        // Moments shows the description as its title; Weibo carries the link in its text.
        {"看球", "今晚决赛", "http://s.example/c/12", 0, svc::SharePlatform::WeChatTimeline, "今晚决赛", "今晚决赛",
         "http://s.example/c/12"},
        {"", "", "http://s.example/c/12", 2, svc::SharePlatform::SinaWeibo, "", " http://s.example/c/12",
         "http://s.example/c/12"}, // empty texts are shared empty
    };
    ui::TouchSimulator touch(window);
    for (const Case& c : cases) {
        config->share_title = c.title;
        config->share_content = c.content;
        config->share_url = c.url;
        auto panel = open();
        clearNotices(); // "分享成功" of the case before would take the tap
        size_t before = fake->requests().size();
        touch.tap(panel->shareButtons()[size_t(c.target)]);
        // The panel hides within the tap itself, but the request reaches the fake only after the
        // loop runs, so it is counted after runUntilIdle.
        EXPECT_FALSE(panel->isVisible()) << c.target;
        loop.runUntilIdle();
        ASSERT_EQ(fake->requests().size(), before + 1) << c.target;
        const auto& sent = fake->requests().back();
        EXPECT_EQ(sent.platform, c.platform);
        EXPECT_EQ(sent.content.title, c.sentTitle);
        EXPECT_EQ(sent.content.text, c.sentText);
        EXPECT_EQ(sent.content.url, c.sentUrl);
        ASSERT_EQ(sent.content.images.size(), 1u);
        // Every request carries exactly one image, named logo, whatever the texts.
        EXPECT_EQ(sent.content.images[0]->name(), "logo");
        panel->remove();
    }
}

TEST_F(SharePanelTest, OutsideTheRowClosesWithoutSharingAndBetweenTargetsNothingHappens) {
    auto panel = open();
    ui::TouchSimulator touch(window);
    // y 333.5 is 311.5 + 22, the box's vertical middle, and x 122 falls between the first button's
    // end at 115 and the second's start at 130.
    touch.tap(ui::Point{65 + 57, 333.5}); // in the 15-point gap between the first two targets
    touch.wait(0.5);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(root->rootTaps, 0) << "the panel takes the tap";

    // (30, 100) is outside the box, so the panel closes and no request follows.
    touch.tap(ui::Point{30, 100});
    EXPECT_FALSE(panel->isVisible());
    loop.runUntilIdle();
    EXPECT_TRUE(fake->requests().empty());

    // A client that is not installed: nothing is shared, and the panel is closed all the same.
    panel->show();
    // Tag 3 is the QQ target, whose client SetUp never marks as installed.
    touch.tap(panel->shareButtons()[3]);
    EXPECT_FALSE(panel->isVisible());
    loop.runUntilIdle();
    EXPECT_TRUE(fake->requests().empty());
}

class RouteListTest : public OverlayTest {
protected:
    // The list is 170 high, ending at 622 where the bottom bar starts; route ids run from 100 and
    // names are numbered from 1.
    std::shared_ptr<OrvPlayerLineLayer> make(int routes) {
        auto list = OrvPlayerLineLayer::create(root);
        list->attach();
        list->updateFrame({0, 452, 375, 170});
        std::vector<RouteModel> models;
        for (int i = 0; i < routes; ++i) {
            RouteModel r;
            r.channel_route_id = 100 + i;
            r.channel_route_name = "线路" + std::to_string(i + 1);
            models.push_back(r);
        }
        list->setRouteData(models);
        window->layoutIfNeeded();
        return list;
    }
    // A row whose cell is not returned counts as unchecked.
    static std::vector<bool> checks(OrvPlayerLineLayer& list) {
        std::vector<bool> out;
        for (int row = 0; row < list.lineTable()->numberOfRowsInSection(0); ++row) {
            auto cell = list.lineTable()->cellForRowAtIndexPath({0, row});
            out.push_back(cell && cell->accessoryType() == ui::TableViewCellAccessory::Checkmark);
        }
        return out;
    }
};

TEST_F(RouteListTest, FailOverMovesDownTheListAndStopsAtTheLastRoute) {
    auto list = make(3);
    EXPECT_EQ(list->delegate.lock(), std::static_pointer_cast<OrvPlayerLineLayerDelegate>(root));
    EXPECT_FALSE(list->isVisible()) << "starts hidden";
    EXPECT_EQ(checks(*list), (std::vector<bool>{true, false, false}));
    // The check mark is white, like the route names, on the dark panel.
    auto checked = list->lineTable()->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(checked, nullptr);
    EXPECT_EQ(checked->tintColor(), ui::Color::white());
    auto picture = ui::renderImage(*checked, 1);
    int white = 0, coloured = 0;
    for (int y = 0; y < int(checked->height()); ++y)
        for (int x = int(checked->width()) - 45; x < int(checked->width()); ++x) {
            ui::Color c = picture->pixelAt(x, y);
            // Pixels that are mostly transparent belong to neither colour count.
            if (c.a < 0.5)
                continue;
            if (c.r > 0.9 && c.g > 0.9 && c.b > 0.9)
                ++white;
            else if (c.b > c.r + 0.3)
                ++coloured;
        }
    EXPECT_GT(white, 10);
    EXPECT_EQ(coloured, 0);
    ASSERT_NE(list->lineTable()->cellForRowAtIndexPath({0, 1}), nullptr);
    EXPECT_EQ(list->lineTable()->cellForRowAtIndexPath({0, 1})->textLabel()->text(), "线路2");

    // Each switch checks the next row, reports its index and returns true; at the last of the
    // three routes it returns false and leaves the selection on index 2.
    EXPECT_TRUE(list->autoSwitchingPlay());
    EXPECT_EQ(checks(*list), (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(list->autoSwitchingPlay());
    EXPECT_FALSE(list->autoSwitchingPlay()) << "no route after the last; never back to the first";
    EXPECT_EQ(list->selectedIndex(), 2);
    EXPECT_EQ(checks(*list), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(root->take(), (std::vector<std::string>{"lineIndex:1", "lineIndex:2"}));
}

TEST_F(RouteListTest, NoSwitchWithoutNetworkOrWithoutAnotherRoute) {
    // Each case removes one condition for switching: a network, a second route, any route, or a
    // delegate. Every case must return false with index 0 unchanged.
    struct Case {
        int routes;
        device::NetworkKind network;
        bool delegate;
    };
    const Case cases[] = {
        {3, device::NetworkKind::None, true},
        {1, device::NetworkKind::WiFi, true},
        {0, device::NetworkKind::WiFi, true},
        {3, device::NetworkKind::WiFi, false},
    };
    for (const Case& c : cases) {
        device::Device::setNetworkKind(c.network);
        auto list = make(c.routes);
        if (!c.delegate)
            list->delegate.reset();
        EXPECT_FALSE(list->autoSwitchingPlay()) << c.routes << " routes";
        EXPECT_EQ(list->selectedIndex(), 0);
        list->remove();
    }
    // No case reported a route change to root.
    EXPECT_TRUE(root->take().empty());
    device::Device::setNetworkKind(device::NetworkKind::Cellular3G);
    EXPECT_TRUE(make(2)->autoSwitchingPlay()) << "any network will do";
}

TEST_F(RouteListTest, TappingAnotherRowSwitchesAndTheCheckedRowOnlyKeepsTheControlsUp) {
    auto list = make(4);
    list->show();
    ui::TouchSimulator touch(window);

    touch.tap(list->lineTable()->cellForRowAtIndexPath({0, 2}));
    touch.wait(0.5);
    EXPECT_EQ(root->take(), std::vector<std::string>{"lineIndex:2"});
    EXPECT_EQ(checks(*list), (std::vector<bool>{false, false, true, false}));

    // Tapping the row that is already checked sends only fade, and the check stays on row 2.
    touch.tap(list->lineTable()->cellForRowAtIndexPath({0, 2}));
    touch.wait(0.5);
    EXPECT_EQ(root->take(), std::vector<std::string>{"fade"}) << "the checked row plays nothing";

    // y 462 is 10 points below the panel's top at 452, above the first row.
    touch.tap(ui::Point{10, 452 + 10}); // the panel's top margin, above the first row
    touch.wait(0.5);
    EXPECT_EQ(root->take(), std::vector<std::string>{"fade"});
    EXPECT_EQ(root->rootTaps, 0) << "no tap on the panel reaches the player";

    // Automatic switching moves on from the user's pick at row 2 to row 3.
    EXPECT_TRUE(list->autoSwitchingPlay()) << "after the user's pick, a failure moves on from there";
    EXPECT_EQ(list->selectedIndex(), 3);
}

} // namespace
