/*
 * A fixed menu of four sections whose rows come from titleArray_. didSelectRowAtIndexPath maps
 * each section and row to pushing a page, clearing the image cache, or opening the share sheet.
 * The share sheet is built once and reports the chosen platform back through didClickOnImageIndex.
 * That call sends the title, content and URL, each taken from the stored configuration when
 * present and otherwise from the built-in defaults. Row height and font sizes scale with the
 * screen width. The cache-size text is read from disk each time a section 1 cell is configured, so
 * reloading the table refreshes it.
 */
#include "mine/PersonalCenterViewController.h"

#include "campaign/MyMessageViewController.h"
#include "core/net/OrvServerSettings.h"
#include "core/util/Utils.h"
#include "mine/AboutViewController.h"
#include "mine/FeedbackViewController.h"
#include "mine/MyReserveViewController.h"
#include "mine/PlayHistoryViewController.h"
#include "mine/YalActivity.h"
#include "platform/rt/WeakCallback.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageCache.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <cstdio>

namespace {
// A row is 44 high on a 320-point screen; its text 12.5 and its detail 10.5 points.
constexpr double kRowHeightDivisor = 7.2727272727272725;
constexpr double kTextFontDivisor = 25.6;
constexpr double kDetailFontDivisor = 30.476190476190474;
} // namespace

// The byte count is divided by 1024 twice and narrowed to float before printing with two decimals.
// For example, 3407872 bytes gives "3.25M" and 0 gives "0.00M". The float step keeps only about
// seven significant digits.
std::string PersonalCenterViewController::cacheSizeText(uint64_t bytes) {
    float megabytes = float(double(bytes) / 1024 / 1024);
    char text[32];
    std::snprintf(text, sizeof text, "%.2fM", double(megabytes));
    return text;
}

// Created lazily at the view's size with origin 0. The autoresizing mask then follows the view.
// The data source and delegate are weak_ptrs to this controller.
const std::shared_ptr<ui::TableView>& PersonalCenterViewController::tableView() {
    if (!tableView_) {
        ui::Rect frame = view()->frame();
        tableView_ =
            std::make_shared<ui::TableView>(ui::Rect(0, 0, frame.width(), frame.height()), ui::TableViewStyle::Grouped);
        tableView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        auto self = std::static_pointer_cast<PersonalCenterViewController>(sharedController());
        tableView_->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
        tableView_->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self));
        tableView_->setSectionHeaderHeight(5);
        tableView_->setSectionFooterHeight(0);
        tableView_->setShowsVerticalScrollIndicator(false);
        tableView_->setBackgroundColor(ui::Color::rgb255(235, 235, 235));
    }
    return tableView_;
}

void PersonalCenterViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setNavigationTitle(kTitle);
    // The section and row order here must match the cases in didSelectRowAtIndexPath; moving a
    // title without moving its case opens the wrong page.
    titleArray_ = {{"我的预约", "观看历史", "我的消息"}, {"清除缓存"}, {"发送反馈", "分享OmbraTV"}, {"关于OmbraTV"}};
    view()->addSubview(tableView());

    // Read once: a configuration fetched later in this run is seen the next time the screen is made.
    if (auto configuration = Utils::getLocalFileCache(kConfigurationFile);
        configuration && configuration->is_object() && configuration->contains("share_profile"))
        shareData_ = ModelMapper::make<ShareModel>((*configuration)["share_profile"]);
}

int PersonalCenterViewController::numberOfSectionsInTableView(ui::TableView&) {
    return int(titleArray_.size());
}

int PersonalCenterViewController::numberOfRowsInSection(ui::TableView&, int section) {
    if (section < 0 || size_t(section) >= titleArray_.size())
        return 0;
    return int(titleArray_[size_t(section)].size());
}

// On a 375-point screen a row is 375 / 7.2727, about 51.6 points.
double PersonalCenterViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return ui::Screen::bounds().width() / kRowHeightDivisor;
}

double PersonalCenterViewController::heightForHeaderInSection(ui::TableView&, int) {
    return kHeaderHeight;
}

std::shared_ptr<ui::TableViewCell> PersonalCenterViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                       const ui::IndexPath& path) {
    // Fonts, colours and the accessory are set only when a new cell is made. A reused cell keeps
    // them, and only its texts are set again below.
    auto cell = table.dequeueReusableCell(kCellIdentifier);
    if (!cell) {
        const double W = ui::Screen::bounds().width();
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, kCellIdentifier);
        cell->setBackgroundColor(ui::Color::white());
        cell->textLabel()->setFont(ui::Font::named("Helvetica", W / kTextFontDivisor));
        cell->detailTextLabel()->setFont(ui::Font::named("Helvetica", W / kDetailFontDivisor));
        cell->textLabel()->setTextColor(ui::Color::fromHex("#050505"));
        cell->detailTextLabel()->setTextColor(ui::Color::fromHex("#8e8e8e"));
        cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
    }
    const std::string* text = nullptr;
    if (path.section >= 0 && size_t(path.section) < titleArray_.size()) {
        const auto& rows = titleArray_[size_t(path.section)];
        if (path.row >= 0 && size_t(path.row) < rows.size())
            text = &rows[size_t(path.row)];
    }
    cell->textLabel()->setText(text ? *text : std::string());
    // Only the cache row in section 1 shows a detail. Other rows set an empty string so that a
    // reused cache cell does not carry the size over.
    cell->detailTextLabel()->setText(path.section == 1 ? cacheSizeText(ui::ImageCache::shared().diskSize())
                                                       : std::string());
    return cell;
}

void PersonalCenterViewController::push(std::shared_ptr<ui::ViewController> page) {
    if (auto nav = navigationController())
        nav->pushViewController(std::move(page), true);
}

void PersonalCenterViewController::didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) {
    // The selection is cleared right away, without animation, so a row never stays highlighted
    // after its action.
    table.deselectRowAtIndexPath(path, false);
    // A section and row not listed here does nothing.
    switch (path.section) {
    case 0:
        if (path.row == 0)
            push(std::make_shared<MyReserveViewController>());
        else if (path.row == 1)
            push(std::make_shared<PlayHistoryViewController>());
        else if (path.row == 2)
            push(std::make_shared<MyMessageViewController>());
        break;
    case 1:
        clearImageCache();
        break;
    case 2:
        if (path.row == 0)
            push(std::make_shared<FeedbackViewController>());
        else if (path.row == 1)
            showShareView();
        break;
    case 3:
        push(std::make_shared<AboutViewController>());
        break;
    default:
        break;
    }
}

// The memory cache is cleared immediately, and the disk cache asynchronously. When the disk clear
// finishes, the HUD is hidden and the table is reloaded, so the cache row shows the new size.
void PersonalCenterViewController::clearImageCache() {
    showProgressHud();
    auto& cache = ui::ImageCache::shared();
    // Pictures already decoded in memory go too, so "清除缓存" leaves nothing of the old pictures behind.
    cache.clearMemory();
    cache.clearDisk(rt::weakCallback(this, [](auto self) {
        self->hideProgressHud();
        self->tableView()->reloadData();
    }));
}

// The sheet is created on first use and kept. Its titles and image names are in the same order,
// and a choice's index in them is what didClickOnImageIndex receives.
void PersonalCenterViewController::showShareView() {
    if (!yalActivity_) {
        yalActivity_ = YalActivity::initWithTitle(
            std::nullopt, std::static_pointer_cast<PersonalCenterViewController>(sharedController()),
            std::string("取消"), {"朋友圈", "微信", "新浪微博", "QQ"},
            {"share_wechatTime", "share_wechat", "share_sina", "share_qq"});
    }
    yalActivity_->show();
}

// Each field falls back on its own. A configuration with only a title gives that title, the
// default content, and the download URL from the current server settings.
std::string PersonalCenterViewController::shareTitle() const {
    return shareData_ && shareData_->title ? *shareData_->title : kDefaultShareTitle;
}

std::string PersonalCenterViewController::shareContent() const {
    return shareData_ && shareData_->content ? *shareData_->content : kDefaultShareContent;
}

std::string PersonalCenterViewController::shareUrl() const {
    return shareData_ && shareData_->url ? *shareData_->url : OrvServerSettings::current().shareDownloadUrl();
}

// A negative index is ignored. Any other index is passed on as the platform number.
void PersonalCenterViewController::didClickOnImageIndex(int64_t index) {
    if (index < 0)
        return;
    Utils::jumpSharePlatform(unsigned(index), shareTitle(), shareContent(), shareUrl(), ui::Image::named("logo"),
                             nullptr);
}
