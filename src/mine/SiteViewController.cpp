/*
 * Shows a grouped table of settings whose titles come from titleArray_, a list of sections each
 * holding row titles. tableView() creates the table lazily, with the controller as its data source
 * and delegate. viewDidLoad fills titleArray_ before adding the table, so the section and row
 * counts read straight from that array. Cells are dequeued by one identifier and styled only when
 * first created.
 */
#include "mine/SiteViewController.h"

#include "platform/ui/Label.h"

// The first call builds the table; later calls return the stored one untouched.
const std::shared_ptr<ui::TableView>& SiteViewController::tableView() {
    if (!tableView_) {
        tableView_ = std::make_shared<ui::TableView>(view()->bounds(), ui::TableViewStyle::Grouped);
        // Flexible width and height keep the table filling the view when its bounds change.
        tableView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        tableView_->setBackgroundColor(ui::Color::clear());
        tableView_->setShowsVerticalScrollIndicator(false);
        // The table gets weak references, so it does not keep the controller alive.
        auto self = std::static_pointer_cast<SiteViewController>(sharedController());
        tableView_->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
        tableView_->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self));
    }
    return tableView_;
}

void SiteViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setNavigationTitle(kTitle);
    // Four sections of two, one, two and one rows, set before the table is added so its first data
    // queries see them.
    titleArray_ = {{"微信", "微博"}, {"清除系统缓存"}, {"关于Marlo", "喜欢我们吗？给个评价吧"}, {"注销"}};
    view()->addSubview(tableView());
}

int SiteViewController::numberOfSectionsInTableView(ui::TableView&) {
    return int(titleArray_.size());
}

int SiteViewController::numberOfRowsInSection(ui::TableView&, int section) {
    // An out-of-range section reports zero rows rather than indexing past the array.
    if (section < 0 || size_t(section) >= titleArray_.size())
        return 0;
    return int(titleArray_[size_t(section)].size());
}

std::shared_ptr<ui::TableViewCell> SiteViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                             const ui::IndexPath& path) {
    auto cell = table.dequeueReusableCell(kCellIdentifier);
    if (!cell) {
        // Value1 style supplies the right-hand detail label used for the size text.
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, kCellIdentifier);
        cell->setBackgroundColor(ui::Color::white());
        cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
        cell->textLabel()->setFont(ui::Font::named("Helvetica", 14));
        cell->textLabel()->setTextColor(ui::Color::white(50.0 / 255));
        cell->detailTextLabel()->setFont(ui::Font::named("Helvetica", 11));
        cell->detailTextLabel()->setTextColor(ui::Color::white(107.0 / 255));
    }
    std::string text;
    // An index path outside titleArray_ leaves the title empty.
    if (path.section >= 0 && size_t(path.section) < titleArray_.size()) {
        const auto& rows = titleArray_[size_t(path.section)];
        if (path.row >= 0 && size_t(path.row) < rows.size())
            text = rows[size_t(path.row)];
    }
    // Both labels are set on every call, to empty where there is nothing, so a reused cell never
    // keeps the previous row's texts.
    cell->textLabel()->setText(text);
    // The size this list showed was never measured; it is part of the list as it stood.
    cell->detailTextLabel()->setText(path.section == 1 && path.row == 0 ? "6.13M" : "");
    return cell;
}
