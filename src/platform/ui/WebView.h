#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace net {
class HttpTask;
}

namespace ui {

class Label;
class ScrollView;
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

// A web page loaded over HTTP and shown as its text: no scripts, styles or pictures run or draw here, only the
// title and the readable text of the HTML. A load asks the delegate first, then reports its start and its
// finish or failure on the main queue, once each. Only http and https pages load; any other address fails.
// stopLoading(), a new load and the view going away end a running load without a failure report.
class WebView : public View {
public:
    static constexpr double kTimeout = 60;

    WebView();
    explicit WebView(const Rect& frame);
    ~WebView() override;

    void setDelegate(std::weak_ptr<WebViewDelegate> delegate) { delegate_ = std::move(delegate); }

    void loadRequest(const std::string& url);
    void loadHTMLString(const std::string& html, const std::string& baseURL = {});
    void reload();
    void stopLoading();
    // As a tap on a link of the page: asks the delegate with LinkClicked, then loads.
    void followLink(const std::string& url);

    bool isLoading() const { return loading_; }
    // The address of the current request (the final one after redirects once loaded); empty for none.
    const std::string& currentURL() const { return url_; }
    const std::string& title() const { return title_; }
    const std::string& text() const { return text_; }
    const std::string& html() const { return html_; }

    bool scalesPageToFit = false;
    std::shared_ptr<ScrollView> scrollView();

    // The title and readable text of an HTML document: tags, scripts and styles dropped, entities decoded,
    // blank runs collapsed, block ends as line breaks.
    static std::string extractTitle(const std::string& html);
    static std::string extractText(const std::string& html);

    void layoutSubviews() override;

private:
    void start(const std::string& url, WebNavigationType type);
    void finishWith(const std::string& html, const std::string& finalURL);
    void fail(const std::string& error);
    void attachParts();

    std::weak_ptr<WebViewDelegate> delegate_;
    std::shared_ptr<net::HttpTask> task_;
    std::shared_ptr<ScrollView> scroll_;
    std::shared_ptr<Label> page_;
    std::string url_;
    std::string title_;
    std::string text_;
    std::string html_;
    std::string pendingHTML_;
    bool fromString_ = false;
    bool loading_ = false;
    unsigned generation_ = 0;
};

} // namespace ui
