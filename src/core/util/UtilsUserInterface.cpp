// The operations of Utils that touch the user interface (sharing, the text notice, the colour picture). They
// live apart from the rest so that the file cache, the time texts and the states stay free of views.
#include "core/util/Utils.h"

#include "core/ui/OrvActivityIndicator.h"
#include "platform/rt/DelayedCalls.h"
#include "platform/rt/Log.h"
#include "platform/svc/Application.h"
#include "platform/svc/ShareService.h"
#include "platform/svc/WXApi.h"
#include "platform/ui/Image.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"

namespace {

constexpr const char* kNoWeChat = "您还未安装微信";
constexpr const char* kNoQQ = "您还未安装QQ";
constexpr const char* kShareDone = "分享成功";
constexpr const char* kShareFailed = "分享失败";
constexpr double kTextNoticeSeconds = 0.6;

} // namespace

void Utils::jumpSharePlatform(unsigned platform, const std::string& shareTitle, const std::string& shareDesc,
                              const std::string& shareUrl, std::shared_ptr<const ui::Image> shareImage,
                              std::function<void(bool)> success) {
    svc::ShareContent content;
    content.text = shareDesc;
    content.title = shareTitle;
    content.url = shareUrl;
    content.type = svc::ShareContentType::Auto;
    content.images.push_back(std::move(shareImage));

    svc::SharePlatform target;
    switch (platform) {
    case 0:
        // Moments shows only the title, so the description takes its place.
        if (!svc::WXApi::isWXAppInstalled())
            return showTextHudString(kNoWeChat);
        target = svc::SharePlatform::WeChatTimeline;
        content.title = shareDesc;
        break;
    case 1:
        if (!svc::WXApi::isWXAppInstalled())
            return showTextHudString(kNoWeChat);
        target = svc::SharePlatform::WeChatSession;
        break;
    case 2:
        // Weibo takes one text: the link travels inside it.
        target = svc::SharePlatform::SinaWeibo;
        content.text = shareDesc + " " + shareUrl;
        break;
    case 3:
        if (!svc::QQApi::isQQInstalled())
            return showTextHudString(kNoQQ);
        target = svc::SharePlatform::QQFriend;
        break;
    default:
        OMBRA_LOG("no share target {}", platform);
        return;
    }

    // A link that a share would open elsewhere must be a web address.
    if (!svc::isWebURL(shareUrl)) {
        OMBRA_LOG("share link refused (length {})", shareUrl.size());
        return showTextHudString(kShareFailed);
    }

    svc::ShareService::shared().share(target, content,
                                      [success = std::move(success)](svc::ShareState state, const std::string& error) {
                                          switch (state) {
                                          case svc::ShareState::Success:
                                              if (success)
                                                  success(true);
                                              else
                                                  showTextHudString(kShareDone);
                                              break;
                                          case svc::ShareState::Fail:
                                              OMBRA_LOG("share failed: {}", error);
                                              showTextHudString(kShareFailed);
                                              break;
                                          case svc::ShareState::Cancel:
                                              break;
                                          }
                                      });
}

std::shared_ptr<ui::Image> Utils::getColorImage(const ui::Color& color, ui::Size size) {
    return ui::Image::solid(color, size, 1);
}

void Utils::showTextHudString(const std::string& text) {
    OrvActivityIndicator::useInProgressNotices();
    auto window = ui::Window::keyWindow();
    if (!window) {
        OMBRA_LOG("no key window for the notice");
        return;
    }
    ui::ProgressHUD::hideHUDForView(window.get(), true);
    auto hud = ui::ProgressHUD::showHUDAddedTo(window, true);
    hud->setMode(ui::ProgressHUDMode::Text);
    hud->setLabelText(text);
    // The key window of that moment loses whatever notice it shows then.
    rt::DelayedCalls::perform(window, "hideTextHud", kTextNoticeSeconds, [] {
        if (auto key = ui::Window::keyWindow())
            ui::ProgressHUD::hideHUDForView(key.get(), true);
    });
}
