#pragma once

#include "core/model/BillModel.h"
#include "core/ui/BaseViewController.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <string>
#include <vector>

class PelDataStatusView;
namespace ui {
class ImageView;
}

// "我的预约": the reservations kept on the phone as a timeline, one section per day, latest day first. It never
// asks the server; reading the table first drops the reservations that have started. A row opens its detail
// page; a cancellation there, or any change of the table, reads it again.
class MyReserveViewController : public BaseViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate {
public:
    static constexpr const char* kTitle = "我的预约";
    static constexpr double kHeaderHeight = 47;

    // One day: its header text and its rows in start order.
    struct Section {
        std::string title;
        std::vector<BillModel> bills;
    };

    ~MyReserveViewController() override;
    void viewDidLoad() override;

    // Reads the table off the main thread and shows the result in one step.
    void getReseverData();
    // The sections as the table reads them now (expired rows deleted first). Any thread.
    static std::vector<Section> readSections();
    // The sides of a stored match: its picture text holds {"a_logo", "a_name", "b_logo", "b_name"}.
    static std::vector<SportsModel> sidesOfStoredMatch(const std::string& stored);
    // "今天 MM.dd" for today, else the short weekday and "MM.dd".
    static std::string sectionTitle(double start);

    const std::vector<Section>& reserves() const { return reserves_; }
    void setReserves(std::vector<Section> sections) { reserves_ = std::move(sections); }
    const std::shared_ptr<ui::TableView>& tableView();
    void setTableView(std::shared_ptr<ui::TableView> table) { tableView_ = std::move(table); }
    const std::shared_ptr<ui::ImageView>& lineView() const { return lineView_; }
    const std::shared_ptr<PelDataStatusView>& dataStatusView() const { return dataStatusView_; }

    int numberOfSectionsInTableView(ui::TableView&) override;
    int numberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    double heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    double heightForHeaderInSection(ui::TableView&, int section) override;
    double heightForFooterInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView&, int section) override;
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;

private:
    const BillModel* billAt(const ui::IndexPath& path) const;

    std::vector<Section> reserves_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::ImageView> lineView_;
    std::shared_ptr<PelDataStatusView> dataStatusView_;
};
