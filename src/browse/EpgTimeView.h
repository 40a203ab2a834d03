#pragma once

#include "browse/DropDownPicker.h"
#include "platform/rt/Json.h"
#include "platform/ui/TableView.h"

#include <functional>
#include <memory>

// The guide's day picker: under the filter bar it dims the list and rolls down seven days, today and the six
// after it. A tap on another day closes it and hands that day's time to the guide; a tap on the dimmed part
// closes it and hands 0. Closed means alpha 0 and a list of no height.
class EpgTimeView : public DropDownPicker, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr int kDayCount = 7;
    static constexpr double kDaySeconds = 86400;
    static constexpr const char* kCellIdentifier = "TimeCell";
    static constexpr const char* kToday = "今天";

    static std::shared_ptr<EpgTimeView> create();

    // The days from a moment: {"date": whole seconds, "title": "今天" or "MM月dd日"}, 24-hour steps.
    static rt::Json timeDataFrom(double now);

    std::function<void(double)> epgBlcok;
    void setEpgBlcok(std::function<void(double)> block) { epgBlcok = std::move(block); }
    const rt::Json& timeData() const { return timeData_; }
    void setTimeData(rt::Json data);
    int64_t selectedIndex() const { return selectedIndex_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }

    int numberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    double heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    void willDisplayCell(ui::TableView&, ui::TableViewCell& cell, const ui::IndexPath&) override;
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) override;

    EpgTimeView() = default;

protected:
    // The dimmed part was tapped: the guide hears of the closing, with 0.
    void closedByBackground() override;

private:
    void setUp();

    rt::Json timeData_ = rt::Json::array();
    int64_t selectedIndex_ = 0;
    std::shared_ptr<ui::TableView> tableView_;
};
