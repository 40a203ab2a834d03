#include "platform/web/WebView.h"

#include "platform/net/HttpTask.h"
#include "platform/rt/Log.h"
#include "platform/rt/MainLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/PictureBudget.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/URLCache.h"
#include "platform/ui/WebImageManager.h"
#include "platform/web/WebDocument.h"
#include "platform/web/WebPageLayer.h"
#include "platform/web/WebTextDecoder.h"

#include <algorithm>

namespace web {

using namespace ui;

namespace {

// A laid-out page takes as long to free as its boxes are many: the last hold on it goes on the global queue.
void releaseOffMain(std::shared_ptr<WebDocument> page) {
    if (page)
        rt::postToGlobal([page = std::move(page)]() mutable { page.reset(); });
}

// The frames' pages of what a page fetched, freed off the main loop.
void releaseFrames(WebPictures& fetched) {
    for (auto& [url, page] : fetched.frames)
        releaseOffMain(std::move(page));
    fetched.frames.clear();
}

} // namespace

WebView::WebView() : WebView(Rect{0, 0, 320, 480}) {}

WebView::WebView(const Rect& frame) : View(frame) {
    scroll_ = std::make_shared<ScrollView>(Rect{0, 0, frame.width(), frame.height()});
    scroll_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    canvas_ = std::make_shared<View>(Rect{0, 0, frame.width(), 0});
    pageLayer_ = std::make_shared<WebPageLayer>();
    pageLayer_->name = "page";
    canvas_->layer()->addSublayer(pageLayer_);
    pictures_ = std::make_shared<WebPictures>();
    setBackgroundColor(Color::white());
}

WebView::~WebView() {
    if (task_)
        task_->cancel();
    cancelLayout();
    cancelPictures();
    cancelFrames();
    pageLayer_->setDocument(nullptr, nullptr);
    releaseOffMain(std::move(document_));
    releaseFrames(*pictures_);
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

const WebPictures& WebView::fetched() const {
    return *pictures_;
}

std::vector<std::string> WebView::refusedURLs() const {
    return document_ ? document_->refusedURLs() : std::vector<std::string>{};
}

void WebView::attachParts() {
    if (weak_from_this().expired())
        return;
    if (scroll_->superview().get() != this)
        addSubview(scroll_);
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
    // While the page is laid out again, it keeps the size it had.
    Size content = document_ ? document_->contentSize() : relayingSize_;
    canvas_->setFrame({0, 0, width(), content.height});
    pageLayer_->setFrame({0, 0, width(), content.height});
    scroll_->setContentSize({width(), content.height});
    // A new width lays the page out again, off the main thread; the old layout shows until then.
    if (document_ && source_ && width() > 0 && width() != laidOutWidth_ && !loading_)
        layOut(source_, {}, false);
}

// Loading.

void WebView::stopLoading() {
    ++generation_;
    if (task_) {
        task_->cancel();
        task_.reset();
    }
    cancelFrames();
    // The shown page laid out again stays the shown page.
    if (loading_ && !relaying_)
        cancelLayout();
    loading_ = false;
}

void WebView::cancelLayout() {
    if (layoutCancelled_)
        layoutCancelled_->store(true);
    layoutCancelled_.reset();
    layingOut_ = false;
    layoutAgain_ = false;
    relaying_ = false;
    relayingSize_ = {0, 0};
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
        request.maxBodyBytes = kMaxPageBytes;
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

// Laying out, off the main thread: a new page is decoded first; the shown page again at a new width or with the
// sizes of pictures that came. One layout runs at a time; one asked for meanwhile follows it.
void WebView::layOut(std::shared_ptr<const std::string> source, std::string contentType, bool newPage) {
    if (!newPage && layingOut_) {
        layoutAgain_ = true;
        return;
    }
    if (!newPage && document_) {
        layOutAgain();
        return;
    }
    cancelLayout();
    layingOut_ = true;
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    layoutCancelled_ = cancelled;
    WebDocument::Options options = layoutOptions(cancelled);
    unsigned generation = generation_;
    std::weak_ptr<View> weak = sharedView();
    rt::postToGlobal([weak, generation, source, contentType, newPage, options, cancelled] {
        auto html = source;
        if (newPage)
            html = std::make_shared<const std::string>(WebTextDecoder::decode(*source, contentType));
        if (cancelled->load())
            return;
        auto document = WebDocument::make(*html, options);
        rt::postToMain([weak, generation, html, document, newPage, cancelled]() mutable {
            auto self = std::static_pointer_cast<WebView>(weak.lock());
            if (!self || cancelled->load() || self->generation_ != generation) {
                releaseOffMain(std::move(document));
                return;
            }
            self->layingOut_ = false;
            self->layoutCancelled_.reset();
            if (!document) {
                if (newPage)
                    self->fail("the page could not be laid out");
                return;
            }
            self->show(document, html, newPage);
        });
    });
}

WebDocument::Options WebView::layoutOptions(std::shared_ptr<std::atomic<bool>> cancelled) {
    WebDocument::Options options;
    options.baseURL = url_;
    options.width = width() > 0 ? width() : 320;
    options.height = height() > 0 ? height() : 480;
    options.cancelled = std::move(cancelled);
    for (const auto& [url, image] : pictures_->images)
        options.pictureSizes[url] = image->size();
    laidOutWidth_ = options.width;
    return options;
}

// The shown page laid out again in place (a new width, pictures that came), so that a page is never held twice:
// the view lets go of it meanwhile, and the page shows as last drawn until the worker hands it back.
void WebView::layOutAgain() {
    cancelLayout();
    layingOut_ = true;
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    layoutCancelled_ = cancelled;
    WebDocument::Options options = layoutOptions(cancelled);
    relaying_ = true;
    relayingSize_ = document_->contentSize();
    const size_t pictures = pictures_->images.size();
    auto document = std::move(document_);
    pageLayer_->freeze();
    std::weak_ptr<View> weak = sharedView();
    rt::postToGlobal([weak, document, options, cancelled, pictures]() mutable {
        if (!document->layOutAgain(options))
            document.reset(); // half laid out: of no use to anyone
        rt::postToMain([weak, document, cancelled, pictures]() mutable {
            auto self = std::static_pointer_cast<WebView>(weak.lock());
            if (!self || cancelled->load() || self->layoutCancelled_ != cancelled) {
                releaseOffMain(std::move(document));
                return;
            }
            self->layingOut_ = false;
            self->relaying_ = false;
            self->layoutCancelled_.reset();
            if (!document) {
                OMBRA_LOG("the page at {} could not be laid out again: it is read anew", self->url_);
                self->layOut(self->source_, {}, false);
                return;
            }
            // A picture that came meanwhile found no page to ask for its size.
            if (document->needsPictureSizes() && self->pictures_->images.size() != pictures)
                self->layoutAgain_ = true;
            self->show(std::move(document), self->source_, false);
        });
    });
}

void WebView::show(std::shared_ptr<WebDocument> document, std::shared_ptr<const std::string> html, bool newPage) {
    auto shownFrames = pictures_;
    if (newPage) {
        cancelPictures();
        cancelFrames();
        pictures_ = std::make_shared<WebPictures>();
    }
    auto shown = std::exchange(document_, std::move(document));
    source_ = std::move(html);
    relayingSize_ = {0, 0};
    pageLayer_->setDocument(document_, pictures_);
    if (shown != document_)
        releaseOffMain(std::move(shown));
    if (shownFrames != pictures_)
        releaseFrames(*shownFrames);
    setNeedsLayout();
    if (newPage) {
        loading_ = false;
        pictures_->frameBoxes = std::make_shared<std::atomic<size_t>>(
            WebDocument::kMaxBoxes - std::min(WebDocument::kMaxBoxes, document_->boxes()));
        if (document_->isCutAtBoxes())
            OMBRA_LOG("page of more than {} boxes (words, spaces and tags): only its start is laid out",
                      document_->boxes());
        else if (document_->isCut())
            OMBRA_LOG("page longer than {} bytes: only its start is laid out", WebDocument::kMaxLaidOutBytes);
        title_ = document_->title();
        text_ = document_->text();
        scroll_->setContentOffset({0, 0});
        if (auto d = delegate_.lock())
            d->webViewDidFinishLoad(*this);
        fetchFrames();
    }
    fetchPictures();
    if (layoutAgain_) {
        layoutAgain_ = false;
        layOut(source_, {}, false);
    } else if (document_ && width() > 0 && width() != laidOutWidth_) {
        layOut(source_, {}, false);
    }
}

void WebView::fetchPictures() {
    if (!document_)
        return;
    // A picture at an address that is not for the web shows as one that failed.
    for (const auto& url : document_->refusedURLs())
        pictures_->failed.insert(url);
    std::weak_ptr<View> weak = sharedView();
    // Each picture is charged to the page from its measured size before it is decoded.
    if (!pictures_->pictureBudget)
        pictures_->pictureBudget = std::make_shared<PictureBudget>(kMaxPictureBytes, url_);
    for (const auto& url : document_->pictureURLs()) {
        if (pictures_->asked.count(url))
            continue;
        if (pictures_->asked.size() >= kMaxPictures || pictures_->pictureBudget->spent()) {
            pictures_->failed.insert(url);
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
// failure, and the frame is laid out at its box off the main thread.
void WebView::fetchFrames() {
    if (!document_ || document_->frameURLs().empty())
        return;
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    framesCancelled_ = cancelled;
    auto pictures = pictures_;
    std::weak_ptr<View> weak = sharedView();
    size_t count = 0;
    for (const auto& url : document_->frameURLs()) {
        if (count++ >= kMaxFrames)
            break;
        auto d = delegate_.lock();
        if (d && !d->shouldStartLoadWithRequest(*this, url, WebNavigationType::Other))
            continue;
        if (framesCancelled_ != cancelled)
            return; // the delegate moved on
        net::HttpTask::Request request;
        request.url = url;
        request.timeout = kTimeout;
        request.maxBodyBytes = kMaxPageBytes;
        Size box = document_->frameSize(url);
        auto task =
            net::HttpTask::create(request, [weak, pictures, cancelled, url, box](const net::HttpTask::Result& r) {
                auto self = std::static_pointer_cast<WebView>(weak.lock());
                if (!self || cancelled->load() || self->pictures_ != pictures || r.cancelled())
                    return;
                if (!r.ok()) {
                    self->frameEnded(url, nullptr, r.errorText);
                    return;
                }
                // The frames lay out within one page's share of bytes between them; a frame past it fails.
                size_t share =
                    WebDocument::kMaxLaidOutBytes - std::min(pictures->frameBytes, WebDocument::kMaxLaidOutBytes);
                if (share == 0) {
                    OMBRA_LOG("the frame at {} is not laid out: the page's frames have taken {} bytes", url,
                              WebDocument::kMaxLaidOutBytes);
                    self->frameEnded(url, nullptr, "the page's frames are too large");
                    return;
                }
                if (pictures->frameBoxes->load() == 0) {
                    OMBRA_LOG("the frame at {} is not laid out: the page and its frames have taken {} boxes", url,
                              WebDocument::kMaxBoxes);
                    self->frameEnded(url, nullptr, "the page's frames are too large");
                    return;
                }
                share = std::min(share, r.body.size());
                pictures->frameBytes += share;
                WebDocument::Options options;
                options.maxBytes = share;
                options.boxPool = pictures->frameBoxes;
                options.baseURL = r.url;
                options.width = std::max(1.0, box.width);
                options.height = std::max(1.0, box.height);
                options.cancelled = cancelled;
                auto body = std::make_shared<const std::string>(r.body);
                std::string type = r.header("Content-Type");
                rt::postToGlobal([weak, pictures, cancelled, url, body, type, options] {
                    auto page = WebDocument::make(WebTextDecoder::decode(*body, type), options);
                    rt::postToMain([weak, pictures, cancelled, url, page]() mutable {
                        auto self = std::static_pointer_cast<WebView>(weak.lock());
                        if (!self || cancelled->load() || self->pictures_ != pictures) {
                            releaseOffMain(std::move(page));
                            return;
                        }
                        self->frameEnded(url, page, page ? "" : "the frame could not be laid out");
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

void WebView::frameEnded(const std::string& url, std::shared_ptr<WebDocument> page, const std::string& error) {
    frameLoads_.erase(url);
    bool laidOut = page != nullptr;
    if (laidOut) {
        pictures_->frames[url] = std::move(page);
        pageLayer_->picturesChanged();
    }
    if (auto d = delegate_.lock()) {
        if (laidOut)
            d->webViewDidFinishLoad(*this);
        else
            d->didFailLoadWithError(*this, error);
    }
}

void WebView::pictureArrived(const std::string& url, std::shared_ptr<Image> image) {
    const bool came = image != nullptr;
    if (came)
        pictures_->images[url] = std::move(image);
    else
        pictures_->failed.insert(url);
    pageLayer_->picturesChanged();
    if (came && document_ && document_->needsPictureSizes())
        layOut(source_, {}, false);
}

void WebView::tapped(Point point) {
    if (!document_)
        return;
    std::string link = document_->linkAt(point);
    // Scripts, files and any other scheme behind a link load nothing; the page stays.
    if (link.empty() || !net::HttpTask::isSupportedUrl(link))
        return;
    // A link to a place on this same page scrolls there, asked for as any link is, and loads nothing.
    size_t hash = link.find('#');
    if (hash != std::string::npos && link.compare(0, hash, url_, 0, url_.find('#')) == 0) {
        if (auto d = delegate_.lock(); d && !d->shouldStartLoadWithRequest(*this, link, WebNavigationType::LinkClicked))
            return;
        if (!document_)
            return; // the delegate replaced the page
        double top = document_->anchorTop(link.substr(hash + 1));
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
    if (auto d = delegate_.lock())
        d->didFailLoadWithError(*this, error);
}

} // namespace web
