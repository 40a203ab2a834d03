/*
 * Checks how ProgrammeOpener turns a programme into a screen. tap() puts a progress notice on the
 * owner's view, reads the programme's state asynchronously and passes it to a listener, then
 * either presents the player, pushes the reservation detail page or shows an ended notice.
 * Programmes are placed relative to rt::now(), so signed second offsets make them live, ended or
 * upcoming, and a reservation is a row written to the local booking table. Further cases check
 * that readState reads the state when called, that a freed owner hears nothing, that open() links
 * the detail page's didBlock to state changes, and that open() builds screens only through the
 * installed ScreenMakers.
 */
#include "StackTest.h"

#include "core/db/DBHelper.h"
#include "core/ui/ProgrammeOpener.h"
#include "core/ui/ScreenMakers.h"
#include "core/util/Utils.h"
#include "mine/ReserveDetailViewController.h"
#include "platform/ui/ProgressHUD.h"
#include "player/PlayViewController.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// Channel and mix ids carried by every programme here; the opened screens are checked against this
// pair.
constexpr int64_t kChannel = 21;
constexpr int64_t kMix = 88;

// The base fixture provides root, nav, loop and settle(), which every case below relies on.
class ProgrammeOpenerTest : public StackTest {
protected:
    // A programme relative to the clock, with a local reservation row when asked.
    ProgrammeOpener::Programme programme(double start, double end, int64_t preType = 2) {
        // Offsets are seconds from the current clock. For example, start -600 and end 600 make a
        // programme that runs from ten minutes ago until ten minutes from now.
        const double now = rt::now();
        return {kChannel, kMix, now + start, now + end, preType};
    }
    // Writes a booking row keyed by the programme's channel id and start time, the same pair the
    // cleanup later deletes it by. An ASSERT in a void helper only returns from the helper, so a
    // failed insert is reported but the caller carries on.
    static void reserve(const ProgrammeOpener::Programme& p) {
        ASSERT_TRUE(DBHelper::sharedDBManage().bookInsert(
            DBHelper::textOfChannelId(p.channelId), "", "c", DBHelper::textOfChannelId(p.mixId),
            DBHelper::textOfStartTime(p.start), "n", "", "1", "2", Utils::stringTimeFromDate("yyyy-MM-dd", p.start)));
    }
};

TEST_F(ProgrammeOpenerTest, EachStateOpensItsScreen) {
    enum class Opens { Play, Detail, Ended };
    // Each row gives the offsets, whether a booking is written first, the preType passed on, the
    // single state the listener must hear, and the screen that must result.
    struct Case {
        const char* name;
        double start, end;
        bool reserved;
        int64_t preType;
        int64_t state;
        Opens opens;
    } cases[] = {
        {"ended", -7200, -3600, false, 2, BillStateEnded, Opens::Ended},
        {"live", -600, 600, false, 2, BillStateLive, Opens::Play},
        {"reservable", 3600, 7200, false, 2, BillStateReservable, Opens::Detail},
        {"reserved", 3600, 7200, true, 2, BillStateReserved, Opens::Detail},
        {"guide entry", 3600, 7200, false, 1, BillStateReservable, Opens::Detail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = programme(c.start, c.end, c.preType);
        if (c.reserved)
            reserve(p);
        std::vector<int64_t> shown;
        // The listener must receive the owner itself rather than another screen, and it is called
        // once with the state that was read.
        ProgrammeOpener::tap(root, p, [&](BaseViewController& screen, int64_t state) {
            EXPECT_EQ(&screen, root.get());
            shown.push_back(state);
        });
        // Right after tap() the notice is up and nothing has been heard yet. This shows the state
        // is read only once the loop runs.
        auto hud = ui::ProgressHUD::HUDForView(root->view().get());
        ASSERT_TRUE(hud) << "the progress notice shows while the state is read";
        EXPECT_TRUE(shown.empty()) << "nothing happens before the state is read";
        settle();

        EXPECT_EQ(shown, std::vector<int64_t>{c.state});
        // A live programme is presented modally, while a detail page is pushed onto the stack, so
        // the two are looked up in different places.
        auto play = std::dynamic_pointer_cast<PlayViewController>(nav->presentedViewController());
        auto detail = std::dynamic_pointer_cast<ReserveDetailViewController>(nav->topViewController());
        auto notice = ui::ProgressHUD::HUDForView(root->view().get());
        EXPECT_EQ(bool(play), c.opens == Opens::Play);
        EXPECT_EQ(bool(detail), c.opens == Opens::Detail);
        if (play) {
            EXPECT_EQ(play->channel_id(), kChannel);
            EXPECT_EQ(play->pg_id(), kMix);
        }
        if (detail) {
            EXPECT_EQ(detail->channel_id(), kChannel);
            EXPECT_EQ(detail->pg_id(), kMix);
            EXPECT_EQ(detail->preType(), c.preType);
        }
        // An ended programme opens no screen; only the text notice on the owner's view tells the
        // person.
        if (c.opens == Opens::Ended) {
            ASSERT_TRUE(notice);
            EXPECT_EQ(notice->labelText(), "已结束");
        }

        // Returns to the bare root before the next row: dismiss, pop, wait up to 5 seconds for
        // HTTP tasks, then advance the clock. Deleting the booking keeps later rows with the same
        // offsets from being read as reserved.
        if (nav->presentedViewController())
            nav->dismissViewController(false);
        nav->popToRootViewController(false);
        loop.runUntil([] { return net::HttpTask::runningCount() == 0; }, 5.0);
        loop.advance(2);
        if (c.reserved)
            DBHelper::sharedDBManage().bookDeleteWithId(DBHelper::textOfChannelId(p.channelId),
                                                        DBHelper::textOfStartTime(p.start));
    }
}

TEST_F(ProgrammeOpenerTest, TheStateIsReadAtTheTapNotWhenTheRowWasDrawn) {
    struct Case {
        const char* name;
        ProgrammeOpener::Programme p;
        // Runs after the programme is built and before the state is read. It stands for whatever
        // changed between drawing the row and the tap.
        std::function<void(ProgrammeOpener::Programme&)> meanwhile;
        int64_t state;
    } cases[] = {
        // Drawn reservable; reserved on another screen since.
        {"reserved since", programme(3600, 7200), [](auto& p) { reserve(p); }, BillStateReserved},
        // Drawn live; the clock moved past its end.
        {"ended since", programme(-60, 60), [this](auto&) { loop.advance(120); }, BillStateEnded},
    };
    // The loop takes the cases by non-const reference because meanwhile receives the programme as
    // mutable.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // For "ended since" the programme was built with end = now+60. Advancing 120 seconds
        // leaves the clock 60 seconds past that end, so the read must give BillStateEnded even
        // though start and end are unchanged.
        c.meanwhile(c.p);
        std::optional<int64_t> seen;
        ProgrammeOpener::readState(root, c.p.channelId, c.p.start, c.p.end,
                                   [&](const std::shared_ptr<BaseViewController>&, int64_t state) { seen = state; });
        settle();
        EXPECT_EQ(seen, c.state);
    }
}

TEST_F(ProgrammeOpenerTest, AnOwnerGoneBeforeTheAnswerHearsNothingAndOpensNothing) {
    // The owner belongs to the test and is off the navigation stack, so dropping the last
    // reference really frees it.
    auto owner = std::make_shared<BaseViewController>();
    // Loads the owner's view so tap() has somewhere to put its progress notice.
    owner->view();
    bool heard = false;
    ProgrammeOpener::tap(owner, programme(-600, 600), [&](BaseViewController&, int64_t) { heard = true; });
    std::weak_ptr<BaseViewController> gone = owner;
    owner.reset();
    settle();
    // Once the owner is freed, the listener stays silent and no screen is presented or pushed; the
    // stack keeps only its root.
    EXPECT_TRUE(gone.expired());
    EXPECT_FALSE(heard);
    EXPECT_FALSE(nav->presentedViewController());
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(ProgrammeOpenerTest, TheDetailPageReportsTheStateItsReservationLeft) {
    std::vector<int64_t> changes;
    ProgrammeOpener::open(*root, BillStateReservable, programme(3600, 7200),
                          [&](int64_t state) { changes.push_back(state); });
    auto detail = std::dynamic_pointer_cast<ReserveDetailViewController>(nav->topViewController());
    ASSERT_TRUE(detail);
    // didBlock(true) reports BillStateReserved and didBlock(false) reports BillStateReservable, in
    // call order.
    ASSERT_TRUE(detail->didBlock);
    detail->didBlock(true);
    detail->didBlock(false);
    EXPECT_EQ(changes, (std::vector<int64_t>{BillStateReserved, BillStateReservable}));

    // Without a listener the page is opened all the same.
    nav->popToRootViewController(false);
    // With no listener passed, the page is still pushed but its didBlock stays empty.
    ProgrammeOpener::open(*root, BillStateReserved, programme(3600, 7200));
    detail = std::dynamic_pointer_cast<ReserveDetailViewController>(nav->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_FALSE(detail->didBlock);
}

TEST_F(ProgrammeOpenerTest, OpensWhatTheInstalledMakersMakeAndNothingWithoutThem) {
    // Makers of the test's own: plain screens that remember what they were made for.
    struct Made {
        int64_t channelId, mixId, preType;
        std::function<void(bool)> didBlock;
        std::shared_ptr<BaseViewController> screen;
    };
    std::vector<Made> made;
    ScreenMakers makers;
    // The play maker receives only the two ids, so its record keeps 0 for preType and has no
    // didBlock.
    makers.play = [&](int64_t channelId, int64_t pgId) {
        made.push_back({channelId, pgId, 0, nullptr, std::make_shared<BaseViewController>()});
        // Upcasts to the ui::ViewController type that the makers return; the record keeps the same
        // object for the identity checks below.
        return std::static_pointer_cast<ui::ViewController>(made.back().screen);
    };
    makers.reserveDetail = [&](int64_t channelId, int64_t mixId, int64_t preType, std::function<void(bool)> didBlock) {
        made.push_back({channelId, mixId, preType, std::move(didBlock), std::make_shared<BaseViewController>()});
        return std::static_pointer_cast<ui::ViewController>(made.back().screen);
    };
    // Once installed, these makers replace the default screens for every open() that follows,
    // until the empty set is installed.
    ScreenMakers::install(makers);

    ProgrammeOpener::open(*root, BillStateLive, programme(-600, 600));
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].channelId, kChannel);
    EXPECT_EQ(made[0].mixId, kMix);
    // The live programme presents exactly the maker's screen, with the programme's channel and mix
    // ids.
    EXPECT_EQ(nav->presentedViewController(), made[0].screen);
    nav->dismissViewController(false);

    std::vector<int64_t> changes;
    // preType 1 must reach the detail maker unchanged, along with a didBlock that forwards to this
    // listener.
    ProgrammeOpener::open(*root, BillStateReserved, programme(3600, 7200, 1),
                          [&](int64_t state) { changes.push_back(state); });
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[1].channelId, kChannel);
    EXPECT_EQ(made[1].mixId, kMix);
    EXPECT_EQ(made[1].preType, 1);
    EXPECT_EQ(nav->topViewController(), made[1].screen);
    ASSERT_TRUE(made[1].didBlock);
    // Calling the captured didBlock with false reports BillStateReservable to the listener given
    // to open().
    made[1].didBlock(false);
    EXPECT_EQ(changes, std::vector<int64_t>{BillStateReservable});
    nav->popToRootViewController(false);

    // With no makers installed the programme's screens do not open, and nothing breaks; core's own notice still
    // shows.
    ScreenMakers::install({});
    // The same live-timed programme is used for all three states, since open() goes by the state
    // it is given. With empty makers nothing is presented or pushed.
    for (int64_t state : {BillStateLive, BillStateReservable, BillStateReserved}) {
        SCOPED_TRACE(state);
        ProgrammeOpener::open(*root, state, programme(-600, 600), [&](int64_t s) { changes.push_back(s); });
        EXPECT_FALSE(nav->presentedViewController());
        EXPECT_EQ(nav->topViewController(), root);
    }
    // No maker was called in the loop above, so the count stays at the two screens made earlier.
    EXPECT_EQ(made.size(), 2u);
    // The ended notice does not depend on the makers, so it still appears on the owner's view.
    ProgrammeOpener::open(*root, BillStateEnded, programme(-7200, -3600));
    auto notice = ui::ProgressHUD::HUDForView(root->view().get());
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->labelText(), "已结束");
}

} // namespace
