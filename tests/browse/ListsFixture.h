#pragma once

#include "core/net/OrvServerSettings.h"
#include "core/ui/KuvNavigationController.h"
#include "core/ui/OrvHeaderRefresh.h"
#include "support/AppTestEnvironment.h"
#include "support/TestAppServer.h"

#include "platform/net/HttpTask.h"
#include "platform/rt/GlobalQueue.h"
#include "platform/svc/ClientApps.h"
#include "platform/svc/ShareService.h"
#include "platform/ui/InterfaceRotation.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Render.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// The programme-lists screens' tests: a 375-point phone with a key window held by the application delegate, the
// loopback application server, and helpers to put a screen in a navigation stack, let its requests finish and
// draw it for a person to look at.
class ListsTest : public AppTestEnvironment {
protected:
    void SetUp() override {
        AppTestEnvironment::SetUp();
        ui::Screen::reset();
        ui::InterfaceRotation::reset();
        ui::StatusBar::reset();
        svc::ShareService::shared().reset();
        svc::ClientApps::reset();
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        std::string error;
        ASSERT_TRUE(server.start(0, &error)) << error;
        server.installSettings();
    }

    void TearDown() override {
        window->setRootViewController(nullptr);
        nav.reset();
        settle();
        server.stop();
        loop.runUntil([] { return net::HttpTask::runningCount() == 0; }, 5.0);
        rt::GlobalQueue::instance().waitIdle(5.0);
        loop.runUntilIdle();
        window.reset();
        OrvServerSettings::reset();
        ui::InterfaceRotation::reset();
        svc::ShareService::shared().reset();
        svc::ClientApps::reset();
        AppTestEnvironment::TearDown();
    }

    // Runs until no request is running and nothing is left to do now; a reply may start the next request.
    void settle() {
        settleRequests();
        if (window)
            window->layoutIfNeeded();
    }

    // Lets animations and refresh callbacks on the clock run out, then settles.
    void pass(double seconds) {
        loop.advance(seconds);
        settle();
    }

    // The screen as the root of a navigation stack in the window, loaded and shown.
    // Without settling, for a test that holds a reply back.
    void show(const std::shared_ptr<ui::ViewController>& screen, bool settleAfter = true) {
        nav = KuvNavigationController::create(screen);
        window->setRootViewController(nav);
        window->layoutIfNeeded();
        if (settleAfter)
            settle();
    }

    // A pull and a load-more of one list on their way together: which was sent first, which is answered first.
    struct FirstPageRace {
        const char* name;
        bool loadMoreSentFirst;
        bool loadMoreAnsweredFirst;
    };
    static std::vector<FirstPageRace> firstPageRaces() {
        return {{"load-more during the pull, answered first", false, true},
                {"load-more during the pull, answered last", false, false},
                {"load-more before the pull, answered first", true, true},
                {"load-more before the pull, answered last", true, false}};
    }

    // Sends both requests of cmd in the race's order, the pull through the list's header and the load-more through
    // its footer, and holds them; then answers them one at a time in the race's order, each with its own reply,
    // and settles.
    void runRace(const FirstPageRace& race, const std::string& cmd, ui::RefreshComponent& header,
                 ui::RefreshComponent& footer, const rt::Json& pullReply, const rt::Json& loadMoreReply) {
        server.hold(cmd);
        for (bool sendLoadMore : {race.loadMoreSentFirst, !race.loadMoreSentFirst}) {
            size_t held = server.heldCount();
            if (sendLoadMore) {
                footer.beginRefreshing();
                loop.advance(0.1);
            } else {
                header.beginRefreshing();
                loop.advance(OrvHeaderRefresh::kFastAnimationDuration);
            }
            ASSERT_TRUE(loop.runUntil([&] { return server.heldCount() == held + 1; }, 5.0)) << race.name;
        }
        const size_t loadMoreIndex = race.loadMoreSentFirst ? 0 : 1;
        server.setReply(cmd, race.loadMoreAnsweredFirst ? loadMoreReply : pullReply);
        ASSERT_TRUE(server.releaseOne(cmd, race.loadMoreAnsweredFirst ? loadMoreIndex : 1 - loadMoreIndex));
        // The first answer is taken in, or dropped, while the other still waits.
        ASSERT_TRUE(loop.runUntil([] { return net::HttpTask::runningCount() == 1; }, 5.0)) << race.name;
        rt::GlobalQueue::instance().waitIdle(5.0);
        loop.runUntilIdle();
        server.setReply(cmd, race.loadMoreAnsweredFirst ? pullReply : loadMoreReply);
        server.release(cmd);
        settle();
    }

    // After a race: the list holds page 1 alone (pageRows rows) and nothing spins; the next load-more asks for
    // page 2, which cmd answers with pageTwo, and appends it.
    template <class List>
    void expectPageOneThenPageTwo(const FirstPageRace& race, List& list, const std::string& cmd, size_t pageRows,
                                  const rt::Json& pageTwo) {
        EXPECT_EQ(list.channels().size(), pageRows) << race.name << ": page 1 alone";
        EXPECT_EQ(list.pageIndex(), 1) << race.name;
        EXPECT_FALSE(list.header()->isRefreshing()) << race.name;
        EXPECT_FALSE(list.footer()->isRefreshing()) << race.name;
        ASSERT_FALSE(list.footer()->isHidden()) << race.name;
        server.setReply(cmd, pageTwo);
        list.footer()->beginRefreshing();
        pass(0.1);
        EXPECT_EQ(server.lastRequest(cmd)->params["page"], 2) << race.name;
        EXPECT_EQ(list.channels().size(), 2 * pageRows) << race.name;
        EXPECT_EQ(list.pageIndex(), 2) << race.name;
    }

    // A load-more of cmd that came to nothing: it asked for page, and the list still shows rows rows, no status
    // over them, the page before as its last and the footer at rest, ready to ask again.
    template <class List>
    void expectLoadMoreGivenBack(const std::string& what, List& list, const std::string& cmd, int64_t page,
                                 size_t rows) {
        EXPECT_EQ(server.lastRequest(cmd)->params["page"], page) << what;
        EXPECT_EQ(list.pageIndex(), page - 1) << what << ": the page is not skipped";
        EXPECT_EQ(list.channels().size(), rows) << what;
        EXPECT_TRUE(list.dataStatusView()->isHidden()) << what << ": rows shown, nothing more";
        EXPECT_FALSE(list.footer()->isRefreshing()) << what;
        EXPECT_FALSE(list.footer()->isHidden()) << what;
    }

    bool progressShowing(const ui::View* view) const {
        auto hud = ui::ProgressHUD::HUDForView(view);
        return hud && hud->isShowing() && hud->mode() != ui::ProgressHUDMode::Text;
    }

    // The texts of the notices showing on a view.
    std::vector<std::string> notices(const ui::View* view) const {
        std::vector<std::string> out;
        if (auto hud = ui::ProgressHUD::HUDForView(view); hud && hud->isShowing() && !hud->labelText().empty())
            out.push_back(hud->labelText());
        return out;
    }

    void tap(ui::Point windowPoint) {
        ui::TouchSimulator touch(window);
        touch.tap(windowPoint);
    }
    void tap(const std::shared_ptr<ui::View>& view) {
        ui::TouchSimulator touch(window);
        touch.tap(view);
    }

    // Draws the view to renders/<name>.png under the build folder, for a person to look at.
    static std::filesystem::path renderToFile(ui::View& view, const std::string& name) {
        const char* dir = std::getenv("OMBRA_TEST_BINARY_DIR");
        std::filesystem::path out = std::filesystem::path(dir ? dir : ".") / "renders" / (name + ".png");
        EXPECT_TRUE(ui::render(view, out.string())) << out;
        return out;
    }

    TestAppServer server;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> nav;
};
