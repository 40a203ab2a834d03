#pragma once

#include "core/ui/BaseViewController.h"
#include "mine/ShareModel.h"
#include "mine/YalActivityDelegate.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class YalActivity;

// The root of the fourth tab, "我的": fixed rows that open the user's own pages, show and clear the image
// cache, and share the application through the share sheet with the texts of the remote configuration.
class PersonalCenterViewController : public BaseViewController,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate,
                                     public YalActivityDelegate {
public:
    static constexpr const char* kTitle = "我的";
    static constexpr const char* kCellIdentifier = "PayCell";
    static constexpr const char* kConfigurationFile = "app_configuration";
    static constexpr const char* kDefaultShareTitle = "OmbraTV";
    static constexpr const char* kDefaultShareContent = "用OmbraTV看电视直播！百套热门频道免费看，精彩节目约不停！";
    static constexpr double kHeaderHeight = 18;

    void viewDidLoad() override;

    // "3.25M": the image cache on disk in MiB, two decimals.
    static std::string cacheSizeText(uint64_t bytes);

    void showShareView();
    void didClickOnImageIndex(int64_t index) override;

    const std::vector<std::vector<std::string>>& titleArray() const { return titleArray_; }
    const std::shared_ptr<ui::TableView>& tableView();
    const std::shared_ptr<YalActivity>& yalActivity() const { return yalActivity_; }
    const std::optional<ShareModel>& shareData() const { return shareData_; }

    // What a share of the application sends, after the built-in texts have filled what the configuration
    // leaves out.
    std::string shareTitle() const;
    std::string shareContent() const;
    std::string shareUrl() const;

    int numberOfSectionsInTableView(ui::TableView&) override;
    int numberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    double heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    double heightForHeaderInSection(ui::TableView&, int section) override;
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;

private:
    void clearImageCache();
    void push(std::shared_ptr<ui::ViewController> page);

    std::vector<std::vector<std::string>> titleArray_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<YalActivity> yalActivity_;
    std::optional<ShareModel> shareData_;
};
