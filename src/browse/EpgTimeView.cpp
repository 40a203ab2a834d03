/*
 * Builds the guide's day picker list and turns a tap on a day into a date handed to epgBlcok.
 * create() makes the view and then runs setUp(), which passes the view itself, through
 * sharedView(), to the table as its data source and delegate. timeData_ supplies the row count and
 * each cell's title, and selectedIndex_ chooses the highlighted row. A tap on another day updates
 * both and calls the block before the drop-down closes.
 */
#include "browse/EpgTimeView.h"

#include "core/util/SafeIndex.h"
#include "core/util/Utils.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

std::shared_ptr<EpgTimeView> EpgTimeView::create() {
    auto view = std::make_shared<EpgTimeView>();
    view->setUp();
    return view;
}

rt::Json EpgTimeView::timeDataFrom(double now) {
    rt::Json days = rt::Json::array();
    for (int k = 0; k < kDayCount; ++k) {
        // Steps are exactly 86400 seconds, and the date is cut to whole seconds: with now = 1000.5
        // and k = 2, t is 173800.5 and 173800 is stored.
        double t = now + k * kDaySeconds;
        days.push_back({{"date", static_cast<int64_t>(t)},
                        {"title", k == 0 ? std::string(kToday) : Utils::stringTimeFromDate("MM月dd日", t)}});
    }
    return days;
}

void EpgTimeView::setUp() {
    auto self = std::static_pointer_cast<EpgTimeView>(sharedView());
    // Full screen width and no height, which is the closed state.
    tableView_ = std::make_shared<ui::TableView>(ui::Rect{0, 0, ui::Screen::bounds().width(), 0});
    tableView_->setBackgroundColor(ui::Color::white());
    tableView_->setShowsVerticalScrollIndicator(false);
    tableView_->setTableFooterView(std::make_shared<ui::View>());
    tableView_->setSeparatorInset({});
    // Weak references, because the view owns the table; strong ones back would keep both alive.
    tableView_->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
    tableView_->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self));
    setUpDropDown(tableView_);

    // The days are counted once, at set-up, and not each time the picker opens.
    timeData_ = timeDataFrom(Utils::currentTime());
}

void EpgTimeView::setTimeData(rt::Json data) {
    // Anything but an array becomes an empty list, so the table shows no rows rather than counting
    // the members of an object.
    timeData_ = data.is_array() ? std::move(data) : rt::Json::array();
    tableView_->reloadData();
}

void EpgTimeView::closedByBackground() {
    if (epgBlcok)
        epgBlcok(0);
}

int EpgTimeView::numberOfRowsInSection(ui::TableView&, int) {
    return int(timeData_.size());
}

std::shared_ptr<ui::TableViewCell> EpgTimeView::cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) {
    auto cell = table.dequeueReusableCell(kCellIdentifier);
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, kCellIdentifier);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    }
    cell->setBackgroundColor(ui::Color::white());
    // objectAtIndexSafe gives null for a row outside the list, and a day without a string title
    // shows an empty label.
    const rt::Json* day = objectAtIndexSafe(timeData_, path.row);
    std::string title = day && day->is_object() && day->contains("title") && (*day)["title"].is_string()
                            ? (*day)["title"].get<std::string>()
                            : std::string();
    auto label = cell->textLabel();
    label->setText(title);
    // Font size scales with the screen: a width of 320 gives 12.5.
    label->setFont(ui::Font::named("Helvetica", ui::Screen::bounds().width() / 25.6));
    label->setTextColor(ui::Color::fromHex(path.row == selectedIndex_ ? "#2f90e6" : "#050505"));
    if (auto detail = cell->detailTextLabel())
        detail->setText("");
    return cell;
}

double EpgTimeView::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    // Row height scales with the screen: a width of 320 gives 44.
    return ui::Screen::bounds().width() / 7.2727272727272725;
}

void EpgTimeView::willDisplayCell(ui::TableView&, ui::TableViewCell& cell, const ui::IndexPath&) {
    cell.setSeparatorInset({});
    cell.setLayoutMargins({});
}

void EpgTimeView::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
    // Tapping the day already chosen does nothing: the picker stays open and the block is not
    // called.
    if (path.row == selectedIndex_)
        return;
    const rt::Json* day = objectAtIndexSafe(timeData_, path.row);
    // A day without a numeric date still closes the picker and hands 0, the same value a tap on
    // the dimmed part gives.
    double date = 0;
    if (day && day->is_object() && day->contains("date") && (*day)["date"].is_number())
        date = (*day)["date"].get<double>();
    selectedIndex_ = path.row;
    tableView_->reloadData();
    if (epgBlcok)
        epgBlcok(date);
    // Closes only after the block has run, so the guide has the date before the picker goes.
    disappear(nullptr);
}
