/*
 * Tests for ReserveDetailViewController, run on the navigation stack that StackTest provides. A
 * fake app server drives the page: its replies, statuses and held requests control the programme
 * load ("get_programe_predate") and the reserve or cancel call ("post_user_predate"). Most tests
 * set replies, push the page with open(), tap the reserve button and settle. They then check the
 * page's widgets, the local reservation table through DBHelper, the shared LocalNotifications and
 * what didBlock reported. Holding a request lets a test act while a call is still on its way, for
 * example a second tap, leaving the page, or a row or another page changing the programme's state.
 */
#include "core/ui/StackTest.h"

#include "core/db/DBHelper.h"
#include "core/net/OrvServerSettings.h"
#include "core/ui/BaseLabel.h"
#include "core/ui/KuvNavigationController.h"
#include "core/ui/PelDataStatusView.h"
#include "mine/ReserveDetailViewController.h"
#include "platform/net/HttpTask.h"
#include "platform/rt/GlobalQueue.h"
#include "platform/rt/Log.h"
#include "platform/store/AppFolders.h"
#include "platform/svc/FakeShareHandler.h"
#include "platform/svc/LocalNotifications.h"
#include "platform/svc/ShareService.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RollingDigitsLabel.h"
#include "platform/ui/TouchSimulator.h"
#include "support/ConsoleText.h"
#include "support/TestAppServer.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <tuple>

namespace {

// The ids the page is created with; the row helpers below key the local table by channel and start
// time, not by programme id.
constexpr int64_t kChannel = 12;
constexpr int64_t kProgramme = 345;
// An hour after the test's start: upcoming, so a reservation gets a reminder.
constexpr double kStart = 1700000000.0 + 3600;

// A successful load reply for kProgramme. The count becomes the six-digit rolling count, so the
// default 7 shows as "000007" and an accepted reserve moves it to "000008". pg_playtime is kStart,
// the same value insertRow and rowExists use, so the page's row and the test's row share one key.
rt::Json programme(int64_t count = 7) {
    return {{"code", 0},
            {"msg", ""},
            {"data",
             {{"channel_name", "CCTV-5 体育"},
              {"count", count},
              {"pg_addtype", 1},
              {"pg_id", kProgramme},
              {"pg_name", "中超联赛 第30轮"},
              {"pg_picurl", "http://127.0.0.1/pic.jpg"},
              {"pg_playtime", kStart},
              {"pg_endtime", kStart + 7200},
              {"pg_subtitle", "山东泰山 - 上海海港"}}}};
}

// A reply with code 0 and an empty data object, which the page takes as the server accepting a
// reserve or a cancel.
rt::Json accepted() {
    return {{"code", 0}, {"msg", "ok"}, {"data", rt::Json::object()}};
}

class ReserveDetailTest : public StackTest {
protected:
    // Reset before the base setup, so reminders() counts only what this test schedules.
    void SetUp() override {
        svc::LocalNotifications::shared().reset();
        StackTest::SetUp();
    }
    void TearDown() override {
        // The page is released before the base teardown, and reminders are cleared again
        // afterwards, so nothing this test scheduled reaches the next one.
        page.reset();
        StackTest::TearDown();
        svc::LocalNotifications::shared().reset();
    }

    // Opens the page for the programme and waits for its load.
    void open(int64_t preType = 2) {
        // preType goes straight to create; the load sends it as a number while the reserve call
        // sends it as text.
        page = ReserveDetailViewController::create(kChannel, kProgramme, preType);
        // Records the last state the page reports; tests that need more replace this block after
        // open.
        page->didBlock = [this](bool reserved) { reported = reserved; };
        nav->pushViewController(page, false);
        // settle lets the load's request and reply finish; layoutIfNeeded then gives the widgets
        // the frames that taps and gap checks rely on.
        settle();
        window->layoutIfNeeded();
    }

    // A simulated touch on the window, so hit testing decides: a hidden or covered button would
    // not take it.
    void tapReserve() { ui::TouchSimulator(window).tap(page->reserveBtn()); }

    // The page is popped and the stack left without it.
    void leave() {
        nav->popViewController(false);
        // Running the loop until idle lets the pop's disappearance work, such as a didBlock
        // report, finish before the test checks it.
        loop.runUntilIdle();
    }

    // Looks the row up by the channel and start-time text, the same key insertRow writes.
    static bool rowExists() {
        return DBHelper::sharedDBManage().bookExist(DBHelper::textOfChannelId(kChannel),
                                                    DBHelper::textOfStartTime(kStart));
    }
    // Counts rows on the date string insertRow stores, which is also the date the page's own rows
    // land on in these tests.
    static size_t rowCount() { return DBHelper::sharedDBManage().checkDateBooks("2023-11-15").size(); }
    static size_t reminders() { return svc::LocalNotifications::shared().scheduled().size(); }

    static void insertRow() {
        // Writes a row as if the programme had been reserved somewhere else. A failed ASSERT here
        // only ends this helper, not the calling test.
        ASSERT_TRUE(DBHelper::sharedDBManage().bookInsert(DBHelper::textOfChannelId(kChannel), "", "CCTV-5",
                                                          std::to_string(kProgramme), DBHelper::textOfStartTime(kStart),
                                                          "name", "", "1", "2", "2023-11-15"));
    }

    // The page tapReserve acts on; tests that stack two pages point it back at the lower one after
    // leaving the upper.
    std::shared_ptr<ReserveDetailViewController> page;
    // Empty until didBlock fires, so EXPECT_FALSE(reported) means no report at all rather than a
    // report of false.
    std::optional<bool> reported;
};

TEST_F(ReserveDetailTest, LoadSendsItsParametersAndShowsTheProgramme) {
    server.setReply("get_programe_predate", programme());
    open(1);
    auto sent = server.lastRequest("get_programe_predate");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->params["channel_id"], rt::Json(kChannel));
    EXPECT_EQ(sent->params["mix_id"], rt::Json(kProgramme));
    // The load's own parameters: channel and programme ids as numbers, and the type the page was
    // opened with.
    EXPECT_EQ(sent->params["pre_type"], rt::Json(1)) << "the load sends the type as a number";

    EXPECT_EQ(page->nameLabel()->text(), "中超联赛 第30轮");
    EXPECT_EQ(page->timeLabel()->text(), "11月15日 周三 07:13");
    EXPECT_FALSE(page->bottomView()->isHidden());
    // The count of 7 from the reply, padded to six digits.
    EXPECT_EQ(page->animatedView()->text(), "000007");
    EXPECT_FALSE(page->reserveBtn()->isSelected());
    EXPECT_EQ(page->reserveBtn()->currentTitle(), ReserveDetailViewController::kReserveTitle);
    // The unreserved look: not selected, the reserve title and the blue background; the reserved
    // look uses "#cfcfcf" instead.
    EXPECT_EQ(page->reserveBtn()->backgroundColor(), ui::Color::fromHex("#2f90e6"));
    // The detail page hides the stack's bar for itself.
    EXPECT_TRUE(page->navigationController()->isNavigationBarHidden());
    renderToFile(*window, "mine/detail_not_reserved");
}

TEST_F(ReserveDetailTest, LeavingThePageGivesTheStackItsBarBack) {
    server.setReply("get_programe_predate", programme());
    // Popped by itself, or with the page under it: the page is off the stack before it has disappeared.
    for (bool toRoot : {false, true}) {
        // A plain page under the detail page. Popping to the root then removes the detail page
        // without it being the top page popped on its own.
        auto middle = std::make_shared<BaseViewController>();
        nav->pushViewController(middle, false);
        open();
        ASSERT_TRUE(nav->isNavigationBarHidden());
        // Either way the detail page is gone from the stack before its disappearance runs, and the
        // bar must still come back.
        if (toRoot)
            nav->popToRootViewController(false);
        else
            leave();
        loop.runUntilIdle();
        EXPECT_FALSE(nav->isNavigationBarHidden()) << (toRoot ? "to the root" : "one back");
        // Back to the root so the next round starts from the same stack.
        nav->popToRootViewController(false);
        loop.runUntilIdle();
    }
}

TEST_F(ReserveDetailTest, ALocalRowShowsReservedWhateverTheServerSays) {
    // A local row with no change on the server side: the page shows reserved from the table alone.
    insertRow();
    server.setReply("get_programe_predate", programme());
    open();
    EXPECT_TRUE(page->reserveBtn()->isSelected());
    EXPECT_EQ(page->reserveBtn()->currentTitle(), ReserveDetailViewController::kCancelTitle);
    EXPECT_EQ(page->reserveBtn()->backgroundColor(), ui::Color::fromHex("#cfcfcf"));
    renderToFile(*window, "mine/detail_reserved");
}

TEST_F(ReserveDetailTest, AMissingNameShowsTheSubtitle) {
    auto reply = programme();
    // Without pg_name, the name label falls back to pg_subtitle.
    reply["data"].erase("pg_name");
    server.setReply("get_programe_predate", reply);
    open();
    EXPECT_EQ(page->nameLabel()->text(), "山东泰山 - 上海海港");
}

TEST_F(ReserveDetailTest, AnUnusableLoadShowsNoDataAndLeavesTheOpenerAlone) {
    // Three unusable loads: data as an array, data without a start time, and a bare number instead
    // of an object.
    for (const rt::Json& reply : {rt::Json{{"code", 0}, {"msg", "x"}, {"data", rt::Json::array()}},
                                  rt::Json{{"code", 0}, {"data", {{"pg_name", "no start"}}}}, rt::Json(5)}) {
        server.setReply("get_programe_predate", reply);
        // Cleared each round, so a report from an earlier page cannot satisfy this round's check.
        reported.reset();
        open();
        EXPECT_TRUE(page->bottomView()->isHidden()) << reply.dump();
        EXPECT_FALSE(page->dataStatusView()->isHidden()) << reply.dump();
        EXPECT_EQ(page->dataStatusView()->stateLabel()->text(), PelDataStatusView::kNoDataText);
        leave();
        EXPECT_FALSE(reported) << "a page that never knew the state reports nothing: " << reply.dump();
    }
}

TEST_F(ReserveDetailTest, ATransportFailureOffersARetryThatLoads) {
    // A 500 status is a transport failure, shown as the network error text rather than no data.
    server.setStatus("get_programe_predate", 500);
    open();
    EXPECT_EQ(page->dataStatusView()->stateLabel()->text(), PelDataStatusView::kNetworkErrorText);
    EXPECT_TRUE(page->bottomView()->isHidden());

    server.setReply("get_programe_predate", programme());
    // The status view's retry block reloads; the second request in the count below is that reload.
    page->dataStatusView()->retryBlcok();
    settle();
    EXPECT_TRUE(page->dataStatusView()->isHidden());
    EXPECT_FALSE(page->bottomView()->isHidden());
    EXPECT_EQ(server.requestCount("get_programe_predate"), 2u);
}

// A reload (after the page was covered during its load, or from the retry) puts the progress notice up with the
// bar hidden: the page's own back button still takes a real tap, leaves, and takes the reload with it.
TEST_F(ReserveDetailTest, TheBackButtonLeavesDuringAReload) {
    const struct Case {
        const char* name;
        // Each case leaves the page showing, with the second load's request held by the server.
        std::function<void()> reload; // ends with the reload's request held
    } cases[] = {
        {"covered during the load",
         [&] {
             // The first load is held before the push, so the page is still loading when another
             // page covers it; coming back starts the reload.
             server.hold("get_programe_predate");
             page = ReserveDetailViewController::create(kChannel, kProgramme, 2);
             nav->pushViewController(page, false);
             ASSERT_TRUE(loop.runUntil([&] { return server.heldCount() == 1; }, 5.0));
             nav->pushViewController(std::make_shared<BaseViewController>(), false);
             loop.runUntilIdle();
             nav->popViewController(false);
             loop.runUntilIdle();
         }},
        {"retry after a failure",
         [&] {
             // The first load fails with 500; the retry is then held, and a tap on the status view
             // starts it.
             server.setStatus("get_programe_predate", 500);
             open();
             server.setReply("get_programe_predate", programme());
             server.hold("get_programe_predate");
             ui::TouchSimulator(window).tap(page->dataStatusView());
             loop.runUntilIdle();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so the count of two below belongs to this case alone.
        server.clearRequests();
        c.reload();
        ASSERT_TRUE(loop.runUntil([&] { return server.requestCount("get_programe_predate") == 2; }, 5.0));
        auto reload = page->request();
        // request() is the page's reload task; it must still be open here so that the back tap is
        // what ends it.
        ASSERT_TRUE(reload && !reload->isFinished());
        ASSERT_TRUE(ui::ProgressHUD::HUDForView(page->view().get())) << "the notice is up";

        window->layoutIfNeeded();
        renderToFile(*window, "mine/detail_reload_notice");
        // A real tap on the page's own back button: the progress notice over the page must not
        // swallow it.
        ui::TouchSimulator(window).tap(page->backButton());
        // Advancing by the transition time lets the pop animation end before the stack is checked.
        loop.advance(ui::ViewController::kTransitionDuration);
        loop.runUntilIdle();
        EXPECT_EQ(nav->topViewController().get(), root.get()) << "the page left";
        // The server still holds the request, so the task can only finish here by being cancelled.
        EXPECT_TRUE(loop.runUntil([&] { return reload->isFinished(); }, 5.0)) << "the reload was cancelled";
        EXPECT_EQ(ui::ProgressHUD::HUDForView(page->view().get()), nullptr) << "no notice left";
        // Releasing and settling delivers the held answer to a page that has left; heldCount of
        // zero shows nothing stays held into the next case.
        server.release("get_programe_predate");
        settle();
        EXPECT_EQ(server.heldCount(), 0u);
        page.reset();
    }
}

TEST_F(ReserveDetailTest, AReservationSendsItsParametersWritesOneRowAndOneReminder) {
    server.setReply("get_programe_predate", programme());
    server.setReply("post_user_predate", accepted());
    open();
    // Two quick taps: the second comes while the first is on its way (held, so however fast the machine).
    server.hold("post_user_predate");
    tapReserve();
    ASSERT_TRUE(loop.runUntil([&] { return server.heldCount() == 1; }, 5.0));
    tapReserve();
    loop.runUntilIdle();
    server.release("post_user_predate");
    settle();

    // One request only: the second tap came while the first was reserving and was ignored.
    ASSERT_EQ(server.requestCount("post_user_predate"), 1u);
    auto sent = *server.lastRequest("post_user_predate");
    EXPECT_EQ(sent.params["channel_id"], rt::Json(kChannel));
    EXPECT_EQ(sent.params["mix_id"], rt::Json(kProgramme));
    // The reserve call sends its values as text: type "2" as opened, status "0" for a reserve and
    // member "0".
    EXPECT_EQ(sent.params["pre_type"], rt::Json("2"));
    EXPECT_EQ(sent.params["pre_status"], rt::Json("0"));
    EXPECT_EQ(sent.params["mem_id"], rt::Json("0"));

    EXPECT_TRUE(rowExists());
    auto rows = DBHelper::sharedDBManage().checkDateBooks("2023-11-15");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["pre_type"], rt::Json("2"));
    // The stored row keeps the type and the programme's picture url.
    EXPECT_EQ(rows[0]["pg_picurl"], rt::Json("http://127.0.0.1/pic.jpg"));
    EXPECT_EQ(reminders(), 1u);
    // The count moves by one once the server accepts.
    EXPECT_EQ(page->animatedView()->text(), "000008");
    EXPECT_TRUE(page->reserveBtn()->isSelected());
    EXPECT_EQ(page->reserveBtn()->backgroundColor(), ui::Color::fromHex("#cfcfcf"));

    leave();
    // The state reported when the page leaves is the one it ended in.
    EXPECT_EQ(reported, std::optional<bool>(true));
}

TEST_F(ReserveDetailTest, ACancelDeletesTheRowAndItsReminder) {
    insertRow();
    server.setReply("get_programe_predate", programme());
    server.setReply("post_user_predate", accepted());
    open();
    tapReserve();
    settle();
    // With a row present the tap is a cancel, sent as status "1".
    EXPECT_EQ(server.lastRequest("post_user_predate")->params["pre_status"], rt::Json("1"));
    EXPECT_FALSE(rowExists());
    EXPECT_EQ(reminders(), 0u);
    // A cancel moves the count down by one, from 7 to 6.
    EXPECT_EQ(page->animatedView()->text(), "000006");
    EXPECT_FALSE(page->reserveBtn()->isSelected());
    leave();
    EXPECT_EQ(reported, std::optional<bool>(false));
}

TEST_F(ReserveDetailTest, ARefusedOrUnreadableAnswerChangesNothing) {
    struct Case {
        const char* what;
        std::function<void(TestAppServer&)> answer;
        const char* notice;
    } cases[] = {
        {"refused",
         [](TestAppServer& s) {
             // A refusal: the server's message becomes the notice.
             s.setReply("post_user_predate", {{"code", 3}, {"msg", "已满"}});
         },
         "已满"},
        {"refused as text",
         [](TestAppServer& s) {
             // The same refusal with the code as text: it is still read as a refusal, not as
             // unreadable.
             s.setReply("post_user_predate", {{"code", "3"}, {"msg", "已满"}});
         },
         "已满"},
        {"not an object",
         [](TestAppServer& s) {
             s.setReply("post_user_predate", rt::Json::array({1, 2}));
         },
         "网络连接失败"},
        {"unreadable", [](TestAppServer& s) { s.setRawBody("post_user_predate", "not enciphered"); }, "网络连接失败"},
        {"no code",
         [](TestAppServer& s) {
             s.setReply("post_user_predate", {{"msg", "?"}});
         },
         "网络连接失败"},
        {"code not a number",
         [](TestAppServer& s) {
             s.setReply("post_user_predate", {{"code", "ok"}, {"msg", "?"}});
         },
         "网络连接失败"},
        {"transport", [](TestAppServer& s) { s.setStatus("post_user_predate", 502); }, "网络连接失败"},
    };
    server.setReply("get_programe_predate", programme());
    for (const auto& c : cases) {
        // Each round opens a new page with this round's answer in place; the previous round's page
        // has already left.
        c.answer(server);
        open();
        tapReserve();
        settle();
        EXPECT_FALSE(rowExists()) << c.what;
        EXPECT_EQ(reminders(), 0u) << c.what;
        EXPECT_EQ(page->animatedView()->text(), "000007") << c.what;
        EXPECT_FALSE(page->reserveBtn()->isSelected()) << c.what;
        // isReserving must be cleared on every failure, or the button would ignore further taps.
        EXPECT_FALSE(page->isReserving()) << c.what << ": the button takes taps again";
        auto notice = ui::ProgressHUD::HUDForView(page->view().get());
        // An empty string stands for no notice, so a missing notice fails against the expected
        // text.
        EXPECT_EQ(notice ? notice->labelText() : std::string(), c.notice) << c.what;
        leave();
    }
}

TEST_F(ReserveDetailTest, AnAcceptanceGivenAsTextWritesTheRow) {
    server.setReply("get_programe_predate", programme());
    // Code "0" as text counts as an acceptance, just like the number.
    server.setReply("post_user_predate", {{"code", "0"}, {"msg", ""}});
    open();
    tapReserve();
    settle();
    EXPECT_TRUE(rowExists());
    EXPECT_TRUE(page->reserveBtn()->isSelected());
}

TEST_F(ReserveDetailTest, AnAnswerAfterThePageWentStillWritesTheRow) {
    server.setReply("get_programe_predate", programme());
    server.setReply("post_user_predate", accepted());
    server.hold("post_user_predate");
    open();
    tapReserve();
    ASSERT_TRUE(loop.runUntil([&] { return server.heldCount() == 1; }, 5.0));
    leave();
    // The weak pointer expiring shows nothing else keeps the page alive, so the row below is
    // written without the page.
    std::weak_ptr<ReserveDetailViewController> gone = page;
    page.reset();
    EXPECT_TRUE(gone.expired());

    server.release("post_user_predate");
    settle();
    EXPECT_TRUE(rowExists());
    EXPECT_EQ(reminders(), 1u);
}

// One programme never gets two rows: a page covered while the programme is reserved elsewhere shows it
// reserved when it is back, and a reserve whose row appeared meanwhile writes none of its own.
TEST_F(ReserveDetailTest, AProgrammeReservedElsewhereKeepsOneRow) {
    server.setReply("get_programe_predate", programme());
    server.setReply("post_user_predate", accepted());
    open();
    // Kept because page is replaced by the second open; both pages show the same programme.
    auto lower = page;
    ASSERT_FALSE(lower->reserveBtn()->isSelected());

    // A second page for the same programme on top: reserve there, go back.
    open();
    tapReserve();
    settle();
    // The upper page's reserve writes the one row the lower page must see.
    ASSERT_EQ(rowCount(), 1u);
    leave();
    page = lower;
    // The lower page reads the table again when it appears, not only when it loads.
    EXPECT_TRUE(page->reserveBtn()->isSelected()) << "read again on the way back";
    EXPECT_EQ(page->reserveBtn()->backgroundColor(), ui::Color::fromHex("#cfcfcf"));
    // Reserved now, so this tap sends a cancel and removes the row and its reminder.
    tapReserve();
    settle();
    EXPECT_EQ(server.lastRequest("post_user_predate")->params["pre_status"], rt::Json("1")) << "a cancel";
    EXPECT_EQ(rowCount(), 0u);
    EXPECT_EQ(reminders(), 0u);

    // Reserved elsewhere while this page's own reserve is on its way.
    server.hold("post_user_predate");
    tapReserve();
    ASSERT_TRUE(loop.runUntil([&] { return server.heldCount() == 1; }, 5.0));
    // The row appears while this page's reserve is held; when the answer comes the page writes no
    // second row, and one reminder remains.
    insertRow();
    server.release("post_user_predate");
    settle();
    EXPECT_EQ(rowCount(), 1u);
    EXPECT_EQ(reminders(), 1u);
    EXPECT_TRUE(page->reserveBtn()->isSelected());
}

// The opener hears the state the programme ends in once the local table has it, also when the page went while
// the change was on its way.
TEST_F(ReserveDetailTest, TheOpenerIsToldAfterTheLocalWrite) {
    struct Case {
        const char* what;
        // reserved sets up a row before the tap, so the tap is a cancel.
        bool reserved; // before the tap
        bool dropPage; // the page is gone, not only off the stack, when the answer comes
        bool expected;
    } cases[] = {
        {"cancel, page left", true, false, false},
        {"cancel, page gone", true, true, false},
        {"reserve, page gone", false, true, true},
    };
    server.setReply("get_programe_predate", programme());
    server.setReply("post_user_predate", accepted());
    for (const auto& c : cases) {
        if (c.reserved)
            insertRow();
        reported.reset();
        std::optional<bool> tableSaid;
        open();
        // Replaced so each report also records whether the table held the row at that moment.
        page->didBlock = [&](bool reserved) {
            reported = reserved;
            tableSaid = rowExists();
        };
        server.hold("post_user_predate");
        tapReserve();
        ASSERT_TRUE(loop.runUntil([&] { return server.heldCount() == 1; }, 5.0)) << c.what;
        leave();
        // The page left while the answer was held, so nothing may be reported yet.
        EXPECT_FALSE(reported) << c.what << ": nothing told before the answer";
        if (c.dropPage)
            page.reset();
        server.release("post_user_predate");
        settle();
        EXPECT_EQ(reported, std::optional<bool>(c.expected)) << c.what;
        // The table already agrees with the report, so the report came after the local write.
        EXPECT_EQ(tableSaid, std::optional<bool>(c.expected)) << c.what << ": told after the write";
        EXPECT_EQ(rowExists(), c.expected) << c.what;
        // Cleared so the next case starts with no row, whatever this one left.
        DBHelper::sharedDBManage().bookDeleteWithId(DBHelper::textOfChannelId(kChannel),
                                                    DBHelper::textOfStartTime(kStart));
    }
}

// Two pages for one programme on one stack: the upper one changes it, and the person goes back before the
// answer. Meanwhile the lower page's button sends nothing; once the change lands, the lower page shows it and
// tells its opener at once, while it is still open.
TEST_F(ReserveDetailTest, ALowerPageFollowsAChangeThatLandsAfterGoingBack) {
    const struct Case {
        const char* name;
        bool reservedBefore;
    } cases[] = {{"cancel", true}, {"reserve", false}};
    server.setReply("get_programe_predate", programme());
    server.setReply("post_user_predate", accepted());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reservedBefore)
            insertRow();
        open();
        auto lower = page;
        std::optional<bool> lowerTold;
        // Records what the lower page reports, separately from the upper page's reports.
        lower->didBlock = [&](bool reserved) { lowerTold = reserved; };
        // The upper page for the same programme, pushed over the lower one.
        open();
        server.hold("post_user_predate");
        tapReserve();
        ASSERT_TRUE(loop.runUntil([&] { return server.heldCount() == 1; }, 5.0));
        leave();
        page = lower;
        window->layoutIfNeeded();
        // Back on the lower page before the answer: it still shows the state from before the
        // change.
        ASSERT_EQ(lower->reserveBtn()->isSelected(), c.reservedBefore) << "read again before the change landed";
        tapReserve();
        loop.runUntilIdle();
        // The lower page starts nothing of its own while the upper page's change is pending; the
        // request count below stays at one.
        EXPECT_FALSE(lower->isReserving()) << "the programme's change is on its way from the other page";

        server.release("post_user_predate");
        settle();
        const bool now = !c.reservedBefore;
        EXPECT_EQ(server.requestCount("post_user_predate"), 1u);
        EXPECT_EQ(rowExists(), now);
        EXPECT_EQ(reminders(), now ? 1u : 0u);
        EXPECT_EQ(lower->reserveBtn()->isSelected(), now);
        EXPECT_EQ(lower->reserveBtn()->backgroundColor(), ui::Color::fromHex(now ? "#cfcfcf" : "#2f90e6"));
        // Once the held change lands, the lower page updates and reports at once, while it is
        // still open.
        EXPECT_EQ(lowerTold, std::optional<bool>(now)) << "told while still open";
        lowerTold.reset();
        leave();
        // Leaving reports the state again.
        EXPECT_EQ(lowerTold, std::optional<bool>(now)) << "and when it goes";

        // Clears the row and the recorded requests so the next case starts with nothing.
        DBHelper::sharedDBManage().bookDeleteWithId(DBHelper::textOfChannelId(kChannel),
                                                    DBHelper::textOfStartTime(kStart));
        server.clearRequests();
    }
}

// Two detail pages on one stack: neither brings the stack's bar back over the other.
TEST_F(ReserveDetailTest, StackedPagesKeepTheBarHidden) {
    server.setReply("get_programe_predate", programme());
    open();
    auto lower = page;
    open();
    EXPECT_TRUE(nav->isNavigationBarHidden()) << "over the lower page";
    // Detail pages use the light status bar style; only the root goes back to the default style.
    EXPECT_EQ(ui::StatusBar::style(), ui::StatusBarStyle::LightContent);
    window->layoutIfNeeded();
    // The page's top sits at the window's top, with no room left for a bar.
    EXPECT_DOUBLE_EQ(page->view()->convertRect(page->view()->bounds(), nullptr).minY(), 0) << "no room made for a bar";
    renderToFile(*window, "mine/detail_over_detail");
    leave();
    page = lower;
    EXPECT_TRUE(nav->isNavigationBarHidden()) << "back on the lower page";
    EXPECT_EQ(ui::StatusBar::style(), ui::StatusBarStyle::LightContent);
    window->layoutIfNeeded();
    renderToFile(*window, "mine/detail_back_on_detail");
    leave();
    EXPECT_FALSE(nav->isNavigationBarHidden()) << "the root has its bar";
    EXPECT_EQ(ui::StatusBar::style(), ui::StatusBarStyle::Default);
}

TEST_F(ReserveDetailTest, AMatchStoresItsSidesAsAJsonObject) {
    auto reply = programme();
    // pg_addtype 2 makes the page store the two sides instead of the picture url.
    reply["data"]["pg_addtype"] = 2;
    // Three entries, but the stored object carries only the first two. The first name's quote and
    // backslash check the escaping in the stored JSON text.
    reply["data"]["pg_extend"] =
        rt::Json::array({{{"team_logo", "http://127.0.0.1/a.png"}, {"team_name", "A \"队\" \\"}},
                         {{"team_logo", "http://127.0.0.1/b.png"}, {"team_name", "B队"}},
                         {{"team_logo", "x"}, {"team_name", "third"}}});
    server.setReply("get_programe_predate", reply);
    server.setReply("post_user_predate", accepted());
    // Opened with type 1, which the reserve sends and the row stores as "1".
    open(1);
    tapReserve();
    settle();
    EXPECT_EQ(server.lastRequest("post_user_predate")->params["pre_type"], rt::Json("1"));
    auto rows = DBHelper::sharedDBManage().checkDateBooks("2023-11-15");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["pre_type"], rt::Json("1"));
    EXPECT_EQ(rows[0]["pg_addtype"], rt::Json("2"));
    // The sides are stored as JSON text in the picture url column; the dump on failure shows the
    // whole row.
    auto sides = rt::Json::parse(rows[0]["pg_picurl"].get<std::string>(), nullptr, false);
    ASSERT_TRUE(sides.is_object()) << rows[0].dump();
    EXPECT_EQ(sides, (rt::Json{{"a_logo", "http://127.0.0.1/a.png"},
                               {"a_name", "A \"队\" \\"},
                               {"b_logo", "http://127.0.0.1/b.png"},
                               {"b_name", "B队"}}));
}

TEST_F(ReserveDetailTest, TheLowerPanelsGapsShrinkOnlyOnTheSmallestScreen) {
    server.setReply("get_programe_predate", programme());
    // The gap between the count view and the reserve button: 36 at 320x568, 36 - 15 = 21 on
    // 320x480 only, and scaled by width to 36 * 375 / 320 = 42.1875 at 375x667.
    for (auto [size, scale, gap] :
         {std::tuple{ui::Size{320, 480}, 2.0, 36.0 - 15}, std::tuple{ui::Size{320, 568}, 2.0, 36.0},
          std::tuple{ui::Size{375, 667}, 2.0, 36 * 375 / 320.0}}) {
        ui::Screen::configure(size, scale);
        // The window is matched to the configured screen so the page lays out at that size.
        window->setFrame({0, 0, size.width, size.height});
        open();
        window->layoutIfNeeded();
        EXPECT_NEAR(page->reserveBtn()->frame().minY() - page->animatedView()->frame().maxY(), gap, 0.01)
            << size.width << "x" << size.height;
        leave();
    }
}

TEST_F(ReserveDetailTest, AFailedLocalWriteKeepsTheButtonAndTheRemindersAndSaysSo) {
    server.setReply("get_programe_predate", programme());
    server.setReply("post_user_predate", accepted());
    const auto file = store::AppFolders::documentsDir() / DBHelper::kFileName;
    // A second connection used only by the locking case; it stays null in the folder case.
    sqlite3* holder = nullptr;
    struct Case {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        // The database file cannot be opened: a folder stands where it should be.
        {"a folder in the file's place", [&] { std::filesystem::create_directories(file); }},
        // Another program holds the file for itself.
        {"a file another program holds",
         [&] {
             // In exclusive locking mode sqlite keeps its lock after the first write, here the
             // CREATE TABLE, until this connection closes, so the app's connection cannot write
             // the file.
             ASSERT_EQ(sqlite3_open(file.c_str(), &holder), SQLITE_OK);
             EXPECT_EQ(sqlite3_exec(holder,
                                    "PRAGMA locking_mode=EXCLUSIVE; CREATE TABLE MyReserve(channelId text,tvName "
                                    "text,PgID text,programName text,programDesc text,proStarttime text,imgUrl "
                                    "text,addType text,preType text,dateStr text)",
                                    nullptr, nullptr, nullptr),
                       SQLITE_OK)
                 << sqlite3_errmsg(holder);
         }},
    };
    const bool wasLogging = rt::logEnabled();
    // Logging is turned on so the failure line reaches stderr; the earlier setting is restored
    // after the loop.
    rt::setLogEnabled(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Closing the shared connection makes the next use open the file again under this case's
        // conditions; remove_all clears a file or a folder alike.
        DBHelper::sharedDBManage().close();
        std::filesystem::remove_all(file);
        c.make();
        ::testing::internal::CaptureStderr();
        open();
        tapReserve();
        settle();
        const std::string console = ::testing::internal::GetCapturedStderr();
        auto notice = ui::ProgressHUD::HUDForView(page->view().get());
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->labelText(), "预约失败");
        // Exactly one failure line: the write is logged once, not per retry or per view.
        EXPECT_EQ(linesWith(console, "local reservation write failed").size(), 1u) << console;
        EXPECT_FALSE(page->reserveBtn()->isSelected());
        EXPECT_EQ(page->reserveBtn()->backgroundColor(), ui::Color::fromHex("#2f90e6"));
        // The server accepted before the local write failed, so the count keeps its move while the
        // button and reminders do not.
        EXPECT_EQ(page->animatedView()->text(), "000008") << "the server took it: the count stays moved";
        EXPECT_EQ(reminders(), 0u);
        EXPECT_FALSE(page->isReserving());
        leave();
        // sqlite3_close on a null handle does nothing, so the folder case passes through here as
        // well.
        sqlite3_close(holder);
        holder = nullptr;
    }
    rt::setLogEnabled(wasLogging);
    // Closed and removed so later tests start with a new database file.
    DBHelper::sharedDBManage().close();
    std::filesystem::remove_all(file);
}

TEST_F(ReserveDetailTest, SharesCarryTheProgrammeOrTheDefaults) {
    // A registered platform plus a fake handler that records share requests instead of sending
    // them.
    svc::ShareService::shared().registerApp("key", {svc::SharePlatform::SinaWeibo}, nullptr);
    auto fake = std::make_shared<svc::FakeShareHandler>();
    svc::ShareService::shared().setHandler(fake);
    struct Case {
        const char* what;
        rt::Json data;
        std::string text; // the Weibo text: the description, a blank and the link
    } cases[] = {
        {"given",
         {{"share_title", "T"}, {"share_content", "C"}, {"share_url", "http://127.0.0.1:1/s"}},
         "C http://127.0.0.1:1/s"},
        {"defaults", rt::Json::object(),
         "约吗？反正我和xxx个小伙伴都约了CCTV-5 体育 周三 07:13 中超联赛 第30轮 " +
             OrvServerSettings::current().shareDownloadUrl()},
        {"missing names",
         {{"channel_name", nullptr}, {"pg_name", nullptr}},
         "约吗？反正我和xxx个小伙伴都约了 周三 07:13  " + OrvServerSettings::current().shareDownloadUrl()},
    };
    for (const auto& c : cases) {
        auto reply = programme();
        // A null value removes that key from the reply, so the page has to fall back to its
        // defaults.
        for (auto& [key, value] : c.data.items()) {
            if (value.is_null())
                reply["data"].erase(key);
            else
                reply["data"][key] = value;
        }
        server.setReply("get_programe_predate", reply);
        open();
        // The share button at index 2, whose text is the description, a blank and the link.
        page->onClickShareBtn(*page->shareButton(2));
        loop.runUntilIdle();
        ASSERT_FALSE(fake->requests().empty()) << c.what;
        EXPECT_EQ(fake->requests().back().content.text, c.text) << c.what;
        // The title falls back to the page's default when share_title is absent.
        EXPECT_EQ(fake->requests().back().content.title, c.data.contains("share_title") ? "T" : "OmbraTV") << c.what;
        leave();
    }
    // Reset so the fake handler and the registration do not reach other tests.
    svc::ShareService::shared().reset();
}

} // namespace
