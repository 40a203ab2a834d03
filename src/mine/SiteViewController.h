/*
 * Declares the settings list controller, which acts as its own table's data source and delegate
 * and gives fixed row and header heights.
 */
#pragma once

#include "core/ui/BaseViewController.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <string>
#include <vector>

// "设置": an older list of settings that nothing opens any more. Its rows show, but a tap does nothing.
class SiteViewController : public BaseViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr const char* kTitle = "设置";
    // One reuse identifier for every row, since all cells are styled alike.
    static constexpr const char* kCellIdentifier = "PayCell";

    void viewDidLoad() override;

    const std::vector<std::vector<std::string>>& titleArray() const { return titleArray_; }
    const std::shared_ptr<ui::TableView>& tableView();

    int numberOfSectionsInTableView(ui::TableView&) override;
    int numberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    // Every row is 43 points tall and every section header 18, whatever the section.
    double heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return 43; }
    double heightForHeaderInSection(ui::TableView&, int) override { return 18; }
    // A selection is accepted and ignored.
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override {}

private:
    std::vector<std::vector<std::string>> titleArray_;
    // Stays null until tableView() first runs.
    std::shared_ptr<ui::TableView> tableView_;
};
