/*
 * Shows the banner's link in a web view. viewDidLoad builds the web view and a status overlay over
 * it, then loads the link. Each load start shows the progress notice and arms a 30-second
 * time-out. A finished load cancels the time-out and records the address shown. A failure, a
 * time-out or a link that is not a web address goes to webviewError.
 */
#include "core/ui/WebViewController.h"

#include "core/model/BannerModel.h"
#include "platform/rt/DelayedCalls.h"
#include "platform/rt/Log.h"
#include "platform/rt/WeakCallback.h"
#include "platform/store/UserDefaults.h"
#include "platform/svc/Application.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/URLCache.h"

namespace {
constexpr const char* kErrorAction = "webviewError";
} // namespace

std::shared_ptr<WebViewController> WebViewController::initWithBannerModel(std::shared_ptr<BannerModel> banner) {
    auto controller = std::make_shared<WebViewController>();
    controller->banner = std::move(banner);
    return controller;
}

WebViewController::~WebViewController() {
    // Cancels first, so a pending time-out cannot call webviewError on a controller being
    // destroyed.
    rt::DelayedCalls::cancel(this);
    if (webView_) {
        // The delegate is cleared before the page is blanked and stopped, so those steps report
        // nothing back here.
        webView_->setDelegate({});
        webView_->loadHTMLString("");
        webView_->stopLoading();
        webView_->removeFromSuperview();
    }
    // Empties the whole shared URL cache, not only this page's responses.
    ui::URLCache::shared().removeAllCachedResponses();
}

const std::shared_ptr<web::WebView>& WebViewController::webView() {
    if (!webView_) {
        ui::Rect frame = view()->frame();
        // The frame is taken from the controller's view when the web view is first asked for. The
        // resizing mask then keeps it filling that view.
        webView_ = std::make_shared<web::WebView>(ui::Rect(0, 0, frame.width(), frame.height()));
        webView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        webView_->scrollView()->setBounces(false);
        webView_->scalesPageToFit = true;
        webView_->setDelegate(std::static_pointer_cast<WebViewController>(sharedController()));
    }
    return webView_;
}

void WebViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    auto page = webView();
    page->scrollView()->setShowsHorizontalScrollIndicator(false);
    page->scrollView()->setShowsVerticalScrollIndicator(false);
    page->scalesPageToFit = true;
    view()->addSubview(page);

    // Made after the web view is added, so it lies on top of it, and hidden until a state is set.
    dataStatusView_ = PelDataStatusView::createOver(view());

    // Without a banner nothing loads, and a retry does nothing either.
    if (banner) {
        setNavigationTitle(banner->slide_title);
        loadBannerLink();
    }

    // A retry loads the banner's address again: after a first load that failed there is no page to reload.
    dataStatusView_->setRetryBlcok(
        rt::weakCallback(std::static_pointer_cast<WebViewController>(sharedController()), [](auto self) {
            // Hides the overlay before loading again; the start callback then shows the progress
            // notice.
            self->dataStatusView_->setState(0);
            self->loadBannerLink();
        }));
}

void WebViewController::loadBannerLink() {
    if (!banner)
        return;
    // A bad address takes the same failure path, so on a first load it shows the overlay's network
    // error, and each retry fails the same way.
    if (!svc::isWebURL(banner->slide_link)) {
        OMBRA_LOG("not a web address (length {})", banner->slide_link.size());
        webviewError();
        return;
    }
    webView()->loadRequest(banner->slide_link);
}

void WebViewController::webViewDidStartLoad(web::WebView&) {
    showProgressHud();
    std::weak_ptr<WebViewController> weak = std::static_pointer_cast<WebViewController>(sharedController());
    // Keyed by this controller and kErrorAction, so the cancel in the finish callback and in the
    // destructor can find it.
    rt::DelayedCalls::perform(weak, kErrorAction, kLoadTimeout,
                              rt::weakCallback(this, [](auto self) { self->webviewError(); }));
}

void WebViewController::webViewDidFinishLoad(web::WebView& page) {
    hideProgressHud();
    // Once this is set, later failures show only a text notice and leave the page in place.
    shownURL_ = page.currentURL();
    dataStatusView_->setState(0);
    auto& defaults = store::UserDefaults::standard();
    defaults.setInteger(kCacheModelKey, 0);
    defaults.setBoolean(kDiskImageCacheKey, false);
    defaults.setBoolean(kOfflineCacheKey, false);
    rt::DelayedCalls::cancel(this, kErrorAction);
}

void WebViewController::didFailLoadWithError(web::WebView&, const std::string& error) {
    OMBRA_LOG("load failed: {}", error);
    // The time-out armed by the start stays: unless a later load finishes, it reports once more.
    webviewError();
}

void WebViewController::webviewError() {
    hideProgressHud();
    // A first load that fails leaves shownURL_ empty, so the overlay shows state 1. A link that
    // fails after a page has loaded only shows the notice over that page.
    if (!shownURL_.empty())
        showTextHudString(kNetworkFailedText);
    else
        dataStatusView_->setState(1);
}
