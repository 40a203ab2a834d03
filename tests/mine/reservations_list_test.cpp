/*
 * Tests the reservations list screen: rows stored through DBHelper's booking table are read into
 * day sections, ordered latest day first, and shown in one kind of cell for each add type. Each
 * test seeds rows with reserve(), pushes the screen with open(), and then checks the page's
 * reserves, table, header labels, data status view and timeline. Detail pages opened from rows
 * talk to the fixture's fake server through get_programe_predate and post_user_predate. Holding
 * the cancel reply shows how the list reacts when the answer comes after a page has been left. The
 * tests also cover parsing stored match sides and reusing cells.
 */
#include "PersonalCentreFixture.h"

#include "core/db/DBHelper.h"
#include "core/ui/BaseLabel.h"
#include "core/ui/PelDataStatusView.h"
#include "core/util/Utils.h"
#include "mine/MyReserveViewController.h"
#include "mine/ReserveBillCell.h"
#include "mine/ReserveDetailViewController.h"
#include "mine/ReserveEPGCell.h"
#include "mine/ReserveSportsCell.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/WebImage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A stored match holding both sides. The match is kept in the picture column of a reservation.
const std::string kBothSides =
    R"({"a_logo": "http://img.example/a.png", "a_name": "湖人", "b_logo": "http://img.example/b.png", "b_name": "勇士"})";

class ReservationsListTest : public PersonalCentreTest {
protected:
    void TearDown() override {
        page.reset();
        PersonalCentreTest::TearDown();
    }

    // A row as the detail page and the player's programme list store it.
    static void reserve(int64_t channel, int64_t pgId, double start, int64_t addType, const std::string& name,
                        const std::string& subtitle = {}, const std::string& picture = {},
                        const std::string& channelName = "CCTV-5 体育", int64_t preType = 2) {
        // The day key is the start formatted as yyyy-MM-dd. It is the value
        // chaeckBookDateGroupData returns, and it groups rows into the list's sections. Both the
        // channel and the programme id go through textOfChannelId. The add type and the pre type
        // are stored as text.
        ASSERT_TRUE(DBHelper::sharedDBManage().bookInsert(
            DBHelper::textOfChannelId(channel), picture, channelName, DBHelper::textOfChannelId(pgId),
            DBHelper::textOfStartTime(start), name, subtitle, std::to_string(addType), std::to_string(preType),
            Utils::stringTimeFromDate("yyyy-MM-dd", start)));
    }

    void open() {
        page = push(std::make_shared<MyReserveViewController>());
        pass(ui::ViewController::kTransitionDuration);
    }

    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const auto& s : page->reserves())
            out.push_back(s.title);
        return out;
    }

    // Returns the first BaseLabel among the header's subviews. It returns null when the section
    // has no header view or the header has no label.
    std::shared_ptr<BaseLabel> headerLabel(int section) {
        auto header = page->tableView()->headerViewForSection(section);
        if (!header)
            return nullptr;
        for (auto& v : header->subviews())
            if (auto label = std::dynamic_pointer_cast<BaseLabel>(v))
                return label;
        return nullptr;
    }

    // Today's news reserved, the list open, and the news's detail page opened from its row.
    std::shared_ptr<ReserveDetailViewController> openTheNewsFromTheList() {
        // 20:00 on the fixture's day, which the day-order test marks as "今天".
        const double today = shanghai(2023, 11, 15, 20);
        reserve(5, 101, today, 1, "新闻联播", "每日新闻");
        server.setReply(
            "get_programe_predate",
            {{"code", 0},
             {"data",
              {{"pg_id", 101}, {"pg_name", "新闻联播"}, {"pg_addtype", 1}, {"pg_playtime", today}, {"count", 3}}}});
        server.setReply("post_user_predate", {{"code", 0}, {"msg", "ok"}});
        open();
        EXPECT_EQ(page->reserves().size(), 1u);
        touch().tap(page->tableView()->cellForRowAtIndexPath({0, 0}));
        pass(ui::ViewController::kTransitionDuration);
        // This is null when the top page is not a detail page. Callers check the result.
        return std::dynamic_pointer_cast<ReserveDetailViewController>(top());
    }

    // A cancel on the page on top whose answer is held; the page is popped and let go before the answer.
    void cancelHeldAndGoBack(std::shared_ptr<ReserveDetailViewController> detail) {
        // The cancel request is held by the server until release, so the page can be left before
        // the answer.
        server.hold("post_user_predate");
        touch().tap(detail->reserveBtn());
        // Waits up to 5.0 for the cancel request to reach the server. Only then is the page
        // popped, so the request is known to be in flight.
        ASSERT_TRUE(loop.runUntil([&] { return server.heldCount() == 1; }, 5.0));
        nav->popViewController(false);
        // Drops the test's last reference, so the popped page is let go before the held answer
        // arrives.
        detail.reset();
        settleWhileHeld();
    }

    bool showsEmptyState() const {
        auto status = page->dataStatusView();
        return !status->isHidden() && status->stateLabel()->text() == PelDataStatusView::kNoDataText;
    }

    std::shared_ptr<MyReserveViewController> page;
};

TEST_F(ReservationsListTest, DaysComeLatestFirstWithTodayMarkedAndTheDayInBlue) {
    // The clock stands at 06:13 on Wednesday 15 November 2023 in Shanghai.
    reserve(5, 101, shanghai(2023, 11, 15, 20), 1, "新闻联播", "每日新闻");
    reserve(5, 102, shanghai(2023, 11, 16, 19, 30), 1, "天气预报", "明天的天气");
    reserve(5, 104, shanghai(2023, 11, 17, 9), 1, "早间新闻");
    reserve(5, 103, shanghai(2023, 11, 16, 8), 1, "朝闻天下");
    open();

    // Sections come latest day first. The fixture's own day is titled "今天" in place of its
    // weekday.
    EXPECT_EQ(titles(), (std::vector<std::string>{"周五 11.17", "周四 11.16", "今天 11.15"}));
    ASSERT_EQ(page->tableView()->numberOfSections(), 3);
    // A day's rows follow their start.
    ASSERT_EQ(page->reserves()[1].bills.size(), 2u);
    EXPECT_EQ(page->reserves()[1].bills[0].pg_name, "朝闻天下");
    // 朝闻天下 at 08:00 comes before 天气预报 at 19:30, although it was stored after it.
    EXPECT_EQ(page->reserves()[1].bills[1].pg_name, "天气预报");
    EXPECT_FALSE(page->lineView()->isHidden());
    EXPECT_TRUE(page->dataStatusView()->isHidden());

    auto label = headerLabel(2);
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(label->attributedText().has_value());
    const ui::AttributedString& text = *label->attributedText();
    EXPECT_EQ(text.string(), "今天 11.15");
    // This is the byte length of "今天" in UTF-8. It is the offset just past those two characters in
    // the attributed string.
    const size_t firstTwo = std::string("今天").size();
    auto blue = text.attributesAt(0);
    EXPECT_EQ(blue.foregroundColor, ui::Color::fromHex("#2f90e6"));
    ASSERT_TRUE(blue.font.has_value());
    // 13.5 points scaled from a 320-point width to 375, which is 15.8203125.
    EXPECT_NEAR(blue.font->size, 13.5 * 375 / 320, 1e-9);
    // Only the first two characters carry a colour of their own. The rest take the label's text
    // colour.
    EXPECT_FALSE(text.attributesAt(firstTwo).foregroundColor.has_value()) << "the rest in the label's grey";
    EXPECT_EQ(label->textColor(), ui::Color::fromHex("#8e8e8e"));
    EXPECT_DOUBLE_EQ(page->tableView()->rectForHeaderInSection(0).height(), 47);
    EXPECT_NEAR(page->tableView()->rectForRowAtIndexPath({0, 0}).height(), 375 / 5.5172, 1e-9);
    renderToFile(*window, "my_reservations_days");
}

TEST_F(ReservationsListTest, TheOrderHoldsAcrossTheTurnOfTheYear) {
    clock->set(shanghai(2024, 12, 31, 10));
    reserve(5, 101, shanghai(2025, 1, 2, 20), 1, "跨年之后");
    reserve(5, 102, shanghai(2024, 12, 31, 22), 1, "跨年晚会");
    reserve(5, 103, shanghai(2025, 1, 1, 0, 30), 1, "新年第一档");
    open();
    EXPECT_EQ(titles(), (std::vector<std::string>{"周四 01.02", "周三 01.01", "今天 12.31"}));
    // The yyyy-MM-dd keys sort as text in date order, so 2025-01-02 comes before 2025-01-01 before
    // 2024-12-31 across the year boundary.
    EXPECT_EQ(DBHelper::sharedDBManage().chaeckBookDateGroupData(),
              (std::vector<std::string>{"2025-01-02", "2025-01-01", "2024-12-31"}));
}

// 29 December 2025 already lies in the first week of 2026: a day key written with the week's year would make
// the same date a year later "today".
TEST_F(ReservationsListTest, TodayIsTheCalendarDayNotTheSameDateInTheWeeksYear) {
    clock->set(shanghai(2025, 12, 29, 10));
    reserve(5, 101, shanghai(2025, 12, 29, 20), 1, "今晚");
    reserve(5, 102, shanghai(2026, 12, 29, 20), 1, "一年以后");
    open();
    // The later date keeps its weekday title. Only the clock's own calendar day is titled "今天".
    EXPECT_EQ(titles(), (std::vector<std::string>{"周二 12.29", "今天 12.29"}));
}

TEST_F(ReservationsListTest, AReservationWhoseStartHasPassedIsGoneAtTheNextRead) {
    const double now = rt::now();
    reserve(5, 101, now + 60, 1, "马上开始");
    reserve(5, 102, now + 3600, 1, "一小时后");
    open();
    ASSERT_EQ(page->reserves().size(), 1u);
    EXPECT_EQ(page->reserves()[0].bills.size(), 2u);

    // Two minutes later, the first programme's start, one minute after reserving, has passed.
    pass(120);
    // Reading again drops the passed row from the list and deletes it from the table.
    page->getReseverData();
    settle();
    ASSERT_EQ(page->reserves().size(), 1u);
    ASSERT_EQ(page->reserves()[0].bills.size(), 1u);
    EXPECT_EQ(page->reserves()[0].bills[0].pg_name, "一小时后");
    EXPECT_EQ(DBHelper::sharedDBManage().chaeckBookData().size(), 1u) << "and gone from the table";

    // By now the second start has also passed. The list is then empty, so the empty state shows
    // and the timeline is hidden.
    pass(3600);
    page->getReseverData();
    settle();
    EXPECT_TRUE(page->reserves().empty());
    EXPECT_TRUE(showsEmptyState());
    EXPECT_TRUE(page->lineView()->isHidden());
}

TEST_F(ReservationsListTest, StoredMatchesGiveTheSidesTheyHold) {
    struct Case {
        const char* name;
        std::string stored;
        std::vector<std::string> teams; // names in order
    };
    const Case cases[] = {
        {"two sides", kBothSides, {"湖人", "勇士"}},
        {"side a only", R"({"a_logo": "http://img.example/a.png", "a_name": "湖人"})", {"湖人"}},
        {"side b only", R"({"b_logo": "http://img.example/b.png", "b_name": "勇士"})", {"勇士"}},
        {"a name without a logo", R"({"a_name": "湖人"})", {}},
        {"a list", R"([{"a_logo": "x"}])", {}},
        {"a text", R"("湖人 VS 勇士")", {}},
        {"not JSON", "http://img.example/a.png", {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sides = MyReserveViewController::sidesOfStoredMatch(c.stored);
        std::vector<std::string> names;
        for (const auto& s : sides)
            names.push_back(s.team_name);
        EXPECT_EQ(names, c.teams);
    }

    // Through the list: the picture text becomes the sides and is emptied.
    reserve(7, 201, rt::now() + 7200, 2, "NBA 常规赛", "", kBothSides);
    // Text that does not parse as JSON still gives a sports row, just one with no sides.
    reserve(7, 202, rt::now() + 9000, 2, "坏数据", "", "{not json");
    open();
    ASSERT_EQ(page->reserves().size(), 1u);
    const auto& bills = page->reserves()[0].bills;
    ASSERT_EQ(bills.size(), 2u);
    ASSERT_EQ(bills[0].pg_extend.size(), 2u);
    EXPECT_EQ(bills[0].pg_extend[0].team_logo, "http://img.example/a.png");
    EXPECT_EQ(bills[0].pg_extend[1].team_name, "勇士");
    // Once the picture text is parsed into sides, it is cleared, so it is not also used as a
    // picture URL.
    EXPECT_EQ(bills[0].pg_picurl, "");
    EXPECT_TRUE(bills[1].pg_extend.empty());
    auto cell = std::dynamic_pointer_cast<ReserveSportsCell>(page->tableView()->cellForRowAtIndexPath({0, 1}));
    ASSERT_NE(cell, nullptr);
    // The sports cell for the row without sides still shows "VS", with both team names empty.
    EXPECT_EQ(cell->vsLabel()->text(), "VS");
    EXPECT_EQ(cell->sportsAnameLabel()->text(), "");
    EXPECT_EQ(cell->sportsBnameLabel()->text(), "");
}

TEST_F(ReservationsListTest, AReusedMatchCellNeverKeepsATeamTheNewRowLacks) {
    ReserveSportsCell cell;
    BillModel two;
    two.pg_addtype = 2;
    two.pg_name = "NBA 常规赛";
    two.pg_playtime = shanghai(2023, 11, 15, 20);
    two.pg_extend = MyReserveViewController::sidesOfStoredMatch(kBothSides);
    cell.setBillData(two);
    // A sports cell's title is the start as MM.dd HH:mm followed by the programme name.
    EXPECT_EQ(cell.titleLable()->text(), "11.15 20:00 NBA 常规赛");
    EXPECT_EQ(cell.sportsAnameLabel()->text(), "湖人");
    EXPECT_EQ(cell.sportsBnameLabel()->text(), "勇士");
    // A side with a logo URL gets a placeholder image at once, before the logo has loaded.
    EXPECT_NE(cell.sportsBImage()->image(), nullptr) << "the placeholder while the logo loads";

    BillModel one = two;
    one.pg_extend.resize(1);
    one.pg_extend[0].team_name = "火箭";
    cell.setBillData(one);
    EXPECT_EQ(cell.sportsAnameLabel()->text(), "火箭");
    EXPECT_EQ(cell.sportsBnameLabel()->text(), "");
    // A side missing from the new data has its name cleared and its image removed. Neither keeps
    // what the previous data set.
    EXPECT_EQ(cell.sportsBImage()->image(), nullptr);

    BillModel none = two;
    none.pg_extend.clear();
    cell.setBillData(none);
    EXPECT_EQ(cell.sportsAnameLabel()->text(), "");
    EXPECT_EQ(cell.sportsAImage()->image(), nullptr);
    // No logo load is left in flight after the sides are cleared, so no earlier request can set an
    // image later.
    EXPECT_EQ(ui::WebImage::pendingCount(), 0u) << "no late logo lands on the emptied sides";
}

TEST_F(ReservationsListTest, EachKindOfRowShowsItsOwnLinesAndOpensItsDetailPage) {
    const double start = shanghai(2023, 11, 15, 20);
    reserve(5, 101, start, 1, "新闻联播", "每日新闻", "http://img.example/p.png", "CCTV-1 综合", 2);
    reserve(7, 201, start + 600, 2, "NBA 常规赛", "", kBothSides, "CCTV-5 体育", 2);
    // Add type 3 with pre type 1 is the guide entry. It starts 1200 seconds after the first row,
    // at 20:20.
    reserve(9, 301, start + 1200, 3, "今日说法", "", "", "CCTV-12 社会与法", 1);
    open();
    ASSERT_EQ(page->reserves().size(), 1u);
    auto table = page->tableView();

    auto bill = std::dynamic_pointer_cast<ReserveBillCell>(table->cellForRowAtIndexPath({0, 0}));
    ASSERT_NE(bill, nullptr);
    EXPECT_EQ(bill->reuseIdentifier(), "BillCell");
    EXPECT_EQ(bill->titleLable()->text(), "11.15 20:00 新闻联播");
    EXPECT_EQ(bill->nameLabel()->text(), "每日新闻");
    // Each add type has its own reuse identifier: 1 is BillCell, 2 is GameCell, 3 is EPGCell.
    EXPECT_EQ(bill->selectionStyle(), ui::TableViewCellSelectionStyle::None);

    auto game = std::dynamic_pointer_cast<ReserveSportsCell>(table->cellForRowAtIndexPath({0, 1}));
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->reuseIdentifier(), "GameCell");
    EXPECT_EQ(game->sportsAnameLabel()->text(), "湖人");
    EXPECT_EQ(game->sportsBnameLabel()->text(), "勇士");

    auto epg = std::dynamic_pointer_cast<ReserveEPGCell>(table->cellForRowAtIndexPath({0, 2}));
    ASSERT_NE(epg, nullptr);
    EXPECT_EQ(epg->reuseIdentifier(), "EPGCell");
    // The guide cell titles itself with the channel's name after the time. Its name label shows
    // the programme name, where a programme row shows the subtitle.
    EXPECT_EQ(epg->titleLable()->text(), "11.15 20:20 CCTV-12 社会与法");
    EXPECT_EQ(epg->nameLabel()->text(), "今日说法");
    renderToFile(*window, "my_reservations");

    // The guide entry opens its detail page as a guide entry; the programme as a programme.
    server.setReply("get_programe_predate", {{"code", 1}, {"msg", "无"}});
    touch().tap(epg);
    pass(ui::ViewController::kTransitionDuration);
    auto detail = std::dynamic_pointer_cast<ReserveDetailViewController>(top());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->channel_id(), 9);
    EXPECT_EQ(detail->pg_id(), 301);
    EXPECT_EQ(detail->preType(), 1);
    nav->popViewController(false);
    settle();
    touch().tap(table->cellForRowAtIndexPath({0, 0}));
    pass(ui::ViewController::kTransitionDuration);
    detail = std::dynamic_pointer_cast<ReserveDetailViewController>(top());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->channel_id(), 5);
    EXPECT_EQ(detail->pg_id(), 101);
    EXPECT_EQ(detail->preType(), 2);
}

TEST_F(ReservationsListTest, CancellingOnTheDetailPageReloadsAndEmptiesDaysAndTheList) {
    const double today = shanghai(2023, 11, 15, 20);
    const double tomorrow = shanghai(2023, 11, 16, 20);
    reserve(5, 101, today, 1, "新闻联播", "每日新闻");
    reserve(5, 102, tomorrow, 1, "天气预报", "明天的天气");
    server.setReply("post_user_predate", {{"code", 0}, {"msg", "ok"}});
    open();
    ASSERT_EQ(titles(), (std::vector<std::string>{"周四 11.16", "今天 11.15"}));

    // Cancels one row through its detail page. The detail reply is set to that programme so the
    // page opens showing it as reserved. The tap on the reserve button sends the cancel. The page
    // is then popped without animation.
    auto cancel = [&](const ui::IndexPath& row, double start, int64_t pgId) {
        server.setReply("get_programe_predate", {{"code", 0},
                                                 {"data",
                                                  {{"pg_id", pgId},
                                                   {"pg_name", "节目"},
                                                   {"pg_addtype", 1},
                                                   {"pg_playtime", start},
                                                   {"pg_endtime", start + 1800},
                                                   {"count", 3}}}});
        touch().tap(page->tableView()->cellForRowAtIndexPath(row));
        pass(ui::ViewController::kTransitionDuration);
        auto detail = std::dynamic_pointer_cast<ReserveDetailViewController>(top());
        ASSERT_NE(detail, nullptr);
        ASSERT_TRUE(detail->reserveBtn()->isSelected()) << "shown as reserved";
        touch().tap(detail->reserveBtn());
        settle();
        ASSERT_FALSE(detail->reserveBtn()->isSelected()) << "cancelled";
        nav->popViewController(false);
        settle();
    };

    // Today's row is in section 1, because sections run latest day first.
    cancel({1, 0}, today, 101);
    EXPECT_EQ(titles(), std::vector<std::string>{"周四 11.16"}) << "the day's last row took its section";
    EXPECT_EQ(page->tableView()->numberOfSections(), 1);
    EXPECT_FALSE(showsEmptyState());

    cancel({0, 0}, tomorrow, 102);
    EXPECT_TRUE(page->reserves().empty());
    EXPECT_EQ(page->tableView()->numberOfSections(), 0);
    EXPECT_TRUE(showsEmptyState());
    EXPECT_TRUE(page->lineView()->isHidden());
}

// Back on the list before the cancel's answer: the list hears of the cancel once the row is gone.
TEST_F(ReservationsListTest, ACancelAnsweredAfterGoingBackStillLeavesTheList) {
    auto detail = openTheNewsFromTheList();
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(detail->reserveBtn()->isSelected());
    cancelHeldAndGoBack(std::move(detail));
    // The list keeps the row while the cancel answer is held.
    ASSERT_EQ(page->reserves().size(), 1u) << "still reserved until the server answers";

    server.release("post_user_predate");
    settle();
    EXPECT_TRUE(page->reserves().empty());
    EXPECT_EQ(page->tableView()->numberOfSections(), 0);
    EXPECT_TRUE(showsEmptyState());
}

// A second page for the same programme over the one the list opened (as a reminder opens it): cancelled there,
// answered after going back to the lower page. The list drops the entry as the cancel lands, before the lower
// page is left.
TEST_F(ReservationsListTest, ACancelOnAPageAboveTheListsOwnLeavesTheList) {
    auto lower = openTheNewsFromTheList();
    ASSERT_NE(lower, nullptr);
    auto upper = ReserveDetailViewController::create(5, 101, 2);
    nav->pushViewController(upper, false);
    settle();
    ASSERT_TRUE(upper->reserveBtn()->isSelected());
    cancelHeldAndGoBack(std::move(upper));
    // Popping the upper page leaves the lower detail page, which the list opened, on top.
    ASSERT_EQ(top().get(), lower.get());
    ASSERT_EQ(page->reserves().size(), 1u);

    server.release("post_user_predate");
    settle();
    // The lower page for the same programme also shows the cancel once the answer lands.
    EXPECT_FALSE(lower->reserveBtn()->isSelected());
    EXPECT_TRUE(page->reserves().empty());
    EXPECT_TRUE(showsEmptyState());
}

// The list stands empty, then gains a reservation while it is open: its row shows without "暂无数据~" over it, and
// a tap on the row opens the row's detail page.
TEST_F(ReservationsListTest, AnEmptiedListThatGainsAReservationShowsItsRowAndOpensIt) {
    struct Case {
        const char* name;
        // Cancelled, then reserved again on the detail page the list's own row opened.
        bool fromTheListsRow;
    };
    const double today = shanghai(2023, 11, 15, 20);
    for (const Case& c : {Case{"cancelled and reserved again on its detail page", true},
                          Case{"reserved on a page over the empty list", false}}) {
        server.setReply("get_programe_predate", {{"code", 0},
                                                 {"data",
                                                  {{"pg_id", 101},
                                                   {"pg_name", "新闻联播"},
                                                   {"pg_addtype", 1},
                                                   {"pg_playtime", today},
                                                   {"pg_endtime", today + 1800},
                                                   {"pg_subtitle", "每日新闻"},
                                                   {"count", 3}}}});
        server.setReply("post_user_predate", {{"code", 0}, {"msg", "ok"}});
        std::shared_ptr<ReserveDetailViewController> detail;
        // In the first case the list starts with a reserved row that is cancelled on its own
        // detail page. In the second the list opens empty and a fresh detail page is pushed over
        // it.
        if (c.fromTheListsRow) {
            reserve(5, 101, today, 1, "新闻联播", "每日新闻");
            open();
            touch().tap(page->tableView()->cellForRowAtIndexPath({0, 0}));
            pass(ui::ViewController::kTransitionDuration);
            detail = std::dynamic_pointer_cast<ReserveDetailViewController>(top());
            ASSERT_NE(detail, nullptr) << c.name;
            ASSERT_TRUE(detail->reserveBtn()->isSelected()) << c.name;
            touch().tap(detail->reserveBtn());
            settle();
            ASSERT_FALSE(detail->reserveBtn()->isSelected()) << c.name;
        } else {
            open();
            detail = ReserveDetailViewController::create(5, 101, 2);
            nav->pushViewController(detail, false);
            settle();
            ASSERT_FALSE(detail->reserveBtn()->isSelected()) << c.name;
        }
        ASSERT_TRUE(page->reserves().empty()) << c.name;
        ASSERT_TRUE(showsEmptyState()) << c.name << ": the list under the page stands empty";

        touch().tap(detail->reserveBtn());
        settle();
        ASSERT_TRUE(detail->reserveBtn()->isSelected()) << c.name;
        // The back button pops the detail page with its transition. The list must then show the
        // reservation made above it.
        touch().tap(detail->backButton());
        pass(ui::ViewController::kTransitionDuration);
        ASSERT_EQ(top(), page) << c.name;
        ASSERT_EQ(page->reserves().size(), 1u) << c.name;
        EXPECT_TRUE(page->dataStatusView()->isHidden()) << c.name << ": nothing lies over the row";
        EXPECT_FALSE(page->lineView()->isHidden()) << c.name;
        if (c.fromTheListsRow)
            renderToFile(*window, "my_reservations_emptied_then_reserved_again");

        touch().tap(page->tableView()->cellForRowAtIndexPath({0, 0}));
        pass(ui::ViewController::kTransitionDuration);
        auto opened = std::dynamic_pointer_cast<ReserveDetailViewController>(top());
        ASSERT_NE(opened, nullptr) << c.name << ": the row takes the tap";
        EXPECT_TRUE(opened->reserveBtn()->isSelected()) << c.name;
        // The row's tap opens a detail page that asks for programme 101.
        EXPECT_EQ(server.lastRequest("get_programe_predate")->params["mix_id"], 101) << c.name;

        // The next case starts from an empty table.
        ASSERT_TRUE(DBHelper::sharedDBManage().bookDeleteWithId(DBHelper::textOfChannelId(5),
                                                                DBHelper::textOfStartTime(today)));
        page.reset();
        detail.reset();
        opened.reset();
        // Lets go of this case's controllers and the window's root, so the next case's open()
        // starts on a fresh screen.
        nav.reset();
        window->setRootViewController(nullptr);
        settle();
    }
}

TEST_F(ReservationsListTest, AnEmptyTableShowsTheEmptyStateAndNoTimeline) {
    open();
    EXPECT_TRUE(page->reserves().empty());
    EXPECT_TRUE(showsEmptyState());
    EXPECT_TRUE(page->lineView()->isHidden());
    // An empty table is not an error, so no notice is shown over the page.
    EXPECT_EQ(noticeOn(*page->view()), std::nullopt);
    renderToFile(*window, "my_reservations_empty");

    // The retry of the status view reads again.
    reserve(5, 101, rt::now() + 600, 1, "新闻联播");
    // The status view's retry block reads the table again and picks up the row stored after the
    // page opened.
    page->dataStatusView()->retryBlcok();
    settle();
    EXPECT_EQ(page->reserves().size(), 1u);
    EXPECT_TRUE(page->dataStatusView()->isHidden());
}

} // namespace
