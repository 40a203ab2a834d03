/*
 * Tests the programme-guide panel against the loopback application server. It covers how the guide
 * list pages and when the load-more footer hides, the empty and failed states with their retry,
 * and reserving or cancelling an upcoming entry. A reservation sends a request, writes or deletes
 * a MyReserve row in the local SQLite store, and rebuilds the scheduled reminders. Each test
 * builds the panel over the recording player view with make(), shows it, and runs the loop with
 * settle() until the requests, the spinner and the footer are at rest. Store checks read the file
 * through their own SQLite connection after closing the application's connection.
 */
#include "OverlayFixture.h"

#include "core/db/DBHelper.h"
#include "core/net/OrvServerSettings.h"
#include "core/ui/BaseLabel.h"
#include "core/ui/PelDataStatusView.h"
#include "platform/net/HttpTask.h"
#include "platform/rt/GlobalQueue.h"
#include "platform/store/AppFolders.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/RefreshAutoFooter.h"
#include "platform/ui/TouchSimulator.h"
#include "player/BillTableViewCell.h"
#include "player/OrvPlayerBillLayer.h"
#include "support/TestAppServer.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// One guide entry of channel 12, by its start and end relative to the test's start time.
rt::Json entry(int64_t id, double start, double end, const std::string& name) {
    // The guide's times are absolute seconds, so each offset is added to one fixed base. The tests
    // move the clock from that same base, so an entry from -600 to 1800 is on air when a test
    // starts.
    return {{"channel_id", 12}, {"channel_name", "CCTV-5 体育"},        {"epg_id", id},
            {"epg_name", name}, {"epg_playtime", 1700000000.0 + start}, {"epg_endtime", 1700000000.0 + end}};
}

// Builds a successful epg_list reply. total_count is left out when total is empty, so the footer
// can be tested against a reply that gives no total.
rt::Json page(const rt::Json& entries, std::optional<int64_t> total) {
    rt::Json data = {{"epg_list", entries}};
    if (total)
        data["total_count"] = *total;
    return {{"code", 0}, {"msg", ""}, {"data", data}};
}

// What a row shows.
struct RowLook {
    // The row's title text and the reserve button's normal-state title, then the title colour and
    // the button's border colour.
    std::string text;
    std::string badge;
    ui::Color labelColor;
    ui::Color badgeColor;
};

class BillLayerTest : public OverlayTest {
protected:
    void SetUp() override {
        OverlayTest::SetUp();
        clearNotices();
        std::string error;
        ASSERT_TRUE(server.start(0, &error)) << error;
        server.installSettings();
    }
    // The panel goes first and then the server. The loop then runs until every HTTP task has
    // ended, so no reply is handled after the server settings are reset.
    void TearDown() override {
        bill.reset();
        server.stop();
        loop.runUntil([] { return net::HttpTask::runningCount() == 0; }, 5.0);
        loop.runUntilIdle();
        OrvServerSettings::reset();
        OverlayTest::TearDown();
    }

    // The panel as the player view has it in portrait: a band above the bottom bar.
    void make() {
        // A second call replaces the panel held in bill; some tests make a fresh panel for each
        // case.
        bill = OrvPlayerBillLayer::create(root, config);
        bill->attach();
        // The empty-list test expects the status view at {0, 0, 375, 170}, which is this frame in
        // the panel's own coordinates.
        bill->updateFrame({0, 452, 375, 170});
        window->layoutIfNeeded();
    }

    // Runs the loop until the panel has nothing running (no request, spinner stopped, footer at rest) and the
    // global queue is idle.
    void settle() {
        loop.runUntilIdle();
        // Fails the test if the panel is still busy when the 10-second limit is reached.
        EXPECT_TRUE(loop.runUntil(
            [&] {
                return net::HttpTask::runningCount() == 0 && !bill->indicatorView()->isAnimating() &&
                       !bill->footer()->isRefreshing();
            },
            10.0));
        rt::GlobalQueue::instance().waitIdle(5.0);
        // The loop runs again after the queue drains, so anything the queue's work handed back to
        // the loop has also finished.
        loop.runUntilIdle();
        window->layoutIfNeeded();
    }

    void showAndLoad() {
        bill->show();
        settle();
    }

    // Scrolls to the end of the list, as a finger would, so the footer may load the next page.
    void scrollToEnd() {
        auto& table = *bill->lineTable();
        // Layout comes first so that maxContentOffset counts every row. The loop then runs so the
        // footer sees the new offset before settle waits for its load.
        table.layoutIfNeeded();
        table.setContentOffset(table.maxContentOffset());
        loop.runUntilIdle();
        settle();
    }

    BillTableViewCell& row(int index) {
        auto& table = *bill->lineTable();
        // The row is scrolled into view and laid out so that its cell exists before it is asked
        // for.
        table.scrollToRowAtIndexPath({0, index}, ui::TableViewScrollPosition::Middle, false);
        window->layoutIfNeeded();
        auto cell = std::dynamic_pointer_cast<BillTableViewCell>(table.cellForRowAtIndexPath({0, index}));
        EXPECT_NE(cell, nullptr) << index;
        return *cell;
    }

    RowLook look(int index) {
        auto& cell = row(index);
        // A button with no normal-state title reads as an empty badge.
        return {cell.titleLabel()->text(), cell.reserveBtn()->titleForState(ui::StateNormal).value_or(""),
                cell.titleLabel()->textColor(), cell.reserveBtn()->borderColor()};
    }

    void tapRow(int index) {
        clearNotices(); // a notice of the step before would take the tap
        auto& cell = row(index);
        ui::TouchSimulator touch(window);
        touch.tap(cell.sharedView());
        settle();
    }

    // The MyReserve rows, each column by name. The application's connection keeps the file locked while open, so
    // it is closed first (its next operation opens the file again).
    std::vector<std::map<std::string, std::string>> reservations() {
        std::vector<std::map<std::string, std::string>> out;
        DBHelper::sharedDBManage().close();
        auto path = store::AppFolders::documentsDir() / DBHelper::kFileName;
        sqlite3* db = nullptr;
        // sqlite3_open can hand back a handle even when it fails, so the handle is closed on that
        // path too. A file that cannot be opened reads as no rows.
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
            sqlite3_close(db);
            return out;
        }
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT * FROM MyReserve", -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                std::map<std::string, std::string> r;
                for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                    auto text = sqlite3_column_text(stmt, i);
                    // A NULL column reads as empty text, so a missing value and an empty one look
                    // the same to the tests.
                    r[sqlite3_column_name(stmt, i)] = text ? reinterpret_cast<const char*>(text) : "";
                }
                out.push_back(r);
            }
        }
        // sqlite3_finalize accepts the null statement that a failed prepare leaves behind.
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return out;
    }

    // Runs SQL on the database file beside the application's own connection.
    void execute(const char* sql) {
        DBHelper::sharedDBManage().bookExist("0", "0"); // the file and its tables exist
        DBHelper::sharedDBManage().close();
        auto path = store::AppFolders::documentsDir() / DBHelper::kFileName;
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        // The error text from SQLite is attached to a failed expectation. sqlite3_free accepts a
        // null pointer when there was no error.
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }

    // The alert texts of every local notification scheduled now, in the order the service lists
    // them.
    static std::vector<std::string> reminderBodies() {
        std::vector<std::string> out;
        for (const auto& n : svc::LocalNotifications::shared().scheduled())
            out.push_back(n.alertBody);
        return out;
    }

    TestAppServer server;
    std::shared_ptr<OrvPlayerBillLayer> bill;
    // The row colours the first test expects: blue for the live row and for every badge that is
    // not ended, grey for an ended row, and white for the titles still to come.
    const ui::Color blue = ui::Color::fromHex("#2f90e6");
    const ui::Color grey = ui::Color::fromHex("#909090");
    const ui::Color white = ui::Color::white();
};

TEST_F(BillLayerTest, FirstShowLoadsTheFirstPageWithEachRowsStateAndScrollingLoadsTheNext) {
    // 06:13:20 in Shanghai: one entry over, one on air, one to come, one to come that is reserved already.
    rt::Json first = rt::Json::array({entry(1, -7200, -3600, "早间新闻"), entry(2, -600, 1800, "足球之夜"),
                                      entry(3, 3600, 5400, "天气预报"), entry(4, 7200, 9000, "体育新闻")});
    // The 26 extra entries bring this reply to 30, while total_count says 31, so one entry is left
    // over for page 2.
    for (int i = 5; i <= 30; ++i)
        first.push_back(entry(i, 3600.0 * i, 3600.0 * i + 1800, "节目" + std::to_string(i)));
    // Entry 4 is stored as reserved before the panel loads. Its row can then show as reserved only
    // by reading the store, because the server reply says nothing about reservations.
    ASSERT_TRUE(DBHelper::sharedDBManage().bookInsert("12", "", "CCTV-5 体育", "4",
                                                      DBHelper::textOfStartTime(1700000000.0 + 7200), "体育新闻", "",
                                                      "3", "1", "2023-11-14"));
    server.setReply("epg_list", page(first, 31));

    make();
    EXPECT_FALSE(bill->isVisible()) << "starts hidden";
    EXPECT_FALSE(bill->bills().has_value()) << "nothing loads before the first show";
    EXPECT_EQ(server.requestCount("epg_list"), 0u);
    EXPECT_EQ(bill->delegate.lock(), std::static_pointer_cast<OrvPlayerBillLayerDelegate>(root));

    showAndLoad();
    ASSERT_EQ(server.requestCount("epg_list"), 1u);
    EXPECT_EQ(server.lastRequest("epg_list")->params["channel_id"], 12);
    EXPECT_EQ(server.lastRequest("epg_list")->params["page"], 1);
    EXPECT_EQ(server.lastRequest("epg_list")->params["perPageSize"], 30);
    // The first page is asked for with no date parameter.
    EXPECT_FALSE(server.lastRequest("epg_list")->params.contains("date"));
    ASSERT_EQ(bill->bills()->size(), 30u);
    EXPECT_FALSE(bill->footer()->isHidden()) << "31 entries: a second page follows";
    EXPECT_EQ(bill->footer()->loadingView()->style(), ui::ActivityIndicatorStyle::White) << "on the dark panel";

    struct Expect {
        int row;
        RowLook look;
    };
    // A title starts with the hours and minutes of the entry's start. Entry 2 starts 600 s before
    // 06:13:20, so it shows 06:03. Each state follows the clock against the entry's start and end:
    // ended, on air, reservable, and reserved from the store.
    const Expect rows[] = {
        {0, {"04:13 早间新闻", "已结束", grey, grey}},
        {1, {"06:03 足球之夜", "直播中", blue, blue}},
        {2, {"07:13 天气预报", "预约", white, blue}},
        {3, {"08:13 体育新闻", "已预约", white, blue}},
    };
    for (const Expect& e : rows) {
        RowLook got = look(e.row);
        EXPECT_EQ(got.text, e.look.text) << e.row;
        EXPECT_EQ(got.badge, e.look.badge) << e.row;
        EXPECT_EQ(got.labelColor, e.look.labelColor) << e.row;
        EXPECT_EQ(got.badgeColor, e.look.badgeColor) << e.row;
        // The badge's title colour matches its border colour on every row.
        EXPECT_EQ(row(e.row).reserveBtn()->titleColorForState(ui::StateNormal), e.look.badgeColor) << e.row;
    }

    // The second page holds the 31st entry, so the list reaches total_count.
    server.setReply("epg_list", page(rt::Json::array({entry(31, 200000, 201800, "深夜剧场")}), 31));
    scrollToEnd();
    ASSERT_EQ(server.requestCount("epg_list"), 2u);
    EXPECT_EQ(server.lastRequest("epg_list")->params["page"], 2);
    ASSERT_EQ(bill->bills()->size(), 31u);
    EXPECT_EQ(bill->bills()->back()->epg_name, "深夜剧场");
    EXPECT_TRUE(bill->footer()->isHidden()) << "page 2 of ceil(31 / 30)";

    // Hiding the panel and showing it again must not fetch anything.
    bill->disappear();
    bill->show();
    loop.runUntilIdle();
    EXPECT_EQ(server.requestCount("epg_list"), 2u) << "a later show keeps the list";
    EXPECT_EQ(bill->bills()->size(), 31u);
}

TEST_F(BillLayerTest, FooterHidesAtOrPastTheLastPage) {
    struct Case {
        std::optional<int64_t> total;
        int pages; // loaded before looking
        bool hidden;
    };
    // With 30 entries a page, the footer hides once the pages loaded reach ceil(total / 30). A
    // total of 31 needs 2 pages and 61 needs 3. A missing, zero or negative total hides the footer
    // after the first page.
    const Case cases[] = {
        {std::nullopt, 1, true}, {0, 1, true},  {-5, 1, true},  {30, 1, true},
        {31, 1, false},          {31, 2, true}, {61, 2, false}, {61, 3, true},
    };
    rt::Json full = rt::Json::array();
    for (int i = 0; i < 30; ++i)
        full.push_back(entry(i, 3600.0 * (i + 1), 3600.0 * (i + 1) + 60, "节目"));
    // Every case gets a fresh panel, and the same full page answers every request, so only
    // total_count decides.
    for (const Case& c : cases) {
        server.setReply("epg_list", page(full, c.total));
        make();
        showAndLoad();
        for (int p = 2; p <= c.pages; ++p)
            scrollToEnd();
        // Scrolling to the end once per page after the first must have loaded exactly that many
        // pages.
        EXPECT_EQ(bill->pageIndex(), c.pages) << c.total.value_or(-1);
        EXPECT_EQ(bill->footer()->isHidden(), c.hidden) << c.total.value_or(-1) << " after page " << c.pages;
        // This case's panel is removed before the next case makes its own.
        bill->remove();
    }
}

TEST_F(BillLayerTest, EmptyFirstPageSaysNoDataWithoutAPictureAndAnEmptyLaterPageChangesNothing) {
    server.setReply("epg_list", page(rt::Json::array(), 0));
    make();
    showAndLoad();
    // A first page with no entries shows the status view with its text and no picture.
    ASSERT_NE(bill->dataStatusView(), nullptr);
    EXPECT_FALSE(bill->dataStatusView()->isHidden());
    EXPECT_EQ(bill->dataStatusView()->stateLabel()->text(), "暂无数据~");
    EXPECT_TRUE(bill->dataStatusView()->statusImageView()->isHidden());
    EXPECT_EQ(bill->dataStatusView()->frame(), (ui::Rect{0, 0, 375, 170})) << "over the whole panel";

    rt::Json full = rt::Json::array();
    for (int i = 0; i < 30; ++i)
        full.push_back(entry(i, 3600.0 * (i + 1), 3600.0 * (i + 1) + 60, "节目"));
    server.setReply("epg_list", page(full, 60));
    make();
    showAndLoad();
    // The second page comes back empty. The 30 rows stay, and no empty notice covers them.
    server.setReply("epg_list", page(rt::Json::array(), 60));
    scrollToEnd();
    EXPECT_EQ(server.lastRequest("epg_list")->params["page"], 2);
    EXPECT_EQ(bill->bills()->size(), 30u);
    EXPECT_TRUE(bill->dataStatusView()->isHidden());
}

TEST_F(BillLayerTest, FailedLoadsShowTheErrorOnlyOnAnEmptyListAndAFailedPageIsAskedForAgain) {
    // The first load fails with HTTP 500, and the list is still empty.
    server.setStatus("epg_list", 500);
    make();
    showAndLoad();
    EXPECT_FALSE(bill->dataStatusView()->isHidden());
    EXPECT_EQ(bill->dataStatusView()->stateLabel()->text(), "无法连接到网络");

    rt::Json full = rt::Json::array();
    for (int i = 0; i < 30; ++i)
        full.push_back(entry(i, 3600.0 * (i + 1), 3600.0 * (i + 1) + 60, "节目"));
    server.setReply("epg_list", page(full, 90));
    ui::TouchSimulator touch(window);
    // Tapping the error asks for page 1 again.
    touch.tap(bill->dataStatusView());
    EXPECT_TRUE(bill->dataStatusView()->isHidden()) << "the retry hides the error";
    settle();
    EXPECT_EQ(server.requestCount("epg_list"), 2u);
    EXPECT_EQ(server.lastRequest("epg_list")->params["page"], 1);
    EXPECT_EQ(bill->bills()->size(), 30u);

    // The second page fails after the list is filled. The page index stays at 1, so the next
    // scroll asks for page 2 again.
    server.setStatus("epg_list", 500);
    scrollToEnd();
    EXPECT_EQ(server.lastRequest("epg_list")->params["page"], 2);
    EXPECT_EQ(bill->pageIndex(), 1) << "the page that failed is not skipped";
    EXPECT_TRUE(bill->dataStatusView()->isHidden()) << "a filled list shows no error";
    EXPECT_FALSE(bill->footer()->isRefreshing());

    server.setReply("epg_list", page(full, 90));
    // Scrolling back to the top first makes the next scroll to the end a fresh scroll that reaches
    // the footer again.
    bill->lineTable()->setContentOffset({0, 0});
    scrollToEnd();
    EXPECT_EQ(server.lastRequest("epg_list")->params["page"], 2) << "asked for again";
    // 30 rows from each of two pages.
    EXPECT_EQ(bill->bills()->size(), 60u);
}

class BillReservationTest : public BillLayerTest {
protected:
    void SetUp() override {
        BillLayerTest::SetUp();
        // Three entries: row 0 is on air, row 1 (epg 77) starts in an hour and can be reserved,
        // and row 2 (epg 78) starts in two hours. Every test here starts with row 1 not reserved.
        server.setReply("epg_list",
                        page(rt::Json::array({entry(1, -600, 1800, "足球之夜"), entry(77, 3600, 5400, "天气预报"),
                                              entry(78, 7200, 9000, "体育新闻")}),
                             3));
        make();
        showAndLoad();
        ASSERT_EQ(look(1).badge, "预约");
    }
};

TEST_F(BillReservationTest, ReservingThenCancellingWritesAndDeletesTheRowAndRebuildsTheReminders) {
    server.setReply("post_user_predate", {{"code", 0}, {"msg", "预约成功"}});
    tapRow(1);

    ASSERT_EQ(server.requestCount("post_user_predate"), 1u);
    // mix_id carries the entry's epg_id, 77. pre_status is "0" to reserve and "1" to cancel, as
    // the second tap shows.
    rt::Json sent = server.lastRequest("post_user_predate")->params;
    EXPECT_EQ(sent["channel_id"], 12);
    EXPECT_EQ(sent["mix_id"], 77);
    EXPECT_EQ(sent["pre_type"], "1");
    EXPECT_EQ(sent["pre_status"], "0");
    EXPECT_EQ(sent["mem_id"], "0");

    auto rows = reservations();
    ASSERT_EQ(rows.size(), 1u);
    // The stored start is the base plus 3600 s, which is entry 77's start.
    const std::map<std::string, std::string> expected = {
        {"channelId", "12"},
        {"imgUrl", ""},
        {"tvName", "CCTV-5 体育"},
        {"PgID", "77"},
        {"proStarttime", "1700003600.000000"},
        {"programName", "天气预报"},
        {"programDesc", ""},
        {"addType", "3"},
        {"preType", "1"},
        {"dateStr", "2023-11-15"},
    };
    for (const auto& [column, value] : expected)
        EXPECT_EQ(rows[0][column], value) << column;
    EXPECT_EQ(look(1).badge, "已预约");
    // The channel_state values seen in these tests are 0 for ended, 1 for on air, 2 for reservable
    // and 3 for reserved.
    EXPECT_EQ((*bill->bills())[1]->channel_state, 3);
    EXPECT_EQ(reminderBodies(), std::vector<std::string>{"您预约的《天气预报》即将播放..."});
    EXPECT_FALSE(bill->indicatorView()->isAnimating());
    EXPECT_TRUE(notices().empty());

    tapRow(1);
    ASSERT_EQ(server.requestCount("post_user_predate"), 2u);
    EXPECT_EQ(server.lastRequest("post_user_predate")->params["pre_status"], "1");
    EXPECT_TRUE(reservations().empty()) << "deleted by channel and start";
    EXPECT_EQ(look(1).badge, "预约");
    EXPECT_EQ((*bill->bills())[1]->channel_state, 2);
    EXPECT_TRUE(reminderBodies().empty());
}

// A second tap on the row while the first change is on its way (0.6 s later: two taps, not a double tap) sends
// nothing and writes nothing; once the answer is in, the row takes taps again (the cancel after the reserve).
TEST_F(BillReservationTest, ASecondTapWhileAChangeIsOnItsWayDoesNothing) {
    server.setReply("post_user_predate", {{"code", 0}});
    const struct Case {
        const char* name;
        const char* status; // the one change sent
        size_t rows;        // and what it leaves: rows and reminders alike
        const char* badge;
    } cases[] = {
        {"reserve", "0", 1, "已预约"},
        {"cancel", "1", 0, "预约"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t sent = server.requestCount("post_user_predate");
        // The server keeps this request unanswered until release, so the second tap comes while
        // the change is still on its way.
        server.hold("post_user_predate");
        clearNotices();
        ui::TouchSimulator touch(window);
        touch.tap(row(1).sharedView());
        ASSERT_TRUE(loop.runUntil([&] { return server.heldCount() == 1; }, 5.0));
        loop.advance(0.6);
        touch.tap(row(1).sharedView());
        // Any work the second tap started runs before the answer is released, so a request or
        // write it made would be counted below.
        rt::GlobalQueue::instance().waitIdle(5.0);
        loop.runUntilIdle();
        server.release("post_user_predate");
        settle();

        // Exactly one request went out for the two taps in each case.
        EXPECT_EQ(server.requestCount("post_user_predate"), sent + 1);
        EXPECT_EQ(server.lastRequest("post_user_predate")->params["pre_status"], c.status);
        EXPECT_EQ(reservations().size(), c.rows);
        EXPECT_EQ(reminderBodies().size(), c.rows);
        EXPECT_EQ(look(1).badge, c.badge);
        EXPECT_TRUE(notices().empty());
    }
}

TEST_F(BillReservationTest, AnswerThatIsNoAcceptanceWritesNothing) {
    struct Case {
        const char* name;
        std::function<void(TestAppServer&)> answer;
        std::string notice;
    };
    // A refusal that carries a message shows that message, even when its code is text. A body that
    // is not a JSON object, a body that cannot be read, and an HTTP error all show the same
    // failure notice.
    const Case cases[] = {
        {"refused",
         [](TestAppServer& s) {
             s.setReply("post_user_predate", {{"code", 1}, {"msg", "预约人数已满"}});
         },
         "预约人数已满"},
        {"code as text",
         [](TestAppServer& s) {
             s.setReply("post_user_predate", {{"code", "2"}, {"msg", "请稍后"}});
         },
         "请稍后"},
        {"not an object", [](TestAppServer& s) { s.setReplyText("post_user_predate", "[0]"); }, "网络连接失败"},
        {"a bare number", [](TestAppServer& s) { s.setReplyText("post_user_predate", "0"); }, "网络连接失败"},
        {"unreadable", [](TestAppServer& s) { s.setRawBody("post_user_predate", "not a cipher text"); },
         "网络连接失败"},
        {"server error", [](TestAppServer& s) { s.setStatus("post_user_predate", 502); }, "网络连接失败"},
    };
    for (const Case& c : cases) {
        clearNotices();
        c.answer(server);
        tapRow(1);
        EXPECT_EQ(notices(), std::vector<std::string>{c.notice}) << c.name;
        EXPECT_TRUE(reservations().empty()) << c.name;
        EXPECT_EQ(look(1).badge, "预约") << c.name;
        EXPECT_EQ((*bill->bills())[1]->channel_state, 2) << c.name;
        EXPECT_TRUE(svc::LocalNotifications::shared().scheduled().empty()) << c.name;
        EXPECT_FALSE(bill->indicatorView()->isAnimating()) << c.name;
    }
    // One request for each case, so a failed answer is never sent again on its own.
    EXPECT_EQ(server.requestCount("post_user_predate"), std::size(cases));
}

TEST_F(BillReservationTest, ACancellationThatIsNotAcceptedKeepsTheRowAndItsReminder) {
    server.setReply("post_user_predate", {{"code", 0}});
    // Row 1 is reserved first, so every case below tries to cancel it.
    tapRow(1);
    ASSERT_EQ(look(1).badge, "已预约");
    const std::vector<std::string> reminder = {"您预约的《天气预报》即将播放..."};
    ASSERT_EQ(reminderBodies(), reminder);

    struct Case {
        const char* name;
        std::function<void(TestAppServer&)> answer;
        std::string notice;
    };
    const Case cases[] = {
        {"refused",
         [](TestAppServer& s) {
             s.setReply("post_user_predate", {{"code", 3}, {"msg", "取消太频繁"}});
         },
         "取消太频繁"},
        {"not an object", [](TestAppServer& s) { s.setReplyText("post_user_predate", "\"ok\""); }, "网络连接失败"},
        {"unreadable", [](TestAppServer& s) { s.setRawBody("post_user_predate", "%%%"); }, "网络连接失败"},
        {"connection closed", [](TestAppServer& s) { s.setClose("post_user_predate"); }, "网络连接失败"},
        {"server error", [](TestAppServer& s) { s.setStatus("post_user_predate", 500); }, "网络连接失败"},
    };
    // All the cases act on the same reserved row, so each one must leave it reserved for the next.
    for (const Case& c : cases) {
        c.answer(server);
        tapRow(1);
        EXPECT_EQ(server.lastRequest("post_user_predate")->params["pre_status"], "1") << c.name;
        EXPECT_EQ(notices(), std::vector<std::string>{c.notice}) << c.name;
        EXPECT_EQ(reservations().size(), 1u) << c.name;
        EXPECT_EQ(look(1).badge, "已预约") << c.name;
        EXPECT_EQ((*bill->bills())[1]->channel_state, 3) << c.name;
        EXPECT_EQ(reminderBodies(), reminder) << c.name;
        EXPECT_FALSE(bill->indicatorView()->isAnimating()) << c.name;
    }
}

TEST_F(BillReservationTest, AChangeTheServerAcceptedIsKeptWhenThePanelHasGoneBeforeTheAnswer) {
    server.setReply("post_user_predate", {{"code", 0}});
    // Taps, then closes the panel while the answer is held, then lets the answer come.
    auto tapAndLeave = [&](int index) {
        // The answer is held so that the panel can be dropped before the reply arrives.
        server.hold("post_user_predate");
        clearNotices();
        ui::TouchSimulator touch(window);
        touch.tap(row(index).sharedView());
        ASSERT_TRUE(loop.runUntil([&] { return server.heldCount() == 1; }, 5.0));
        auto model = (*bill->bills())[size_t(index)];
        bill.reset();
        server.release("post_user_predate");
        // The queue and the loop are drained twice in turn, so work passed back and forth between
        // them has finished before the store is read.
        ASSERT_TRUE(loop.runUntil([] { return net::HttpTask::runningCount() == 0; }, 5.0));
        rt::GlobalQueue::instance().waitIdle(5.0);
        loop.runUntilIdle();
        rt::GlobalQueue::instance().waitIdle(5.0);
        loop.runUntilIdle();
        EXPECT_EQ(model->channel_state, reservations().empty() ? 2 : 3) << "the model follows the table";
    };

    tapAndLeave(1);
    auto rows = reservations();
    ASSERT_EQ(rows.size(), 1u) << "the reservation is written";
    EXPECT_EQ(rows[0]["PgID"], "77");
    EXPECT_EQ(rows[0]["tvName"], "CCTV-5 体育");
    EXPECT_EQ(reminderBodies(), std::vector<std::string>{"您预约的《天气预报》即将播放..."});

    // A new panel reads the reservation back from the store, which makes the cancel below
    // possible.
    make();
    showAndLoad();
    ASSERT_EQ(look(1).badge, "已预约");
    tapAndLeave(1);
    EXPECT_TRUE(reservations().empty()) << "the cancellation is written";
    EXPECT_TRUE(reminderBodies().empty());
}

TEST_F(BillReservationTest, ALocalWriteThatFailsLeavesTheRowAndTheReminders) {
    server.setReply("post_user_predate", {{"code", 0}});
    // Another program holds the store for itself while a row is tapped; once it lets go, the store opens again
    // after its pause and the next tap reserves.
    DBHelper::sharedDBManage().bookExist("0", "0"); // the file and its tables exist
    DBHelper::sharedDBManage().close();
    auto path = store::AppFolders::documentsDir() / DBHelper::kFileName;
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
    // In EXCLUSIVE locking mode SQLite keeps the lock after the write commits, until this
    // connection closes. The application's store therefore cannot be written while this connection
    // is open.
    ASSERT_EQ(sqlite3_exec(holder,
                           "PRAGMA locking_mode=EXCLUSIVE; BEGIN IMMEDIATE; DELETE FROM MyReserve WHERE 0; COMMIT;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(holder);
    tapRow(1);
    // The failed local write shows a notice and leaves row 1, and the reminders, as they were.
    EXPECT_EQ(notices(), std::vector<std::string>{"预约失败"});
    EXPECT_EQ(look(1).badge, "预约");
    EXPECT_TRUE(svc::LocalNotifications::shared().scheduled().empty());

    sqlite3_close(holder);
    // Moving the clock past DBHelper::kReopenAfter lets the helper try the file again. Row 2 is
    // used because row 1 is checked to be unchanged.
    clock->set(clock->now() + DBHelper::kReopenAfter + 1);
    tapRow(2);
    EXPECT_EQ(look(2).badge, "已预约");
    EXPECT_EQ(look(1).badge, "预约") << "the refused row stays as it was";
    EXPECT_EQ(reservations().size(), 1u);
    EXPECT_EQ(reminderBodies().size(), 1u);
}

TEST_F(BillReservationTest, ATappedEntryThatHasStartedOrEndedShowsItsNewStateAndSendsNothing) {
    // Entry 77 runs from base + 3600 to base + 5400, so at base + 3700 it is on air.
    clock->set(1700000000.0 + 3700); // the weather has started since the list came
    tapRow(1);
    EXPECT_EQ(look(1).badge, "直播中");
    EXPECT_EQ((*bill->bills())[1]->channel_state, 1) << "the model learns it too";

    // At base + 6000, row 0's entry, which ended at base + 1800, is over.
    clock->set(1700000000.0 + 6000);
    tapRow(0);
    EXPECT_EQ(look(0).badge, "已结束");
    EXPECT_EQ((*bill->bills())[0]->channel_state, 0);
    EXPECT_EQ(server.requestCount("post_user_predate"), 0u);
    EXPECT_TRUE(reservations().empty());
    EXPECT_EQ(root->rootTaps, 0) << "row taps stay with the list";
    EXPECT_GE(std::count(root->log.begin(), root->log.end(), "fade"), 2) << "each tap keeps the controls up";
}

TEST_F(BillReservationTest, ThePanelGoingAwayCancelsItsRunningGuideRequest) {
    // The guide request is held, so it is still running when the panel goes.
    server.hold("epg_list");
    bill->getBillData(false);
    ASSERT_TRUE(loop.runUntil([&] { return server.heldCount() == 1; }, 5.0));
    auto task = bill->lineTable(); // keep something of the panel to show it is not what keeps the request
    bill.reset();
    // The task count drops to zero while the server still holds the request, so the request was
    // cancelled rather than answered.
    EXPECT_TRUE(loop.runUntil([] { return net::HttpTask::runningCount() == 0; }, 5.0)) << "cancelled";
    // Releasing afterwards leaves the server with nothing held when it stops.
    server.release("epg_list");
}

} // namespace
