#include "platform/web/WebView.h"

#include "platform/net/HttpTask.h"
#include "platform/rt/Log.h"
#include "platform/rt/MainLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/PictureBudget.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/URLCache.h"
#include "platform/ui/WebImageManager.h"
#include "platform/web/WebPageLayer.h"
#include "platform/web/WebTextDecoder.h"

#include <algorithm>

namespace web {

using namespace ui;

WebView::WebView() : WebView(Rect{0, 0, 320, 480}) {}

WebView::WebView(const Rect& frame) : View(frame) {
    scroll_ = std::make_shared<ScrollView>(Rect{0, 0, frame.width(), frame.height()});
    scroll_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    canvas_ = std::make_shared<View>(Rect{0, 0, frame.width(), 0});
    pageLayer_ = std::make_shared<WebPageLayer>();
    pageLayer_->name = "page";
    canvas_->layer()->addSublayer(pageLayer_);
    pictures_ = std::make_shared<Fetched>();
    message_ = std::make_shared<Label>(Rect{0, 0, frame.width(), frame.height()});
    message_->setText(kCouldNotShowText);
    message_->setTextAlignment(TextAlignment::Center);
    message_->setTextColor(Color::rgb(0.4, 0.4, 0.4));
    message_->setNumberOfLines(0);
    message_->setHidden(true);
    setBackgroundColor(Color::white());
}

WebView::~WebView() {
    if (task_)
        task_->cancel();
    cancelLayout();
    cancelPictures();
    cancelFrames();
    pageLayer_->clear();
    if (page_)
        page_->leave();
}

std::string WebView::message() const {
    return message_->isHidden() ? std::string() : message_->text();
}

std::shared_ptr<ScrollView> WebView::scrollView() {
    attachParts();
    return scroll_;
}

std::shared_ptr<View> WebView::pageView() {
    attachParts();
    return canvas_;
}

const std::string& WebView::html() const {
    static const std::string none;
    return source_ ? *source_ : none;
}

const WebView::Fetched& WebView::fetched() const {
    return *pictures_;
}

std::vector<std::string> WebView::refusedURLs() const {
    return layout_ ? layout_->refusedURLs : std::vector<std::string>{};
}

void WebView::attachParts() {
    if (weak_from_this().expired())
        return;
    if (scroll_->superview().get() != this)
        addSubview(scroll_);
    if (message_->superview().get() != this)
        addSubview(message_);
    if (canvas_->superview() != scroll_) {
        scroll_->addSubview(canvas_);
        auto tap = TapGestureRecognizer::create(1);
        std::weak_ptr<View> weak = sharedView();
        tap->addTarget([weak](GestureRecognizer& g) {
            auto self = std::static_pointer_cast<WebView>(weak.lock());
            if (self && g.state() == GestureState::Ended)
                self->tapped(g.locationInView(self->canvas_.get()));
        });
        canvas_->addGestureRecognizer(tap);
    }
}

void WebView::layoutSubviews() {
    attachParts();
    scroll_->setFrame(bounds());
    message_->setFrame(bounds().insetBy(16, 0));
    sizeCanvas();
    // A new width lays the page out again, in its helper; the old layout shows until then.
    if (layout_ && source_ && width() > 0 && width() != laidOutWidth_ && !loading_)
        layOut(source_, {}, false);
}

// The page's size, or while it is laid out again the size it had.
void WebView::sizeCanvas() {
    Size content = layout_ ? layout_->contentSize : relayingSize_;
    canvas_->setFrame({0, 0, width(), content.height});
    pageLayer_->setFrame({0, 0, width(), content.height});
    scroll_->setContentSize({width(), content.height});
}

// Loading.

void WebView::stopLoading() {
    ++generation_;
    if (task_) {
        task_->cancel();
        task_.reset();
    }
    cancelFrames();
    // The shown page laid out again stays the shown page; a new page still laid out is left, its helper ended.
    if (loading_ && !relaying_) {
        cancelLayout();
        if (page_ && !layout_)
            leavePage();
    }
    loading_ = false;
}

// The page in its helper is left: the helper is ended at once, and what it drew last shows until the next page.
void WebView::leavePage() {
    if (!page_)
        return;
    if (layout_)
        relayingSize_ = layout_->contentSize;
    pageLayer_->freeze();
    page_->leave();
    page_.reset();
    layout_.reset();
}

void WebView::cancelLayout() {
    if (layoutCancelled_)
        layoutCancelled_->store(true);
    layoutCancelled_.reset();
    ++layoutGeneration_;
    layingOut_ = false;
    layoutAgain_ = false;
    relaying_ = false;
}

void WebView::cancelFrames() {
    if (framesCancelled_)
        framesCancelled_->store(true);
    framesCancelled_.reset();
    for (auto& [url, task] : frameLoads_)
        if (task)
            task->cancel();
    frameLoads_.clear();
}

void WebView::cancelPictures() {
    for (auto& op : pictureLoads_)
        op->cancel();
    pictureLoads_.clear();
}

void WebView::start(const std::string& url, WebNavigationType type) {
    stopLoading();
    if (auto d = delegate_.lock(); d && !d->shouldStartLoadWithRequest(*this, url, type))
        return;
    // A new load leaves the shown page: two pages are never held at once. Its own helper starts while the page
    // is fetched.
    cancelLayout();
    leavePage();
    startHelper();
    url_ = url;
    fromString_ = false;
    loading_ = true;
    unsigned generation = generation_;
    std::weak_ptr<View> weak = sharedView();
    rt::postToMain([weak, generation, url] {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (!self || self->generation_ != generation)
            return;
        if (auto d = self->delegate_.lock())
            d->webViewDidStartLoad(*self);
        if (self->generation_ != generation)
            return; // the delegate stopped or replaced the load
        if (!net::HttpTask::isSupportedUrl(url)) {
            self->fail("unsupported URL: only http and https pages load");
            return;
        }
        net::HttpTask::Request request;
        request.url = url;
        request.timeout = kTimeout;
        request.maxBodyBytes = rt::kMaxPageBytes;
        self->task_ = net::HttpTask::create(request, [weak, generation](const net::HttpTask::Result& r) {
            auto self = std::static_pointer_cast<WebView>(weak.lock());
            if (!self || self->generation_ != generation || r.cancelled())
                return;
            self->task_.reset();
            if (!r.ok()) {
                self->fail(r.errorText);
                return;
            }
            URLCache::shared().storeResponse(r.url, r.body);
            self->url_ = r.url;
            self->layOut(std::make_shared<const std::string>(r.body), r.header("Content-Type"), true);
        });
        self->task_->resume();
    });
}

void WebView::loadRequest(const std::string& url) {
    start(url, WebNavigationType::Other);
}

void WebView::followLink(const std::string& url) {
    start(url, WebNavigationType::LinkClicked);
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    stopLoading();
    if (auto d = delegate_.lock();
        d && !d->shouldStartLoadWithRequest(*this, baseURL.empty() ? "about:blank" : baseURL, WebNavigationType::Other))
        return;
    cancelLayout();
    leavePage();
    startHelper();
    url_ = baseURL;
    fromString_ = true;
    pendingHTML_ = html;
    loading_ = true;
    unsigned generation = generation_;
    std::weak_ptr<View> weak = sharedView();
    auto source = std::make_shared<const std::string>(html);
    rt::postToMain([weak, generation, source] {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (!self || self->generation_ != generation)
            return;
        if (auto d = self->delegate_.lock())
            d->webViewDidStartLoad(*self);
        if (self->generation_ == generation)
            self->layOut(source, "text/html; charset=utf-8", true);
    });
}

void WebView::reload() {
    if (fromString_)
        loadHTMLString(pendingHTML_, url_);
    else if (!url_.empty())
        start(url_, WebNavigationType::Reload);
}

// Laying out, in the page's helper: a new page is decoded first (off the main thread) and handed to a helper of
// its own; the shown page is laid out again in place, at a new width or with the sizes of pictures that came. One
// layout runs at a time; one asked for meanwhile follows it.
void WebView::layOut(std::shared_ptr<const std::string> source, std::string contentType, bool newPage) {
    if (!newPage && layingOut_) {
        layoutAgain_ = true;
        return;
    }
    if (!newPage && page_ && layout_) {
        layOutAgain();
        return;
    }
    cancelLayout();
    if (layout_)
        leavePage();
    layingOut_ = true;
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    layoutCancelled_ = cancelled;
    const unsigned generation = generation_, layoutGeneration = layoutGeneration_;
    const std::string base = url_;
    const double width = this->width() > 0 ? this->width() : 320, height = this->height() > 0 ? this->height() : 480;
    laidOutWidth_ = width;
    auto sizes = pictureSizes();
    std::weak_ptr<View> weak = sharedView();
    rt::postToGlobal(
        [weak, generation, layoutGeneration, source, contentType, newPage, cancelled, base, width, height, sizes] {
            auto html = source;
            if (newPage)
                html = std::make_shared<const std::string>(WebTextDecoder::decode(*source, contentType));
            if (cancelled->load())
                return;
            auto request = std::make_shared<WebPageMessage>(WebPage::openRequest(*html, base, width, height, sizes));
            rt::postToMain([weak, generation, layoutGeneration, html, request, newPage] {
                auto self = std::static_pointer_cast<WebView>(weak.lock());
                if (!self || self->generation_ != generation || self->layoutGeneration_ != layoutGeneration)
                    return;
                // The helper started with the load, unless it has gone meanwhile.
                if (!self->page_ || self->layout_ || self->page_->end() != WebPageProcess::End::Running) {
                    self->leavePage();
                    self->startHelper();
                }
                auto page = self->page_;
                if (!page) {
                    self->layingOut_ = false;
                    self->layoutCancelled_.reset();
                    if (newPage)
                        self->fail("the page could not be shown: no page helper");
                    return;
                }
                page->open(std::move(*request), [weak, layoutGeneration, page, html, newPage](auto layout) {
                    auto self = std::static_pointer_cast<WebView>(weak.lock());
                    if (!self || self->page_ != page || self->layoutGeneration_ != layoutGeneration)
                        return;
                    self->laidOut(page, std::move(layout), html, newPage);
                });
            });
        });
}

// A helper for the next page, holding none yet; its end, should it end by itself, is heard while it is the view's.
void WebView::startHelper() {
    auto started = std::make_shared<std::weak_ptr<WebPage>>();
    std::weak_ptr<View> weak = sharedView();
    page_ = WebPage::start([weak, started](WebPageProcess::End, const std::string& how) {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (auto page = started->lock(); self && page)
            self->helperEnded(page, how);
    });
    *started = page_;
}

std::map<std::string, Size> WebView::pictureSizes() const {
    std::map<std::string, Size> sizes;
    for (const auto& [url, image] : pictures_->images)
        sizes[url] = image->size();
    return sizes;
}

// A layout came back from the helper, or nothing: the engine gave nothing, or the helper ended (which it reports
// on its own).
void WebView::laidOut(std::shared_ptr<WebPage> page, std::optional<WebPage::Layout> layout,
                      std::shared_ptr<const std::string> html, bool newPage) {
    layingOut_ = false;
    relaying_ = false;
    layoutCancelled_.reset();
    if (layout) {
        show(std::move(page), std::move(*layout), std::move(html), newPage);
        return;
    }
    if (page->end() != WebPageProcess::End::Running)
        return;
    if (newPage) {
        leavePage();
        fail("the page could not be laid out");
        return;
    }
    OMBRA_LOG("the page at {} could not be laid out again: it is read anew", url_);
    layout_.reset();
    reopen();
}

// The shown page read anew in its helper, after a layout again that gave nothing.
void WebView::reopen() {
    if (!page_ || !source_)
        return;
    layingOut_ = true;
    const double width = this->width() > 0 ? this->width() : 320, height = this->height() > 0 ? this->height() : 480;
    laidOutWidth_ = width;
    auto page = page_;
    auto html = source_;
    const unsigned layoutGeneration = layoutGeneration_;
    std::weak_ptr<View> weak = sharedView();
    page->open(WebPage::openRequest(*html, url_, width, height, pictureSizes()),
               [weak, layoutGeneration, page, html](auto layout) {
                   auto self = std::static_pointer_cast<WebView>(weak.lock());
                   if (!self || self->page_ != page || self->layoutGeneration_ != layoutGeneration)
                       return;
                   if (!layout && page->end() == WebPageProcess::End::Running) {
                       self->layingOut_ = false;
                       self->leavePage();
                       return;
                   }
                   self->laidOut(page, std::move(layout), html, false);
               });
}

// The shown page laid out again in place (a new width, pictures that came), so that a page is never held twice:
// the page shows as last drawn until its helper hands the new layout back.
void WebView::layOutAgain() {
    cancelLayout();
    layingOut_ = true;
    relaying_ = true;
    relayingSize_ = layout_->contentSize;
    const double width = this->width() > 0 ? this->width() : 320, height = this->height() > 0 ? this->height() : 480;
    laidOutWidth_ = width;
    const size_t pictures = pictures_->images.size();
    const unsigned layoutGeneration = layoutGeneration_;
    pageLayer_->freeze();
    auto page = page_;
    std::weak_ptr<View> weak = sharedView();
    page->layOutAgain(width, height, pictureSizes(), [weak, layoutGeneration, page, pictures](auto layout) {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (!self || self->page_ != page || self->layoutGeneration_ != layoutGeneration)
            return;
        // A picture that came meanwhile found no page to ask for its size.
        if (layout && layout->needsPictureSizes && self->pictures_->images.size() != pictures)
            self->layoutAgain_ = true;
        self->laidOut(page, std::move(layout), self->source_, false);
    });
}

void WebView::show(std::shared_ptr<WebPage> page, WebPage::Layout layout, std::shared_ptr<const std::string> html,
                   bool newPage) {
    if (newPage) {
        cancelPictures();
        cancelFrames();
        pictures_ = std::make_shared<Fetched>();
    }
    page_ = std::move(page);
    layout_ = std::move(layout);
    source_ = std::move(html);
    relayingSize_ = {0, 0};
    message_->setHidden(true);
    pageLayer_->setPage(page_);
    sizeCanvas();
    setNeedsLayout();
    if (newPage) {
        loading_ = false;
        if (layout_->isCutAtBoxes)
            OMBRA_LOG("page of more than {} boxes (words, spaces and tags): only its start is laid out",
                      layout_->boxes);
        else if (layout_->isCut)
            OMBRA_LOG("page longer than {}: only its start is laid out", rt::byteBoundText(rt::kMaxPageLaidOutBytes));
        title_ = layout_->title;
        text_ = layout_->text;
        scroll_->setContentOffset({0, 0});
        if (auto d = delegate_.lock())
            d->webViewDidFinishLoad(*this);
        if (!page_)
            return; // the delegate moved on
        fetchFrames();
    }
    fetchPictures();
    if (layoutAgain_) {
        layoutAgain_ = false;
        layOut(source_, {}, false);
    } else if (layout_ && width() > 0 && width() != laidOutWidth_) {
        layOut(source_, {}, false);
    }
}

// The page's helper ended by itself: the page could not be shown, and says so in one line; nothing else of the
// program is touched.
void WebView::helperEnded(const std::shared_ptr<WebPage>& page, const std::string& how) {
    if (page != page_)
        return;
    OMBRA_LOG("the page at {} could not be shown: its helper {}", url_, how);
    const bool loading = loading_;
    cancelLayout();
    cancelPictures();
    cancelFrames();
    page_->leave();
    page_.reset();
    layout_.reset();
    relayingSize_ = {0, 0};
    pageLayer_->clear();
    title_.clear();
    text_.clear();
    attachParts();
    message_->setHidden(false);
    setNeedsLayout();
    if (loading)
        fail("the page could not be shown");
}

void WebView::fetchPictures() {
    if (!page_ || !layout_)
        return;
    // A picture at an address that is not for the web shows as one that failed.
    for (const auto& url : layout_->refusedURLs)
        if (pictures_->failed.insert(url).second)
            page_->pictureFailed(url);
    std::weak_ptr<View> weak = sharedView();
    // Each picture is charged to the page from its measured size before it is decoded.
    if (!pictures_->pictureBudget)
        pictures_->pictureBudget = std::make_shared<PictureBudget>(rt::kMaxPagePictureBytes, url_);
    for (const auto& url : layout_->pictureURLs) {
        if (pictures_->asked.count(url))
            continue;
        if (pictures_->asked.size() >= rt::kMaxPagePictures || pictures_->pictureBudget->spent()) {
            if (pictures_->failed.insert(url).second)
                page_->pictureFailed(url);
            continue;
        }
        pictures_->asked.insert(url);
        auto pictures = pictures_;
        auto op = WebImageManager::shared().downloadImage(
            url,
            [weak, pictures](std::shared_ptr<Image> image, const std::string&, ImageCacheType, const std::string& url) {
                auto self = std::static_pointer_cast<WebView>(weak.lock());
                if (!self || self->pictures_ != pictures)
                    return;
                self->pictureArrived(url, std::move(image));
            },
            pictures_->pictureBudget);
        if (op)
            pictureLoads_.push_back(op);
    }
}

// Each frame of the page loads as a page of its own: the delegate is asked, hears its start and its finish or
// failure, and the frame is laid out at its box in the page's helper, beside the page.
void WebView::fetchFrames() {
    if (!page_ || !layout_ || layout_->frameURLs.empty())
        return;
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    framesCancelled_ = cancelled;
    auto pictures = pictures_;
    auto page = page_;
    const auto frameURLs = layout_->frameURLs;
    const auto frameSizes = layout_->frameSizes;
    std::weak_ptr<View> weak = sharedView();
    size_t count = 0;
    for (const auto& url : frameURLs) {
        if (count++ >= rt::kMaxPageFrames)
            break;
        auto d = delegate_.lock();
        if (d && !d->shouldStartLoadWithRequest(*this, url, WebNavigationType::Other))
            continue;
        if (framesCancelled_ != cancelled)
            return; // the delegate moved on
        net::HttpTask::Request request;
        request.url = url;
        request.timeout = kTimeout;
        request.maxBodyBytes = rt::kMaxPageBytes;
        auto found = frameSizes.find(url);
        Size box = found != frameSizes.end() ? found->second : Size{0, 0};
        auto task = net::HttpTask::create(request, [weak, pictures, page, cancelled, url,
                                                    box](const net::HttpTask::Result& r) {
            auto self = std::static_pointer_cast<WebView>(weak.lock());
            if (!self || cancelled->load() || self->pictures_ != pictures || self->page_ != page || r.cancelled())
                return;
            if (!r.ok()) {
                self->frameEnded(url, false, r.errorText);
                return;
            }
            // The frames lay out within one page's share of bytes between them; a frame past it fails.
            size_t share = rt::kMaxPageLaidOutBytes - std::min(pictures->frameBytes, rt::kMaxPageLaidOutBytes);
            if (share == 0) {
                OMBRA_LOG("the frame at {} is not laid out: the page's frames have taken {}", url,
                          rt::byteBoundText(rt::kMaxPageLaidOutBytes));
                self->frameEnded(url, false, "the page's frames are too large");
                return;
            }
            share = std::min(share, r.body.size());
            pictures->frameBytes += share;
            auto body = std::make_shared<const std::string>(r.body);
            std::string type = r.header("Content-Type");
            const std::string base = r.url;
            rt::postToGlobal([weak, pictures, page, cancelled, url, body, type, base, box, share] {
                auto request = std::make_shared<WebPageMessage>(
                    WebPage::frameRequest(url, WebTextDecoder::decode(*body, type), base,
                                          {std::max(1.0, box.width), std::max(1.0, box.height)}, share));
                rt::postToMain([weak, pictures, page, cancelled, url, request] {
                    auto self = std::static_pointer_cast<WebView>(weak.lock());
                    if (!self || cancelled->load() || self->pictures_ != pictures || self->page_ != page)
                        return;
                    page->layOutFrame(std::move(*request), [weak, pictures, page, cancelled, url](auto frame) {
                        auto self = std::static_pointer_cast<WebView>(weak.lock());
                        // Nothing: the helper ended, which the view hears on its own.
                        if (!self || !frame || cancelled->load() || self->pictures_ != pictures || self->page_ != page)
                            return;
                        if (frame->laidOut) {
                            pictures->frames[url] = *frame;
                            self->pageLayer_->picturesChanged();
                            self->frameEnded(url, true, "");
                        } else if (frame->boxesSpent) {
                            OMBRA_LOG("the frame at {} is not laid out: the page and its frames have taken {} boxes",
                                      url, rt::kMaxPageBoxes);
                            self->frameEnded(url, false, "the page's frames are too large");
                        } else {
                            self->frameEnded(url, false, "the frame could not be laid out");
                        }
                    });
                });
            });
        });
        frameLoads_[url] = task;
        if (d)
            d->webViewDidStartLoad(*this);
        if (framesCancelled_ != cancelled)
            return;
        task->resume();
    }
}

void WebView::frameEnded(const std::string& url, bool laidOut, const std::string& error) {
    frameLoads_.erase(url);
    if (auto d = delegate_.lock()) {
        if (laidOut)
            d->webViewDidFinishLoad(*this);
        else
            d->didFailLoadWithError(*this, error);
    }
}

void WebView::pictureArrived(const std::string& url, std::shared_ptr<Image> image) {
    const bool came = image != nullptr;
    if (page_) {
        if (came)
            page_->addPicture(url, *image);
        else
            page_->pictureFailed(url);
    }
    if (came)
        pictures_->images[url] = std::move(image);
    else
        pictures_->failed.insert(url);
    // A page laid out again for the picture's size shows its last tiles meanwhile; else its tiles are drawn again.
    if (came && layout_ && layout_->needsPictureSizes)
        layOut(source_, {}, false);
    else
        pageLayer_->picturesChanged();
}

void WebView::tapped(Point point) {
    if (!page_ || !layout_ || layingOut_)
        return;
    std::string link = page_->linkAt(point);
    // Scripts, files and any other scheme behind a link load nothing; the page stays.
    if (link.empty() || !net::HttpTask::isSupportedUrl(link))
        return;
    // A link to a place on this same page scrolls there, asked for as any link is, and loads nothing.
    size_t hash = link.find('#');
    if (hash != std::string::npos && link.compare(0, hash, url_, 0, url_.find('#')) == 0) {
        if (auto d = delegate_.lock(); d && !d->shouldStartLoadWithRequest(*this, link, WebNavigationType::LinkClicked))
            return;
        if (!page_ || !layout_)
            return; // the delegate replaced the page
        double top = page_->anchorTop(link.substr(hash + 1));
        if (top < 0)
            return;
        auto scroll = scrollView();
        double most = std::max(0.0, scroll->contentSize().height - scroll->bounds().height());
        scroll->setContentOffset({scroll->contentOffset().x, std::min(top, most)});
        return;
    }
    followLink(link);
}

void WebView::fail(const std::string& error) {
    loading_ = false;
    // A helper that was to take the page holds nothing: it goes.
    if (page_ && !layout_)
        leavePage();
    if (auto d = delegate_.lock())
        d->didFailLoadWithError(*this, error);
}

} // namespace web
