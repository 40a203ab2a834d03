/*
 * Tests the two programme row cells, PlayBillTableViewCell and SportsTableViewCell, through their
 * billView. It checks the status button's title and colours for each state, the text lines made
 * from a programme, a guide entry and a match, and the clearing of match sides when a row is
 * reused. It also checks sizes scaled by the screen width and renders a sheet of every state.
 * programme() builds a fixed BillModel starting at kStart, and match() turns it into a match with
 * pg_addtype 2 and a given number of sides.
 */
#include "core/ui/WidgetTest.h"

#include "browse/PlayBillTableViewCell.h"
#include "browse/SportsTableViewCell.h"
#include "core/ui/BaseLabel.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

#include <gtest/gtest.h>

namespace {

// The status button's expected title, title colour and background for one state value.
struct StateLook {
    int64_t state;
    const char* title;
    ui::Color titleColor;
    ui::Color background;
};

// States 0 to 3 in order, so the loop below ends on state 3.
const StateLook kStates[] = {
    {0, "已结束", ui::Color::fromHex("#858585"), ui::Color::fromHex("#F4F4F4")},
    {1, "直播中", ui::Color::white(), ui::Color::fromHex("#2f90e6")},
    {2, "预约", ui::Color::fromHex("#2f90e6"), ui::Color::fromHex("#ecf6ff")},
    {3, "已预约", ui::Color::fromHex("#2f90e6"), ui::Color::fromHex("#ecf6ff")},
};

// 2023-11-15 20:00 in Shanghai.
constexpr double kStart = 1700049600.0;

// Fixed fields, so the expected title and name lines can be written out exactly.
BillModel programme(int64_t state) {
    BillModel m;
    m.channel_id = 5;
    m.channel_name = "CCTV-5 体育";
    m.pg_name = "中超联赛";
    m.pg_subtitle = "第30轮 山东泰山 - 上海海港";
    m.pg_playtime = kStart;
    m.channel_state = state;
    return m;
}

// pg_addtype 2 marks a match, and its sides are the first `sides` of three teams, so at most three
// and each with an empty first field.
BillModel match(int64_t state, size_t sides) {
    BillModel m = programme(state);
    m.pg_addtype = 2;
    const SportsModel all[] = {{"", "山东泰山"}, {"", "上海海港"}, {"", "第三方"}};
    for (size_t i = 0; i < sides; ++i)
        m.pg_extend.push_back(all[i]);
    return m;
}

class RowViewsTest : public WidgetTest {
protected:
    // A table row as the lists size it: the screen wide, 58 u high.
    template <class Cell> std::shared_ptr<Cell> row() {
        auto cell = Cell::create();
        // 58 u high with u = width/320; at 375 wide that is 67.96875 points.
        cell->setFrame({0, 0, ui::Screen::bounds().width(), 58 * ui::Screen::bounds().width() / 320});
        window->addSubview(cell);
        return cell;
    }
};

TEST_F(RowViewsTest, EveryStateStylesTheButtonAndAnUnknownOneChangesNothing) {
    auto bill = row<PlayBillTableViewCell>();
    auto sports = row<SportsTableViewCell>();
    for (const auto& look : kStates) {
        bill->billView()->setReserveStatus(look.state);
        sports->billView()->setReserveStatus(look.state);
        // Both cell kinds must style the button identically for each state.
        for (const auto& btn : {bill->billView()->statusBtn(), sports->billView()->statusBtn()}) {
            EXPECT_EQ(btn->titleForState(ui::StateNormal), look.title);
            EXPECT_EQ(btn->titleColorForState(ui::StateNormal), look.titleColor) << look.title;
            EXPECT_EQ(btn->backgroundColor(), look.background) << look.title;
            // The button ignores touches, so a tap anywhere on the row reaches the row.
            EXPECT_FALSE(btn->isUserInteractionEnabled()) << "taps belong to the row";
        }
    }
    // State 7 is unknown, so the button keeps the look of state 3, the last state set in the loop.
    bill->billView()->setReserveStatus(7);
    EXPECT_EQ(bill->billView()->statusBtn()->titleForState(ui::StateNormal), "已预约");
    // A match row starts grey, so only an unknown state leaves it so.
    sports->billView()->setBillData(match(9, 2));
    EXPECT_EQ(sports->billView()->statusBtn()->backgroundColor(), ui::Color::gray());
}

TEST_F(RowViewsTest, LinesOfAProgrammeAGuideEntryAndAMatch) {
    auto bill = row<PlayBillTableViewCell>();
    bill->billView()->setBillData(programme(2));
    // A plain programme's top line is its start time followed by the channel name, and the second
    // line is the subtitle.
    EXPECT_EQ(bill->billView()->titleLable()->text(), "11.15 20:00 CCTV-5 体育");
    EXPECT_EQ(bill->billView()->nameLabel()->text(), "第30轮 山东泰山 - 上海海港");

    EPGModel entry;
    entry.channel_name = "湖南卫视";
    entry.epg_name = "快乐大本营";
    entry.epg_playtime = kStart + 60;
    entry.channel_state = 1;
    // A guide entry sets the same labels from epg fields: its time is one minute after kStart and
    // its state 1 shows as live.
    bill->billView()->setEpgData(entry);
    EXPECT_EQ(bill->billView()->titleLable()->text(), "11.15 20:01 湖南卫视");
    EXPECT_EQ(bill->billView()->nameLabel()->text(), "快乐大本营");
    EXPECT_EQ(bill->billView()->statusBtn()->titleForState(ui::StateNormal), "直播中");

    auto sports = row<SportsTableViewCell>();
    sports->billView()->setBillData(match(3, 3));
    // For a match the top line carries the programme name instead of the channel, and the first
    // two sides fill names A and B.
    EXPECT_EQ(sports->billView()->titleLable()->text(), "11.15 20:00 中超联赛");
    EXPECT_EQ(sports->billView()->vsLabel()->text(), "VS");
    EXPECT_EQ(sports->billView()->sportsAnameLabel()->text(), "山东泰山");
    EXPECT_EQ(sports->billView()->sportsBnameLabel()->text(), "上海海港");
}

TEST_F(RowViewsTest, AReusedMatchRowKeepsNoSideOfTheEarlierMatch) {
    auto sports = row<SportsTableViewCell>();
    sports->billView()->setBillData(match(2, 2));
    // Going from two sides to one must clear side B's name and image, not keep the earlier
    // match's.
    sports->billView()->setBillData(match(2, 1));
    EXPECT_EQ(sports->billView()->sportsAnameLabel()->text(), "山东泰山");
    EXPECT_EQ(sports->billView()->sportsBnameLabel()->text(), "");
    EXPECT_EQ(sports->billView()->sportsBImage()->image(), nullptr);
    // With no sides, even name A is emptied.
    sports->billView()->setBillData(match(2, 0));
    EXPECT_EQ(sports->billView()->sportsAnameLabel()->text(), "");
}

TEST_F(RowViewsTest, SizesFollowTheScreenWidth) {
    for (double width : {320.0, 375.0}) {
        // Screen height keeps the 667/375 ratio at scale 2, so only the width changes between
        // rounds.
        ui::Screen::configure({width, width * 667 / 375}, 2);
        auto bill = row<PlayBillTableViewCell>();
        bill->layoutIfNeeded();
        const double u = width / 320;
        auto btn = bill->billView()->statusBtn()->frame();
        // The button is 47 u by 23 u, so it is 47 × 23 at 320 and 55.078125 × 26.953125 at 375.
        EXPECT_NEAR(btn.width(), 47 * u, 0.01) << width;
        EXPECT_NEAR(btn.height(), 23 * u, 0.01) << width;
        EXPECT_NEAR(btn.maxX(), width - 12, 0.01) << "the 12-point inset does not scale";
        // The title's 6-point inset and the 20-point gap before the button do not scale either.
        EXPECT_NEAR(bill->billView()->titleLable()->frame().minX(), 6, 0.01);
        EXPECT_NEAR(bill->billView()->nameLabel()->frame().maxX(), btn.minX() - 20, 0.01);
        // Removed so the next width's row is not laid out over this one.
        bill->removeFromSuperview();
    }
}

TEST_F(RowViewsTest, RendersEachState) {
    const double W = ui::Screen::bounds().width(), h = 58 * W / 320;
    // Nine rows of height h: bill rows at even positions and match rows at odd ones for states 0
    // to 3, then the unknown-state match in row 8.
    auto sheet = std::make_shared<ui::View>(ui::Rect{0, 0, W, 9 * h});
    sheet->setBackgroundColor(ui::Color::white());
    window->addSubview(sheet);
    for (int i = 0; i < 4; ++i) {
        auto bill = PlayBillTableViewCell::create();
        bill->setFrame({0, 2 * i * h, W, h});
        bill->billView()->setBillData(programme(i));
        sheet->addSubview(bill);
        auto sports = SportsTableViewCell::create();
        sports->setFrame({0, (2 * i + 1) * h, W, h});
        sports->billView()->setBillData(match(i, 2));
        sheet->addSubview(sports);
    }
    // Last, a match whose state is unknown: its button keeps the grey it starts with.
    auto unknown = SportsTableViewCell::create();
    unknown->setFrame({0, 8 * h, W, h});
    unknown->billView()->setBillData(match(9, 2));
    sheet->addSubview(unknown);
    sheet->layoutIfNeeded();
    renderToFile(*sheet, "browse/rows");
}

} // namespace
