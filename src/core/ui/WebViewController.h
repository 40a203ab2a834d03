#pragma once

#include "core/ui/BaseViewController.h"
#include "core/ui/PelDataStatusView.h"
#include "platform/web/WebView.h"

#include <memory>
#include <string>

struct BannerModel;

// One web page inside the application: the link of a banner, a notification, a message or the about page,
// under the banner's title. Openers push it on their navigation stack. A load that takes longer than 30 s or
// fails ends the progress notice with "网络连接失败" over a page already shown, or with the status view's
// network error (tap to load the address again) when nothing could be shown.
class WebViewController : public BaseViewController, public web::WebViewDelegate {
public:
    static constexpr double kLoadTimeout = 30.0;
    static constexpr const char* kNetworkFailedText = "网络连接失败";
    // The web view's cache switches, turned off after every finished load.
    static constexpr const char* kCacheModelKey = "WebKitCacheModelPreferenceKey";
    static constexpr const char* kDiskImageCacheKey = "WebKitDiskImageCacheEnabled";
    static constexpr const char* kOfflineCacheKey = "WebKitOfflineWebApplicationCacheEnabled";

    WebViewController() = default;
    static std::shared_ptr<WebViewController> initWithBannerModel(std::shared_ptr<BannerModel> banner);
    ~WebViewController() override;

    std::shared_ptr<BannerModel> banner;

    // Made on first use, the size of the screen's view.
    const std::shared_ptr<web::WebView>& webView();
    const std::shared_ptr<PelDataStatusView>& dataStatusView() const { return dataStatusView_; }

    void viewDidLoad() override;

    void webViewDidStartLoad(web::WebView& webView) override;
    void webViewDidFinishLoad(web::WebView& webView) override;
    void didFailLoadWithError(web::WebView& webView, const std::string& error) override;
    // The failure and time-out report.
    void webviewError();

private:
    // Loads the banner's address; an address that is not http or https is reported as a failed load.
    void loadBannerLink();

    std::shared_ptr<web::WebView> webView_;
    std::shared_ptr<PelDataStatusView> dataStatusView_;
    // The address of the page on screen, once one has loaded.
    std::string shownURL_;
};
