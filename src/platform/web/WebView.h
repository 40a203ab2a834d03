#pragma once

#include "platform/rt/Limits.h"
#include "platform/ui/View.h"
#include "platform/web/WebPage.h"

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace net {
class HttpTask;
}

namespace ui {
class ImageOperation;
class Image;
class Label;
class PictureBudget;
class ScrollView;
} // namespace ui

namespace web {

class WebPageLayer;
class WebView;

enum class WebNavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    // False stops the load before it starts.
    virtual bool shouldStartLoadWithRequest(WebView&, const std::string& url, WebNavigationType type) {
        (void)url, (void)type;
        return true;
    }
    virtual void webViewDidStartLoad(WebView&) {}
    virtual void webViewDidFinishLoad(WebView&) {}
    virtual void didFailLoadWithError(WebView&, const std::string& error) { (void)error; }
};

// A web page loaded over HTTP and drawn as a page: laid out at the view's width (wider pages scaled to fit),
// with its styles, pictures and links, scrolling in the view's scroll view. Scripts never run. A load asks the
// delegate first, then reports its start and its finish or failure on the main queue, once each; the finish
// comes once the page is laid out, which happens off the main thread. Each frame of the page then loads the
// same way, asked for and reported on its own. Only http and https pages, frames, pictures and links load; any
// other page address fails, and any other picture, frame or link loads nothing.
// stopLoading(), a new load and the view going away end a running load without a failure report.
// Each page is parsed, laid out and drawn in a page helper of its own (WebPage), with its frames; the view fetches
// the page, its frames and its pictures (within the page's bounds, rt::kMaxPagePictures and the rest) and hands
// them to the helper. A new load or the view going away ends the shown page's helper at once, as stopLoading()
// does one still laying out a new page. A helper that ends by itself (over its memory or its time, or crashed)
// takes only its page: the view says that the page could not be shown, and one console line says why.
class WebView : public ui::View {
public:
    static constexpr double kTimeout = 60;
    // What the view shows in place of a page whose helper ended.
    static constexpr const char* kCouldNotShowText = "This page could not be shown";

    // What the shown page fetched, by address: the pictures that came (their pixels handed to the page's
    // helper), those that failed or were refused, and the pages of its frames as their helper laid them out.
    struct Fetched {
        std::map<std::string, std::shared_ptr<ui::Image>> images;
        std::set<std::string> failed;
        std::set<std::string> asked;
        std::map<std::string, WebPage::Frame> frames;
        std::shared_ptr<ui::PictureBudget> pictureBudget; // the pixels its pictures may take, charged before decoding
        size_t frameBytes = 0;                            // of the frames' pages, the bytes given to their layouts
    };

    WebView();
    explicit WebView(const ui::Rect& frame);
    ~WebView() override;

    void setDelegate(std::weak_ptr<WebViewDelegate> delegate) { delegate_ = std::move(delegate); }

    void loadRequest(const std::string& url);
    void loadHTMLString(const std::string& html, const std::string& baseURL = {});
    void reload();
    void stopLoading();
    // As a tap on a link of the page: asks the delegate with LinkClicked, then loads.
    void followLink(const std::string& url);

    // The page or one of its frames is loading.
    bool isLoading() const { return loading_ || !frameLoads_.empty(); }
    // The address of the current request (the final one after redirects once loaded); empty for none.
    const std::string& currentURL() const { return url_; }
    const std::string& title() const { return title_; }
    // The shown page's readable text: blocks on lines of their own, blank runs as one space.
    const std::string& text() const { return text_; }
    // The shown page as UTF-8 HTML, whatever charset it came in.
    const std::string& html() const;
    // Addresses of the shown page's pictures and frames that were not loaded for their scheme.
    std::vector<std::string> refusedURLs() const;
    // What the shown page fetched: its pictures, those that failed, its frames' pages.
    const Fetched& fetched() const;
    // True while the shown page is laid out again (a new width, pictures that came).
    bool isLayingOut() const { return layingOut_; }
    // The page in its helper (being laid out or shown), none when there is none.
    const std::shared_ptr<WebPage>& page() const { return page_; }
    // What the view says in place of the page, empty while it shows one.
    std::string message() const;

    bool scalesPageToFit = false;
    std::shared_ptr<ui::ScrollView> scrollView();
    // The view the page is drawn in, the size of the whole page (inside the scroll view).
    std::shared_ptr<ui::View> pageView();

    void layoutSubviews() override;

private:
    void start(const std::string& url, WebNavigationType type);
    void layOut(std::shared_ptr<const std::string> source, std::string contentType, bool newPage);
    void layOutAgain();
    void reopen();
    void laidOut(std::shared_ptr<WebPage> page, std::optional<WebPage::Layout> layout,
                 std::shared_ptr<const std::string> html, bool newPage);
    std::map<std::string, ui::Size> pictureSizes() const;
    void show(std::shared_ptr<WebPage> page, WebPage::Layout layout, std::shared_ptr<const std::string> html,
              bool newPage);
    void leavePage();
    void startHelper();
    void sizeCanvas();
    void helperEnded(const std::shared_ptr<WebPage>& page, const std::string& how);
    void fetchPictures();
    void fetchFrames();
    void frameEnded(const std::string& url, bool laidOut, const std::string& error);
    void cancelFrames();
    void pictureArrived(const std::string& url, std::shared_ptr<ui::Image> image);
    void tapped(ui::Point point);
    void fail(const std::string& error);
    void cancelLayout();
    void cancelPictures();
    void attachParts();

    std::weak_ptr<WebViewDelegate> delegate_;
    std::shared_ptr<net::HttpTask> task_;
    std::shared_ptr<ui::ScrollView> scroll_;
    std::shared_ptr<ui::View> canvas_;
    std::shared_ptr<WebPageLayer> pageLayer_;
    std::shared_ptr<ui::Label> message_;
    std::shared_ptr<WebPage> page_;
    std::optional<WebPage::Layout> layout_; // the shown page's
    std::shared_ptr<Fetched> pictures_;
    std::vector<std::shared_ptr<ui::ImageOperation>> pictureLoads_;
    std::map<std::string, std::shared_ptr<net::HttpTask>> frameLoads_;
    std::shared_ptr<std::atomic<bool>> framesCancelled_;
    std::shared_ptr<std::atomic<bool>> layoutCancelled_;
    std::shared_ptr<const std::string> source_; // the shown page's HTML, UTF-8
    std::string url_;
    std::string title_;
    std::string text_;
    std::string pendingHTML_;
    double laidOutWidth_ = 0;
    bool relaying_ = false; // the shown page is laid out again, in place
    ui::Size relayingSize_; // its size meanwhile
    bool fromString_ = false;
    bool loading_ = false;
    bool layingOut_ = false;
    bool layoutAgain_ = false;
    unsigned generation_ = 0;
    unsigned layoutGeneration_ = 0;
};

} // namespace web
