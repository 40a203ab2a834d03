// The pure rules of the browsing screens: the channel chips and the home page's sections read from reply shapes.
#include "browse/ChannelChipLayout.h"
#include "browse/HomeData.h"
#include "browse/HomeLayout.h"
#include "core/util/Utils.h"
#include "support/AppTestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// chipCount caps at 12. The height is 56 for one row of four chips and grows by 43 per extra row:
// 99 for 5–8 chips and 142 for 9–12.
TEST(ChannelChipLayoutTest, RowsAndHeightFollowTheCategoryCount) {
    struct Case {
        size_t categories;
        size_t chips;
        double height;
    };
    const std::vector<Case> cases = {
        {1, 1, 56}, {4, 4, 56}, {5, 5, 99}, {8, 8, 99}, {9, 9, 142}, {12, 12, 142}, {13, 12, 142}, {40, 12, 142},
    };
    for (const auto& c : cases) {
        size_t chips = ChannelChipLayout::chipCount(c.categories);
        EXPECT_EQ(chips, c.chips) << c.categories << " categories";
        EXPECT_DOUBLE_EQ(ChannelChipLayout::areaHeight(chips), c.height) << c.categories << " categories";
    }
    ui::Size chip = ChannelChipLayout::chipSize(375);
    // Four chips share the width after 29 points of insets and gaps: (375 − 29)/4 = 86.5.
    EXPECT_DOUBLE_EQ(chip.width, (375 - 29) / 4.0);
    EXPECT_DOUBLE_EQ(chip.height, 40);
}

// Reply shapes against what the home page shows. The programmes lie in the past, so no database is read for
// a reservation and every state is "ended".
class HomeDataTest : public AppTestEnvironment {};

// A recommend item whose times, 1000 to 2000, lie long before the test clock, so it reads as
// ended.
rt::Json live(int id) {
    return {{"channel_id", id},
            {"channel_name", "频道" + std::to_string(id)},
            {"pr_name", "节目"},
            {"pr_playtime", 1000},
            {"pr_endtime", 2000}};
}

// A programme row with pg_id ten times the channel id; an addtype of 2 makes it a match.
rt::Json bill(int id, int addtype = 1) {
    return {{"channel_id", id},    {"pg_id", id * 10},   {"pg_name", "节目"},
            {"pg_playtime", 1000}, {"pg_endtime", 2000}, {"pg_addtype", addtype}};
}

// Items numbered 1 to n, in that order, so the tests can check that order is kept.
rt::Json list(int n, rt::Json (*make)(int)) {
    rt::Json out = rt::Json::array();
    for (int i = 1; i <= n; ++i)
        out.push_back(make(i));
    return out;
}

// A one-argument wrapper, since list() takes a plain function pointer and bill's default argument
// does not make it fit.
rt::Json billOf(int id) {
    return bill(id);
}

// Wraps data in an accepted reply with code 0.
rt::Json reply(rt::Json data) {
    return {{"code", 0}, {"msg", ""}, {"data", std::move(data)}};
}

TEST_F(HomeDataTest, ReplyShapesGiveTheSectionsShown) {
    const rt::Json full = {
        {"slide", {{{"slide_title", "横幅"}, {"slide_type", 4}}}},
        {"category", {{{"pc_id", 5}, {"pc_name", "体育"}, {"pc_type", 0}}}},
        {"recommend", {{"top", live(9)}, {"list", list(5, live)}}},
        {"predate_list", {{"programe_list", list(3, billOf)}}},
        {"programe_list", {{"programe_list", list(3, billOf)}}},
    };
    struct Case {
        std::string name;
        rt::Json reply;
        int sections;
        std::vector<int> items; // per section
        bool empty;
    };
    auto without = [&](const char* key) {
        rt::Json d = full;
        d.erase(key);
        return d;
    };
    rt::Json noProgrammes = without("predate_list");
    noProgrammes.erase("programe_list");
    rt::Json topNotObject = full;
    topNotObject["recommend"]["top"] = rt::Json::array({live(1)});
    rt::Json recommendList = full;
    recommendList["recommend"] = rt::Json::array({live(1)});
    rt::Json sixEvenLive = full;
    sixEvenLive["recommend"]["list"] = list(6, live);
    rt::Json onlyRows = {{"programe_list", {{"programe_list", list(1, billOf)}}}};
    rt::Json onlyReserve = {{"predate_list", {{"programe_list", list(2, billOf)}}}};
    rt::Json oneReserve = {{"predate_list", {{"programe_list", list(1, billOf)}}}};
    rt::Json badElements = {{"recommend", {{"list", {live(1), "text", 3, live(2), nullptr}}}}};
    rt::Json listsOfWrongKind = {{"slide", {{"x", 1}}}, {"category", "体育"}, {"recommend", {{"list", 3}}}};

    // Sections are banner, shortcuts, live, reserve, rows and more. Live counts a top item plus an
    // even number of list items, so 1 + 4 of 5 gives 5. Reserve is trimmed to even, 3 giving 2,
    // rows are not trimmed, and the sixth section appears only when reserve or rows hold items.
    const std::vector<Case> cases = {
        {"full reply: 5 live become 4, 3 to reserve become 2, rows untrimmed",
         reply(full),
         6,
         {1, 1, 5, 2, 3, 1},
         false},
        {"six live items all stay", reply(sixEvenLive), 6, {1, 1, 7, 2, 3, 1}, false},
        {"a top that is not an object drops the big cell", reply(topNotObject), 6, {1, 1, 4, 2, 3, 1}, false},
        {"a recommend that is a list counts as absent", reply(recommendList), 6, {1, 1, 0, 2, 3, 1}, false},
        {"no programmes: five sections", reply(noProgrammes), 5, {1, 1, 5, 0, 0}, false},
        {"rows alone bring the sixth section", reply(onlyRows), 6, {0, 0, 0, 0, 1, 1}, false},
        {"two to reserve alone bring it too", reply(onlyReserve), 6, {0, 0, 0, 2, 0, 1}, false},
        {"one to reserve is trimmed away, and the sixth goes with it", reply(oneReserve), 5, {0, 0, 0, 0, 0}, true},
        {"elements that are not objects are skipped before trimming", reply(badElements), 5, {0, 0, 2, 0, 0}, false},
        {"lists of the wrong kind count as missing", reply(listsOfWrongKind), 5, {0, 0, 0, 0, 0}, true},
        {"data that is a list empties the page", reply(rt::Json::array({full})), 5, {0, 0, 0, 0, 0}, true},
        {"data missing empties the page", rt::Json{{"code", 0}}, 5, {0, 0, 0, 0, 0}, true},
        {"a reply that is not an object", rt::Json("index"), 5, {0, 0, 0, 0, 0}, true},
    };
    // Each reply goes through parse, then content, then the layout functions that count sections
    // and items.
    for (const auto& c : cases) {
        HomeData data = HomeData::parse(c.reply);
        HomeContent content = data.content();
        ASSERT_EQ(HomeLayout::numberOfSections(content), c.sections) << c.name;
        for (int s = 0; s < c.sections; ++s)
            EXPECT_EQ(HomeLayout::numberOfItems(content, s), c.items[size_t(s)]) << c.name << ", section " << s;
        EXPECT_EQ(HomeLayout::holdsNoItem(content), c.empty) << c.name;
    }
}

TEST_F(HomeDataTest, ItemsKeepReplyOrderAndGetTheirState) {
    rt::Json data = {{"recommend", {{"top", live(9)}, {"list", list(3, live)}}},
                     {"programe_list", {{"programe_list", {bill(1, 2), bill(2)}}}}};
    data["programe_list"]["programe_list"][0]["pg_extend"] = {{{"team_name", "甲"}}, {{"team_name", "乙"}}};
    HomeData parsed = HomeData::parse(reply(data));
    ASSERT_TRUE(parsed.playBillModel);
    EXPECT_EQ(parsed.playBillModel->channel_id, 9);
    // Three live items are trimmed to an even two by dropping the last, and the survivors keep
    // reply order.
    ASSERT_EQ(parsed.channelArray.size(), 2u); // the third, odd one is dropped from the end
    EXPECT_EQ(parsed.channelArray[0]->channel_id, 1);
    EXPECT_EQ(parsed.channelArray[1]->channel_id, 2);
    // Ended, since every time in these replies lies in the past.
    EXPECT_EQ(parsed.channelArray[0]->channel_state, BillStateEnded);
    ASSERT_EQ(parsed.billArray.size(), 2u);
    EXPECT_EQ(parsed.billArray[0]->pg_extend.size(), 2u);
    EXPECT_EQ(parsed.billArray[0]->pg_extend[1].team_name, "乙");

    // A programme on air now is live.
    rt::Json now = live(4);
    // A programme that began a minute before kStartTime and ends a minute after reads as live. Two
    // copies are given so the even trim keeps both.
    now["pr_playtime"] = kStartTime - 60;
    now["pr_endtime"] = kStartTime + 60;
    HomeData onAir = HomeData::parse(reply({{"recommend", {{"list", {now, now}}}}}));
    ASSERT_EQ(onAir.channelArray.size(), 2u);
    EXPECT_EQ(onAir.channelArray[0]->channel_state, BillStateLive);
}

TEST(HomeLayoutTest, SizesInsetsAndHeaders) {
    // Widths are scaled by width/320, so at 320 the expected sizes below are the unscaled ones.
    const double w = 320; // u = 1
    HomeContent withTop{true, 4, true, 2, 2, 1};
    struct Case {
        int section;
        int row;
        ui::Size size;
    };
    // The banner keeps a 2.2535211 width-to-height ratio, about 142 points tall. Live's first row
    // is 320 − 6 − 6 = 308 wide, and other tiles take half of 308 after a 5-point gap, (308 − 5)/2
    // = 151.5.
    const std::vector<Case> cases = {
        {HomeLayout::Banner, 0, {320, 320 / 2.2535211}},
        {HomeLayout::Sort, 0, {75, 80}},
        {HomeLayout::Live, 0, {308, 210}},
        {HomeLayout::Live, 1, {151.5, 131}},
        {HomeLayout::Reserve, 0, {151.5, 131}},
        {HomeLayout::Programme, 0, {320, 58}},
        {HomeLayout::More, 0, {320, 48}},
    };
    for (const auto& c : cases) {
        ui::Size s = HomeLayout::itemSize(withTop, c.section, c.row, w);
        EXPECT_NEAR(s.width, c.size.width, 1e-6) << "section " << c.section << " row " << c.row;
        EXPECT_NEAR(s.height, c.size.height, 1e-6) << "section " << c.section << " row " << c.row;
    }
    // Without a top, Live's first row drops from 210 to the 131 of the other tiles.
    HomeContent noTop = withTop;
    noTop.hasTop = false;
    EXPECT_NEAR(HomeLayout::itemSize(noTop, HomeLayout::Live, 0, w).height, 131, 1e-6);

    EXPECT_EQ(HomeLayout::inset(HomeLayout::Sort), (ui::EdgeInsets{0, 10, 0, 10}));
    EXPECT_EQ(HomeLayout::inset(HomeLayout::Live), (ui::EdgeInsets{6, 6, 0, 6}));
    EXPECT_EQ(HomeLayout::inset(HomeLayout::Programme), (ui::EdgeInsets{}));
    EXPECT_DOUBLE_EQ(HomeLayout::interitemSpacing(HomeLayout::Reserve), 5);

    // Headers only over sections that hold items: grey strips over shortcuts and rows, captions over the rest.
    struct Header {
        HomeContent content;
        int section;
        double height;
    };
    const std::vector<Header> headers = {
        {withTop, HomeLayout::Banner, 0},
        {withTop, HomeLayout::Sort, 6},
        {withTop, HomeLayout::Live, 36},
        {withTop, HomeLayout::Reserve, 36},
        {withTop, HomeLayout::Programme, 6},
        {withTop, HomeLayout::More, 0},
        {HomeContent{}, HomeLayout::Sort, 0},
        {HomeContent{}, HomeLayout::Live, 0},
        {HomeContent{false, 0, true, 0, 0, 0}, HomeLayout::Live, 36},
        {HomeContent{}, HomeLayout::Reserve, 0},
        {HomeContent{}, HomeLayout::Programme, 0},
    };
    for (const auto& h : headers)
        EXPECT_DOUBLE_EQ(HomeLayout::headerSize(h.content, h.section, w).height, h.height) << "section " << h.section;
    // Both caption texts begin with a space.
    EXPECT_EQ(HomeLayout::headerTitle(HomeLayout::Live), " 精彩视频");
    EXPECT_EQ(HomeLayout::headerTitle(HomeLayout::Reserve), " 精彩预约");
}

} // namespace
