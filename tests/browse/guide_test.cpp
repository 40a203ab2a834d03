/*
 * Drives the live programme guide screen against a scripted server and a settable clock, and
 * checks both the requests it sends and what it shows. Each test sets canned replies for
 * "channel_list" and "epg_list", opens the guide, and then works it the way a user would: taps on
 * the two-segment bar, taps inside the channel and day pickers, pulls on the header, footer and
 * status views, and lets fixture time pass. The GuideTest helpers hide the tap geometry and the
 * animation waits. Request parameters (channel_id, date, page) and the visible state are compared
 * after each step.
 */
#include "ListsFixture.h"
#include "ReserveElsewhere.h"

#include "browse/BillView.h"
#include "browse/CategoryItemCell.h"
#include "browse/ChannelAllView.h"
#include "browse/DropDownPicker.h"
#include "browse/EpgTimeView.h"
#include "browse/LiveAllViewController.h"
#include "browse/PlayBillTableViewCell.h"
#include "browse/QuinSegmentedControl.h"
#include "core/ui/OrvHeaderRefresh.h"
#include "core/ui/PelDataStatusView.h"
#include "mine/ReserveDetailViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshAutoFooter.h"
#include "platform/ui/TouchSimulator.h"
#include "player/PlayViewController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// 2024-12-29 12:00 in Shanghai.
constexpr double kDec29 = 1735444800;

// Builds one channel object in the shape the channel list reply uses; only the id and name vary
// between calls.
rt::Json channel(int64_t id, const char* name) {
    return {{"channel_id", id}, {"channel_name", name}, {"channel_picurl", "http://img.example/c.png"}};
}

// Two categories: section 0 holds channels 1, 2 and 5 at items 0, 1 and 2, and section 1 holds
// channel 20. So pickChannel(0, 2) means channel 5 and pickChannel(0, 1) means channel 2.
rt::Json channelListReply() {
    return {{"code", 0},
            {"data",
             {{{"cat_id", 1},
               {"cat_name", "央视"},
               {"channel_list", {channel(1, "CCTV-1 综合"), channel(2, "CCTV-2 财经"), channel(5, "CCTV-5 体育")}}},
              {{"cat_id", 2}, {"cat_name", "卫视"}, {"channel_list", {channel(20, "湖南卫视")}}}}}};
}

// The start and end are clock seconds. channel_name is fixed at "CCTV" whatever the id, so tests
// tell entries apart by channel_id and epg_name.
rt::Json entry(int64_t channelId, int64_t id, const std::string& name, double start, double end) {
    return {{"channel_id", channelId}, {"channel_name", "CCTV"}, {"epg_id", id},
            {"epg_name", name},        {"epg_playtime", start},  {"epg_endtime", end}};
}

// total_count is the figure the footer tests vary; passing the entries by value lets callers hand
// over a temporary array.
rt::Json guideReply(rt::Json entries, int64_t total) {
    return {{"code", 0}, {"data", {{"epg_list", std::move(entries)}, {"total_count", total}}}};
}

class GuideTest : public ListsTest {
protected:
    // The clock is set before any reply is built, because threeStates reads clock->now() to place
    // its entries. The default guide reply is channel 1's three states with a total of 3, which
    // fits in one page.
    void SetUp() override {
        ListsTest::SetUp();
        clock->set(kDec29);
        server.setReply("channel_list", channelListReply());
        server.setReply("epg_list", guideReply(threeStates(1), 3));
    }

    // An ended, a live and an upcoming entry of a channel, around the clock's now.
    rt::Json threeStates(int64_t channelId, const std::string& prefix = "节目") {
        // With now as N, the entries run N-7200..N-3600 (ended), N-600..N+1200 (live) and
        // N+3600..N+5400 (upcoming). Their ids are channelId*100+1..3, so for channel 1 they are
        // 101, 102 and 103.
        double now = clock->now();
        return {entry(channelId, channelId * 100 + 1, prefix + "一", now - 7200, now - 3600),
                entry(channelId, channelId * 100 + 2, prefix + "二", now - 600, now + 1200),
                entry(channelId, channelId * 100 + 3, prefix + "三", now + 3600, now + 5400)};
    }

    // Each call creates a fresh controller and replaces the one before. With settleAfter false the
    // test can inspect the screen before the replies land, as the first test does while "epg_list"
    // is held.
    void open(bool settleAfter = true) {
        guide = LiveAllViewController::create();
        show(guide, settleAfter);
    }

    std::shared_ptr<QuinSegmentedControl> bar() const { return guide->segmentedControl(); }
    // Aims at the middle of the left or right half of the screen width, so with a width of 375
    // segment 0 is hit at x=93.75 and segment 1 at x=281.25. The layout pass afterwards makes the
    // bar's new state visible to the checks that follow.
    void tapSegment(int i) {
        double w = ui::Screen::bounds().width();
        tap(bar()->convertPointToWindow({w / 4 + i * w / 2, bar()->height() / 2}));
        window->layoutIfNeeded();
    }
    // std::get throws std::bad_variant_access if a section title is not a std::string, which fails
    // the test instead of comparing the wrong thing.
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (auto& t : bar()->sectionTitles())
            out.push_back(std::get<std::string>(t));
        return out;
    }
    // Reads the status button title of row `row` in section 0. A missing cell or one of another
    // type yields "(no row)", so a comparison fails plainly rather than dereferencing null.
    std::string stateTitle(int row) {
        window->layoutIfNeeded();
        auto cell =
            std::dynamic_pointer_cast<PlayBillTableViewCell>(guide->tableView()->cellForRowAtIndexPath({0, row}));
        return cell ? cell->billView()->statusBtn()->currentTitle() : "(no row)";
    }
    void tapRow(int row) {
        window->layoutIfNeeded();
        tap(guide->tableView()->cellForRowAtIndexPath({0, row}));
        settle();
    }
    // The channel picker is opened first, and the roll-down is waited out so its collection view
    // has cells to tap. The final wait covers the roll-up plus the header's refresh animation that
    // a new choice starts. ASSERT_TRUE here only returns from this helper, so the test goes on
    // after a missing cell.
    void pickChannel(int section, int item) {
        tapSegment(0);
        pass(ChannelAllView::kRollDuration);
        window->layoutIfNeeded();
        auto cell = guide->channelAllView()->collectionView()->cellForItemAtIndexPath({section, item});
        ASSERT_TRUE(cell);
        tap(cell);
        pass(ChannelAllView::kRollDuration + OrvHeaderRefresh::kFastAnimationDuration);
    }
    // Rows are taken to be h points tall, and the tap lands at x=40 in the vertical middle of row
    // `row` (row*h + h/2), in window coordinates.
    void pickDay(int row) {
        tapSegment(1);
        pass(EpgTimeView::kRollDuration);
        double h = ui::Screen::bounds().width() / 7.2727272727272725;
        tap(guide->epgTimeView()->tableView()->convertPointToWindow({40, row * h + h / 2}));
        pass(EpgTimeView::kRollDuration + OrvHeaderRefresh::kFastAnimationDuration);
    }
    // True only when the status view is visible and its label shows exactly `text`; a hidden view
    // with matching text does not count.
    bool statusShows(const char* text) const {
        auto status = guide->dataStatusView();
        return !status->isHidden() && status->stateLabel()->text() == text;
    }

    std::shared_ptr<LiveAllViewController> guide;
};

TEST_F(GuideTest, FirstLoadShowsTheFirstChannelsGuideForTodayUnderOneProgressNotice) {
    // Holding "epg_list" keeps the guide between its two requests, so the progress notice and the
    // bar can be seen before the first page arrives.
    server.hold("epg_list");
    open(false);
    ASSERT_TRUE(loop.runUntil([&] { return server.heldCount() == 1; }, 5.0));
    ASSERT_EQ(server.requestCount("channel_list"), 1u);
    EXPECT_EQ(server.lastRequest("channel_list")->params["cat_id"], "0");
    EXPECT_TRUE(progressShowing(guide->view().get())) << "until the first guide page";
    ASSERT_TRUE(bar());
    EXPECT_EQ(titles(), (std::vector<std::string>{"CCTV-1 综合", "今天"}));
    // -1 means no segment is selected, so both pickers start closed, which the alpha checks
    // confirm.
    EXPECT_EQ(bar()->selectedSegmentIndex(), -1);
    EXPECT_EQ(guide->channelAllView()->alpha(), 0);
    EXPECT_EQ(guide->epgTimeView()->alpha(), 0);

    server.release("epg_list");
    settle();
    EXPECT_FALSE(progressShowing(guide->view().get()));
    rt::Json params = server.lastRequest("epg_list")->params;
    EXPECT_EQ(params["channel_id"], 1);
    EXPECT_EQ(params["page"], 1);
    EXPECT_EQ(params["perPageSize"], 30);
    // The date parameter is the clock's day in the form the later tests compare against
    // LiveAllViewController::dayKey.
    EXPECT_EQ(params["date"], "2024-12-29");
    ASSERT_EQ(guide->channels().size(), 3u);
    EXPECT_EQ(stateTitle(0), "已结束");
    EXPECT_EQ(stateTitle(1), "直播中");
    EXPECT_EQ(stateTitle(2), "预约");
    // Three entries against a total of 3 leave nothing for a load-more to fetch.
    EXPECT_TRUE(guide->footer()->isHidden()) << "3 entries are one page";
    EXPECT_TRUE(guide->dataStatusView()->isHidden());
    for (auto& arrow : bar()->arrowViews())
        EXPECT_EQ(arrow->transform(), ui::Transform::identity());
    renderToFile(*window, "guide_loaded");
}

TEST_F(GuideTest, TheBarOpensOnePickerAtATimeAndASecondTapClosesIt) {
    open();
    // Each step records the tapped segment, the selection expected right after the tap, and the
    // two pickers' alphas both at once and after one roll duration.
    struct Step {
        int tapped;
        int selected;
        double channelAlphaAtOnce;
        double dayAlphaAtOnce;
        double channelAlphaAfter;
        double dayAlphaAfter;
    };
    const std::vector<Step> steps = {
        {0, 0, 1, 0, 1, 0},  // channel picker rolls down
        {0, -1, 1, 0, 0, 0}, // the same segment again: it rolls up
        {0, 0, 1, 0, 1, 0},  //
        {1, 1, 0, 1, 0, 1},  // the other segment: the channel picker goes at once
        {1, -1, 0, 1, 0, 0}, //
    };
    // The count is taken after open() has settled, so only requests caused by the taps below would
    // change it.
    size_t guideRequests = server.requestCount("epg_list");
    // One roll duration of the channel picker is waited out after every tap, whichever picker is
    // moving.
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        tapSegment(s.tapped);
        EXPECT_EQ(bar()->selectedSegmentIndex(), s.selected) << "step " << i;
        EXPECT_EQ(guide->channelAllView()->alpha(), s.channelAlphaAtOnce) << "step " << i;
        EXPECT_EQ(guide->epgTimeView()->alpha(), s.dayAlphaAtOnce) << "step " << i;
        pass(ChannelAllView::kRollDuration);
        EXPECT_EQ(guide->channelAllView()->alpha(), s.channelAlphaAfter) << "step " << i;
        EXPECT_EQ(guide->epgTimeView()->alpha(), s.dayAlphaAfter) << "step " << i;
    }
    EXPECT_EQ(server.requestCount("epg_list"), guideRequests) << "opening and closing loads nothing";

    tapSegment(0);
    // viewDidDisappear is called directly, without navigating away, so any close seen here comes
    // from that method and happens before any time passes.
    guide->viewDidDisappear(false);
    EXPECT_EQ(bar()->selectedSegmentIndex(), -1) << "leaving closes the picker at once";
    EXPECT_EQ(guide->channelAllView()->alpha(), 0);
}

TEST_F(GuideTest, PickingAnotherChannelReloadsItsFirstPageAndTheSameOneOrTheDimmedAreaDoNot) {
    open();
    tapSegment(0);
    pass(ChannelAllView::kRollDuration);
    renderToFile(*window, "guide_channel_picker_open");

    // The reply is swapped before the tap so that the reload caused by picking channel 5 brings
    // back entries whose names show where they came from.
    server.setReply("epg_list", guideReply(threeStates(5, "体育"), 3));
    size_t before = server.requestCount("epg_list");
    window->layoutIfNeeded();
    tap(guide->channelAllView()->collectionView()->cellForItemAtIndexPath({0, 2}));
    pass(ChannelAllView::kRollDuration + OrvHeaderRefresh::kFastAnimationDuration);
    ASSERT_EQ(server.requestCount("epg_list"), before + 1);
    rt::Json params = server.lastRequest("epg_list")->params;
    EXPECT_EQ(params["channel_id"], 5);
    EXPECT_EQ(params["page"], 1);
    EXPECT_EQ(params["date"], "2024-12-29");
    EXPECT_EQ(titles(), (std::vector<std::string>{"CCTV-5 体育", "今天"}));
    EXPECT_EQ(bar()->selectedSegmentIndex(), -1);
    ASSERT_EQ(guide->channels().size(), 3u);
    EXPECT_EQ(guide->channels()[0]->epg_name, "体育一");
    EXPECT_FALSE(guide->header()->isRefreshing());

    // Picking channel 5 again, the one already shown, must send no request and leave the bar
    // unselected.
    pickChannel(0, 2);
    EXPECT_EQ(server.requestCount("epg_list"), before + 1) << "the channel shown: no reload";
    EXPECT_EQ(bar()->selectedSegmentIndex(), -1);

    tapSegment(0);
    pass(ChannelAllView::kRollDuration);
    // A point 20 points in from the picker's left and bottom edges falls in its dimmed area below
    // the list.
    tap(guide->channelAllView()->convertPointToWindow({20, guide->channelAllView()->height() - 20}));
    pass(ChannelAllView::kRollDuration + OrvHeaderRefresh::kFastAnimationDuration);
    EXPECT_EQ(guide->channelAllView()->alpha(), 0);
    EXPECT_EQ(bar()->selectedSegmentIndex(), -1);
    EXPECT_EQ(server.requestCount("epg_list"), before + 1) << "the dimmed area: no reload";
    EXPECT_EQ(titles()[0], "CCTV-5 体育");
}

TEST_F(GuideTest, PickingADayAsksForItsCalendarDateAndTitlesTheSegment) {
    struct Case {
        double now;
        int row;
        const char* date;
        const char* title;
    };
    const std::vector<Case> cases = {
        {kDec29, 1, "2024-12-30", "12月30日"},
        {kDec29, 2, "2024-12-31", "12月31日"},
        {kDec29, 3, "2025-01-01", "01月01日"},
        {kDec29, 0, "2024-12-29", "今天"},
        {kDec29 + 2 * 86400 + 41400, 0, "2024-12-31", "今天"}, // 23:30 on the 31st
        {kDec29 + 2 * 86400 + 41400, 1, "2025-01-01", "01月01日"},
    };
    // open() is called inside the loop, so every case starts from a new controller at its own
    // clock time.
    for (const auto& c : cases) {
        clock->set(c.now);
        open();
        EXPECT_EQ(server.lastRequest("epg_list")->params["date"], LiveAllViewController::dayKey(c.now));
        size_t before = server.requestCount("epg_list");
        // Picking the row that is already chosen would send nothing, so for row 0 the guide first
        // moves to row 2, and the expected request count becomes two.
        if (c.row == 0)
            pickDay(2); // away first, so today is a change again
        pickDay(c.row);
        EXPECT_EQ(server.requestCount("epg_list"), before + (c.row == 0 ? 2 : 1)) << c.date;
        rt::Json params = server.lastRequest("epg_list")->params;
        EXPECT_EQ(params["date"], c.date);
        EXPECT_EQ(params["channel_id"], 1);
        EXPECT_EQ(params["page"], 1);
        EXPECT_EQ(titles()[1], c.title) << c.date;
        EXPECT_EQ(bar()->selectedSegmentIndex(), -1);
    }
    tapSegment(1);
    pass(EpgTimeView::kRollDuration);
    renderToFile(*window, "guide_day_picker_open");
}

TEST_F(GuideTest, AReplyForTheChannelShownBeforeAChangeIsDropped) {
    open();
    // A refresh of channel 1 whose answer is slow...
    server.setReply("epg_list", guideReply(threeStates(1, "旧"), 3));
    // The 1.0 s delay keeps this refresh's reply in flight while the channel change below is made.
    server.setDelay("epg_list", 1.0);
    size_t before = server.requestCount("epg_list");
    guide->header()->beginRefreshing();
    loop.advance(OrvHeaderRefresh::kFastAnimationDuration);
    // Waiting only until the request is counted leaves its slow reply still pending.
    ASSERT_TRUE(loop.runUntil([&] { return server.requestCount("epg_list") == before + 1; }, 5.0));
    // ...overtaken by channel 2's quick one. Nothing here waits for the slow answer.
    server.setReply("epg_list", guideReply(threeStates(2, "新"), 3));
    server.setDelay("epg_list", 0);
    // loop.advance and runUntilIdle are used here instead of settle, which the later comment marks
    // as the step where the slow answer comes in, so the delayed reply stays pending while the
    // picker opens.
    tapSegment(0);
    loop.advance(ChannelAllView::kRollDuration);
    loop.runUntilIdle();
    window->layoutIfNeeded();
    tap(guide->channelAllView()->collectionView()->cellForItemAtIndexPath({0, 1}));
    loop.advance(ChannelAllView::kRollDuration + OrvHeaderRefresh::kFastAnimationDuration);
    ASSERT_TRUE(loop.runUntil([&] { return server.requestCount("epg_list") == before + 2; }, 5.0));
    // The quick reply for channel 2 lands first. Waiting on its contents rather than on time keeps
    // the test independent of the exact delay.
    ASSERT_TRUE(
        loop.runUntil([&] { return guide->channels().size() == 3 && guide->channels()[0]->channel_id == 2; }, 5.0));
    // After the slow channel 1 reply has also arrived, every row must still belong to channel 2
    // and the header must not be left refreshing.
    settle(); // the slow answer is in too
    ASSERT_EQ(server.requestCount("epg_list"), before + 2);
    ASSERT_EQ(guide->channels().size(), 3u);
    for (auto& e : guide->channels())
        EXPECT_EQ(e->channel_id, 2) << e->epg_name;
    EXPECT_FALSE(guide->header()->isRefreshing());
}

TEST_F(GuideTest, FooterFollowsTheTotalAndAFailedPageIsAskedForAgain) {
    struct Case {
        int64_t total;
        bool hiddenAfterFirst;
    };
    // The totals sit around a page of 30 (the perPageSize of the first test): 0 and 30 need no
    // second page, 31 does.
    const std::vector<Case> cases = {{0, true}, {30, true}, {31, false}};
    for (const auto& c : cases) {
        server.setReply("epg_list", guideReply(threeStates(1), c.total));
        open();
        EXPECT_EQ(guide->footer()->isHidden(), c.hiddenAfterFirst) << "total " << c.total;
    }
    // A data object without total_count must leave the footer hidden, just as a total of 0 does.
    server.setReply("epg_list", {{"code", 0}, {"data", {{"epg_list", threeStates(1)}}}});
    open();
    EXPECT_TRUE(guide->footer()->isHidden()) << "no total";

    // A load-more that fails or that the server turns down keeps the footer and gives its page back.
    const std::vector<std::pair<const char*, rt::Json>> failures = {
        {"transport failure", nullptr},
        {"refused", {{"code", 7}, {"msg", "稍后再试"}}},
        {"refused without a code", {{"msg", "稍后再试"}}},
    };
    // Each failure starts from a fresh guide with a total of 31, so the footer is showing, and
    // then breaks the next reply. expectLoadMoreGivenBack is passed page 2 and the 3 entries
    // already shown.
    for (const auto& [name, reply] : failures) {
        server.setReply("epg_list", guideReply(threeStates(1), 31));
        open();
        if (reply.is_null())
            server.setStatus("epg_list", 500);
        else
            server.setReply("epg_list", reply);
        guide->footer()->beginRefreshing();
        pass(0.1);
        expectLoadMoreGivenBack(name, *guide, "epg_list", 2, 3);
        if (std::string(name) == "refused")
            renderToFile(*window, "guide_after_a_refused_load_more");

        // After the failure the next load-more must still ask for page 2, not page 3, and add its
        // 3 rows to the first 3, making 6.
        server.setReply("epg_list", guideReply(threeStates(1, "后"), 31));
        guide->footer()->beginRefreshing();
        pass(0.1);
        EXPECT_EQ(server.lastRequest("epg_list")->params["page"], 2) << name;
        EXPECT_EQ(guide->channels().size(), 6u) << name;
        EXPECT_TRUE(guide->footer()->isHidden()) << name << ": page 2 of 31 entries is the last";
    }
}

// A page at the end fails while the footer offers more: a pull up there, with no scrolling away first, asks for
// that page again, as the footer's words say.
TEST_F(GuideTest, APullAtTheEndAfterAFailedPageAsksForThatPageAgain) {
    // Entries are 600 seconds apart from kDec29 on. thirty fills page 1 exactly and more fills
    // page 2, and against a total of 61 the footer stays offered after both.
    rt::Json thirty = rt::Json::array(), more = rt::Json::array();
    for (int i = 0; i < 30; ++i) {
        thirty.push_back(entry(1, 100 + i, "节目" + std::to_string(i), kDec29 + 600 * i, kDec29 + 600 * (i + 1)));
        more.push_back(entry(1, 200 + i, "后" + std::to_string(i), kDec29 + 600 * (30 + i), kDec29 + 600 * (31 + i)));
    }
    server.setReply("epg_list", guideReply(thirty, 61));
    open();
    ASSERT_EQ(guide->channels().size(), 30u);
    ASSERT_FALSE(guide->footer()->isHidden());

    auto table = guide->tableView();
    const ui::Rect area = table->convertRect(table->bounds(), window.get());
    // Both points sit inside the table's frame in window coordinates. Panning from low up to high
    // drags the content 200 points toward its end.
    const ui::Point low{area.midX(), area.maxY() - 40}, high{area.midX(), area.maxY() - 240};
    ui::TouchSimulator touch(window);
    // Near the end, then a finger brings the list to it: page 2 is asked for, and fails.
    table->setContentOffset({0, table->maxContentOffset().y - 100});
    server.setStatus("epg_list", 500);
    size_t asked = server.requestCount("epg_list");
    touch.pan(low, high);
    settle();
    ASSERT_EQ(server.requestCount("epg_list"), asked + 1);
    expectLoadMoreGivenBack("at the end", *guide, "epg_list", 2, 30);

    // Pulled up where it stands: asked again, still failing, then shown.
    for (bool fails : {true, false}) {
        SCOPED_TRACE(fails ? "failing again" : "answered");
        if (!fails)
            server.setReply("epg_list", guideReply(more, 61));
        asked = server.requestCount("epg_list");
        touch.pan(low, high);
        settle();
        EXPECT_EQ(server.requestCount("epg_list"), asked + 1) << "the pull at the end asked";
        EXPECT_EQ(server.lastRequest("epg_list")->params["page"], 2);
    }
    // 30 rows from page 1 plus 30 from page 2. Index 30 is the first entry of more, named "后0".
    EXPECT_EQ(guide->channels().size(), 60u);
    EXPECT_EQ(guide->channels()[30]->epg_name, "后0");
}

TEST_F(GuideTest, APullWinsOverAnyLoadMoreOnItsWayAndTheNextLoadMoreAsksForPageTwo) {
    // Each race starts from a fresh guide whose first page is "旧" with a total of 91, and runRace
    // gets the pull's "新" reply and the competing load-more's "旧页二" reply.
    for (const FirstPageRace& race : firstPageRaces()) {
        server.setReply("epg_list", guideReply(threeStates(1, "旧"), 91));
        open();
        runRace(race, "epg_list", *guide->header(), *guide->footer(), guideReply(threeStates(1, "新"), 91),
                guideReply(threeStates(1, "旧页二"), 91));
        // Every row must carry the pull's prefix, so nothing from the load-more of the old page
        // survives.
        for (auto& e : guide->channels())
            EXPECT_EQ(e->epg_name.substr(0, 3), "新") << race.name << ": " << e->epg_name;
        expectPageOneThenPageTwo(race, *guide, "epg_list", 3, guideReply(threeStates(1, "新页二"), 91));
        // The last row is the third entry of the "新页二" page: its prefix plus "三".
        EXPECT_EQ(guide->channels().back()->epg_name, "新页二三") << race.name;
    }
}

TEST_F(GuideTest, AFailedFirstPageShowsTheNetworkErrorAndRetryRebuildsTheBar) {
    server.setStatus("epg_list", 500);
    open();
    EXPECT_TRUE(statusShows(PelDataStatusView::kNetworkErrorText));
    EXPECT_FALSE(progressShowing(guide->view().get()));
    // The old bar is kept so the test can check that the retry replaces it rather than reusing it.
    auto oldBar = bar();

    server.setReply("epg_list", guideReply(threeStates(1), 3));
    tap(guide->dataStatusView());
    settle();
    // The first open sent one channel list request and the retry sends a second, because a failed
    // first page rebuilds everything from the channel list.
    EXPECT_EQ(server.requestCount("channel_list"), 2u);
    EXPECT_NE(bar(), oldBar);
    EXPECT_FALSE(oldBar->superview()) << "the old bar left the page";
    EXPECT_EQ(titles()[0], "CCTV-1 综合");
    EXPECT_EQ(guide->channels().size(), 3u);
    EXPECT_TRUE(guide->dataStatusView()->isHidden());

    // A rebuild after another day and channel failed goes back to the first channel and today.
    server.setReply("epg_list", guideReply(rt::Json::array(), 0));
    pickChannel(0, 2);
    pickDay(2);
    EXPECT_TRUE(statusShows(PelDataStatusView::kNoDataText));
    server.setStatus("epg_list", 500);
    // A failing refresh replaces the no-data notice with the network error, whose tap is the
    // rebuild under test.
    guide->header()->beginRefreshing();
    pass(OrvHeaderRefresh::kFastAnimationDuration);
    EXPECT_TRUE(statusShows(PelDataStatusView::kNetworkErrorText));
    server.setReply("epg_list", guideReply(threeStates(1), 3));
    tap(guide->dataStatusView());
    settle();
    // Although the last choice was channel 5 and the third day row, the rebuild goes back to the
    // first channel and today.
    EXPECT_EQ(titles(), (std::vector<std::string>{"CCTV-1 综合", "今天"}));
    rt::Json params = server.lastRequest("epg_list")->params;
    EXPECT_EQ(params["channel_id"], 1);
    EXPECT_EQ(params["date"], "2024-12-29");
}

// Another channel or day whose first page fails keeps nothing of the one before: no row under the new title and
// no footer to extend them. The network error's tap asks for the chosen channel and day again, and the load-more
// goes on from the new first page.
TEST_F(GuideTest, AnotherChannelOrDayWhoseFirstPageFailsKeepsNothingOfTheOldOne) {
    struct Case {
        const char* name;
        bool channel;
        int64_t channelId;
        const char* date;
    };
    // The cases cover a failing new channel (channel 2, today) and a failing new day (channel 1,
    // the third day row), each starting from a shown page with a total of 91, so the footer is up.
    for (const Case& c : {Case{"channel", true, 2, "2024-12-29"}, Case{"day", false, 1, "2024-12-31"}}) {
        server.setReply("epg_list", guideReply(threeStates(1, "一台"), 91));
        open();
        ASSERT_EQ(guide->channels().size(), 3u) << c.name;
        ASSERT_FALSE(guide->footer()->isHidden()) << c.name;

        server.setStatus("epg_list", 500);
        if (c.channel)
            pickChannel(0, 1);
        else
            pickDay(2);
        // An extra settle lets the failed first page finish before the screen is checked.
        settle();
        EXPECT_EQ(titles()[0], c.channel ? "CCTV-2 财经" : "CCTV-1 综合") << c.name;
        EXPECT_TRUE(guide->channels().empty()) << c.name << ": no row of the old " << c.name;
        EXPECT_EQ(guide->tableView()->numberOfRowsInSection(0), 0) << c.name;
        EXPECT_TRUE(guide->footer()->isHidden()) << c.name;
        EXPECT_TRUE(statusShows(PelDataStatusView::kNetworkErrorText)) << c.name;
        EXPECT_FALSE(progressShowing(guide->view().get())) << c.name;
        renderToFile(*window, std::string("guide_another_") + c.name + "_failed");

        size_t channelLists = server.requestCount("channel_list");
        server.setReply("epg_list", guideReply(threeStates(c.channelId, "二台"), 91));
        tap(guide->dataStatusView());
        settle();
        // Tapping the network error after a failed channel or day change must not refetch the
        // channel list; only the guide page is asked for again.
        EXPECT_EQ(server.requestCount("channel_list"), channelLists) << c.name << ": the choice stays";
        rt::Json params = server.lastRequest("epg_list")->params;
        EXPECT_EQ(params["channel_id"], c.channelId) << c.name;
        EXPECT_EQ(params["date"], c.date) << c.name;
        EXPECT_EQ(params["page"], 1) << c.name;
        ASSERT_EQ(guide->channels().size(), 3u) << c.name;
        EXPECT_EQ(guide->channels()[0]->epg_name, "二台一") << c.name;
        EXPECT_TRUE(guide->dataStatusView()->isHidden()) << c.name;

        // The load-more after the recovery must ask for page 2 of the new choice, proving the page
        // count restarted with the new first page.
        server.setReply("epg_list", guideReply(threeStates(c.channelId, "二台页二"), 91));
        guide->footer()->beginRefreshing();
        pass(0.1);
        params = server.lastRequest("epg_list")->params;
        EXPECT_EQ(params["page"], 2) << c.name << ": no page of the new " << c.name << " skipped";
        EXPECT_EQ(params["channel_id"], c.channelId) << c.name;
        EXPECT_EQ(guide->channels().size(), 6u) << c.name;
    }
}

// A day with nothing in it shows "暂无数据~", and a pull over it asks for the same channel and day again.
TEST_F(GuideTest, APullOverNoDataAsksForTheSameDayAgain) {
    server.setReply("epg_list", guideReply(rt::Json::array(), 0));
    open();
    ASSERT_TRUE(statusShows(PelDataStatusView::kNoDataText));
    size_t before = server.requestCount("epg_list");

    server.setReply("epg_list", guideReply(threeStates(1), 3));
    ui::TouchSimulator touch(window);
    auto status = guide->dataStatusView();
    const ui::Rect area = status->convertRect(status->bounds(), window.get());
    // The pan starts 100 points below the top of the status view and drags 310 points down, so the
    // pull passes through the no-data view to the list behind it.
    const ui::Point from{area.midX(), area.y() + 100};
    touch.pan(from, {from.x, from.y + 310});
    settle();
    // The extra wait covers the header's refresh animation before the request is counted.
    pass(OrvHeaderRefresh::kFastAnimationDuration);
    EXPECT_EQ(server.requestCount("epg_list"), before + 1) << "the pull reached the list";
    rt::Json params = server.lastRequest("epg_list")->params;
    EXPECT_EQ(params["channel_id"], 1);
    EXPECT_EQ(params["date"], "2024-12-29");
    EXPECT_EQ(params["page"], 1);
    EXPECT_EQ(guide->channels().size(), 3u);
    EXPECT_TRUE(guide->dataStatusView()->isHidden());
}

TEST_F(GuideTest, AChannelListWithoutChannelsOffersTheRetry) {
    // Four replies give no usable channels: an empty array, no data at all, an object where a list
    // is expected, and a non-zero code. Each must show the network error and build no bar.
    const std::vector<std::pair<const char*, rt::Json>> replies = {
        {"empty list", {{"code", 0}, {"data", rt::Json::array()}}},
        {"no data", {{"code", 0}}},
        {"data not a list", {{"code", 0}, {"data", {{"channel_list", rt::Json::array()}}}}},
        {"refused", {{"code", 3}, {"msg", "维护中"}}},
    };
    for (const auto& [name, reply] : replies) {
        server.setReply("channel_list", reply);
        open();
        EXPECT_TRUE(statusShows(PelDataStatusView::kNetworkErrorText)) << name;
        EXPECT_FALSE(bar()) << name;
        EXPECT_FALSE(progressShowing(guide->view().get())) << name;

        size_t before = server.requestCount("channel_list");
        server.setReply("channel_list", channelListReply());
        tap(guide->dataStatusView());
        settle();
        EXPECT_EQ(server.requestCount("channel_list"), before + 1) << name;
        ASSERT_TRUE(bar()) << name;
        EXPECT_EQ(titles()[0], "CCTV-1 综合") << name;
        EXPECT_EQ(guide->channels().size(), 3u) << name;
        EXPECT_TRUE(guide->dataStatusView()->isHidden()) << name;
    }
}

// One picker rolls up after a tap on its dimmed part while the other segment is tapped before the roll-up ends:
// the late close leaves the bar and the other picker alone, and the pick that follows titles its own segment.
TEST_F(GuideTest, ALateCloseOfOnePickerLeavesTheOtherAndItsTitleAlone) {
    struct Case {
        const char* name;
        int first;  // the picker closed by its dimmed area
        int second; // the segment tapped 0.1 s later
        const char* channelTitle;
        const char* dayTitle;
        int64_t channelId;
        const char* date;
    };
    const std::vector<Case> cases = {
        {"channel, then day", 0, 1, "CCTV-1 综合", "12月31日", 1, "2024-12-31"},
        {"day, then channel", 1, 0, "CCTV-5 体育", "今天", 5, "2024-12-29"},
    };
    for (const auto& c : cases) {
        open();
        // Both pickers are held by their common DropDownPicker type, so the case's indices choose
        // which one closes and which one opens.
        std::shared_ptr<DropDownPicker> pickers[] = {guide->channelAllView(), guide->epgTimeView()};
        tapSegment(c.first);
        pass(ChannelAllView::kRollDuration);
        auto& closing = pickers[c.first];
        // A tap in the dimmed area starts the roll-up, and 0.1 s later, before it ends, the other
        // segment is tapped.
        tap(closing->convertPointToWindow({20, closing->height() - 20}));
        pass(0.1);
        tapSegment(c.second);
        EXPECT_EQ(bar()->selectedSegmentIndex(), c.second) << c.name;
        // By now the first picker's roll-up has finished. Its late end must neither clear the
        // bar's selection nor hide the picker that was just opened.
        pass(ChannelAllView::kRollDuration);
        EXPECT_EQ(bar()->selectedSegmentIndex(), c.second) << c.name << ": the late close leaves the bar";
        EXPECT_EQ(pickers[c.second]->alpha(), 1) << c.name;
        EXPECT_EQ(closing->alpha(), 0) << c.name;

        size_t before = server.requestCount("epg_list");
        // The pick is made inside the picker that is already open, without tapSegment, because
        // that would close it again.
        if (c.second == 1) {
            double h = ui::Screen::bounds().width() / 7.2727272727272725;
            tap(guide->epgTimeView()->tableView()->convertPointToWindow({40, 2 * h + h / 2}));
        } else {
            window->layoutIfNeeded();
            tap(guide->channelAllView()->collectionView()->cellForItemAtIndexPath({0, 2}));
        }
        pass(ChannelAllView::kRollDuration + OrvHeaderRefresh::kFastAnimationDuration);
        ASSERT_EQ(server.requestCount("epg_list"), before + 1) << c.name;
        rt::Json params = server.lastRequest("epg_list")->params;
        EXPECT_EQ(params["channel_id"], c.channelId) << c.name;
        EXPECT_EQ(params["date"], c.date) << c.name;
        EXPECT_EQ(titles(), (std::vector<std::string>{c.channelTitle, c.dayTitle})) << c.name;
        EXPECT_EQ(bar()->selectedSegmentIndex(), -1) << c.name;
    }
}

// The same segment tapped again while its picker rolls up opens it again: the bar and the picker agree.
TEST_F(GuideTest, TappingTheSegmentAgainDuringTheRollUpOpensThePickerAgain) {
    open();
    for (int segment : {0, 1}) {
        std::shared_ptr<DropDownPicker> picker = segment == 0 ? std::shared_ptr<DropDownPicker>(guide->channelAllView())
                                                              : std::shared_ptr<DropDownPicker>(guide->epgTimeView());
        tapSegment(segment);
        pass(ChannelAllView::kRollDuration);
        // The second tap starts the roll-up, and the bar clears its selection at once.
        tapSegment(segment);
        EXPECT_EQ(bar()->selectedSegmentIndex(), -1) << segment;
        pass(0.1);
        // The third tap comes 0.1 s into the roll-up and must reopen the picker fully, not leave
        // it half closed.
        tapSegment(segment);
        pass(ChannelAllView::kRollDuration);
        EXPECT_EQ(bar()->selectedSegmentIndex(), segment) << segment;
        EXPECT_EQ(picker->alpha(), 1) << segment;
        ASSERT_EQ(picker->subviews().size(), 2u);
        // subviews()[1] is taken as the rolled list: its height equal to listHeight means fully
        // down.
        EXPECT_NEAR(picker->subviews()[1]->frame().height(), picker->listHeight(), 1e-6) << segment << ": rolled down";
        tapSegment(segment);
        pass(ChannelAllView::kRollDuration);
        EXPECT_EQ(picker->alpha(), 0) << segment << ": one tap closes it";
        EXPECT_EQ(bar()->selectedSegmentIndex(), -1) << segment;
    }
}

// An entry reserved and then cancelled on a detail page the guide did not open: its row shows each change at once.
TEST_F(GuideTest, ARowFollowsAReservationChangedElsewhere) {
    open();
    const double start = guide->channels()[2]->epg_playtime;
    // Wraps the fixture's pass so the helper can advance time without holding the test object.
    auto pass = [&](double seconds) { this->pass(seconds); };
    ASSERT_EQ(stateTitle(2), "预约");
    // 103 is the upcoming entry of channel 1 (1*100+3) and start its play time. The helper's
    // result must alternate, reserving on the first round and cancelling on the second.
    for (bool reserve : {true, false}) {
        ASSERT_EQ(changeReservationElsewhere(server, window, *guide->navigationController(), pass, 1, 103, start),
                  reserve);
        // channel_state 3 goes with the reserved title and 2 with the plain reserve title, as the
        // row checks show.
        EXPECT_EQ(guide->channels()[2]->channel_state, reserve ? 3 : 2);
        EXPECT_EQ(stateTitle(2), reserve ? "已预约" : "预约");
        if (reserve)
            renderToFile(*window, "guide_row_reserved_elsewhere");
    }
}

TEST_F(GuideTest, ATapActsOnTheStateAtTheMomentOfTheTap) {
    open();
    tapRow(1);
    // Row 1 is the live entry, so the tap presents the player from nav, which fetches
    // "channel_detail" for channel 1.
    auto play = std::dynamic_pointer_cast<PlayViewController>(nav->presentedViewController());
    ASSERT_TRUE(play) << "a live entry plays";
    EXPECT_EQ(server.lastRequest("channel_detail")->params["channel_id"], 1);
    nav->dismissViewController(false);
    settle();

    tapRow(2);
    auto navigation = guide->navigationController();
    // Row 2 is the upcoming entry, so the tap pushes its detail page onto the guide's navigation
    // controller.
    auto detail = std::dynamic_pointer_cast<ReserveDetailViewController>(navigation->topViewController());
    ASSERT_TRUE(detail) << "an upcoming entry opens its detail page";
    ASSERT_TRUE(detail->didBlock);
    // The entry is held before the detail page is popped, so the callback fired afterward can be
    // checked against that same object.
    auto tapped = guide->channels()[2];
    navigation->popViewController(false);
    settle();
    // didBlock is invoked after the detail page has gone, and the guide still updates the tapped
    // entry and its row.
    detail->didBlock(true);
    EXPECT_EQ(tapped->channel_state, 3);
    EXPECT_EQ(stateTitle(2), "已预约");

    // The live entry has ended by the time of the next tap.
    clock->set(kDec29 + 1300);
    // The live entry ended at kDec29+1200, so at kDec29+1300 it has been over for 100 seconds. The
    // tap therefore shows the ended notice and opens no player.
    tapRow(1);
    EXPECT_EQ(stateTitle(1), "已结束");
    EXPECT_EQ(notices(guide->view().get()), std::vector<std::string>{"已结束"});
    EXPECT_FALSE(nav->presentedViewController());
    // Only the row's display changes; the stored channel_state stays at 1, the value the entry was
    // loaded with.
    EXPECT_EQ(guide->channels()[1]->channel_state, 1) << "the entry keeps the state it was loaded with";
}

} // namespace
