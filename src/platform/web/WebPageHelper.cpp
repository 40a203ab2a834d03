/*
 * Runs in the page helper process and answers the application over one socket: it reads a request,
 * does the work, and writes the reply, one request at a time. serve receives and dispatches each
 * request. A run of frame requests that are already waiting is gathered, laid out on parallel
 * threads, and each one gets its own reply. Every other request goes through answer to a handler
 * that reads fields in the order the sender wrote them. Before each step the processor-time limit
 * is raised just enough for it. The laid-out page, its pictures and its frames persist between
 * requests, and requests made before a successful open get empty or refusing answers.
 */
#include "platform/web/WebPageHelper.h"

#include "platform/rt/Limits.h"
#include "platform/ui/Image.h"
#include "platform/web/WebSharedPixels.h"
#include "platform/web/WebTextDecoder.h"

#include <cairo.h>
#include <poll.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace web {

namespace {

using Kind = WebPageMessage::Kind;

// A tile is at most a screen's side in pixels each way (the screen itself is bounded so).
constexpr int kMaxTileSidePixels = 8192;

// Reads a count, then that many (url, width, height) entries. The loop also stops once the message
// runs short, so a huge count ends at the first failed read rather than spinning; a repeated url
// keeps its last size.
std::map<std::string, ui::Size> readSizes(WebPageMessage& m) {
    std::map<std::string, ui::Size> sizes;
    const uint64_t count = m.number();
    for (uint64_t i = 0; i < count && m.ok(); ++i) {
        std::string url = m.text();
        const double w = m.real(), h = m.real();
        sizes[std::move(url)] = {w, h};
    }
    return sizes;
}

} // namespace

WebPageHelper::WebPageHelper(int socket, double stepSeconds) : socket_(socket), stepSeconds_(stepSeconds) {}

// The kernel ends the helper past twice the time of this many steps from now: a backstop behind the application.
void WebPageHelper::limitTime(size_t steps) const {
    // Uses processor time already spent, user plus system, because RLIMIT_CPU counts total time
    // since the process started rather than time from now.
    rusage used{};
    ::getrusage(RUSAGE_SELF, &used);
    const double seconds = double(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                           double(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
    rlimit cpu{};
    ::getrlimit(RLIMIT_CPU, &cpu);
    // Example: 3.2 s used, stepSeconds 2 and one step give 3.2 + 4 + 1 = 8.2, truncated to 8 s.
    // The hard limit caps it, because the soft limit may not exceed it.
    cpu.rlim_cur = std::min<rlim_t>(cpu.rlim_max, rlim_t(seconds + 2 * stepSeconds_ * double(steps) + 1));
    ::setrlimit(RLIMIT_CPU, &cpu);
}

void WebPageHelper::serve() {
    std::optional<WebPageMessage> next;
    for (;;) {
        // A non-frame request read while gathering frames is held in next and served on the
        // following turn, so it is neither lost nor reordered.
        auto request = next ? std::move(next) : WebPageMessage::receive(socket_, rt::kMaxPageMessageBytes);
        next.reset();
        // A closed socket or a malformed or oversized message ends the loop.
        if (!request)
            return;
        if (request->kind() == Kind::Frame) {
            // The frames asked together are laid out side by side.
            std::vector<WebPageMessage> batch;
            batch.push_back(std::move(*request));
            // A poll timeout of zero only takes frame requests that have already arrived; it never
            // waits for more.
            for (pollfd p{socket_, POLLIN, 0}; ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);) {
                auto more = WebPageMessage::receive(socket_, rt::kMaxPageMessageBytes);
                if (!more)
                    return;
                if (more->kind() != Kind::Frame) {
                    next = std::move(more);
                    break;
                }
                batch.push_back(std::move(*more));
            }
            limitTime(batch.size());
            // frames sends its own replies, one per request, so nothing more is sent here.
            if (!frames(batch))
                return;
            continue;
        }
        limitTime(1);
        auto reply = answer(*request);
        // Stops on a request that is not one (answer gives nothing), or when the reply cannot be
        // written.
        if (!reply || !reply->send(socket_))
            return;
    }
}

std::optional<WebPageMessage> WebPageHelper::answer(WebPageMessage& request) {
    switch (request.kind()) {
    case Kind::Open:
        return open(request);
    case Kind::LayOutAgain:
        return layOutAgain(request);
    case Kind::Picture:
        picture(request);
        // Picture requests get an empty Done reply even when the picture failed. Each request gets
        // exactly one reply, so the sender stays in step.
        return WebPageMessage(Kind::Done);
    case Kind::PictureFailed:
        fetched_.failed.insert(request.text());
        return WebPageMessage(Kind::Done);
    case Kind::Draw:
        return draw(request);
    case Kind::LinkAt: {
        const double x = request.real(), y = request.real();
        WebPageMessage reply(Kind::Link);
        // With no page held, an empty link means nothing was hit; the anchor's answer is -1.
        reply.putText(page_ ? page_->linkAt({x, y}) : std::string());
        return reply;
    }
    case Kind::AnchorTop: {
        const std::string fragment = request.text();
        WebPageMessage reply(Kind::Top);
        reply.putDouble(page_ ? page_->anchorTop(fragment) : -1);
        return reply;
    }
    case Kind::Lines:
        return lines();
    case Kind::Pages: {
        const bool forget = request.number() != 0;
        WebPageMessage reply(Kind::PagesAre);
        // Both counts are read before forgetting, so the reply still carries the peak that is
        // about to be reset.
        reply.putNumber(WebDocument::alive());
        reply.putNumber(WebDocument::mostAlive());
        if (forget)
            WebDocument::forgetMostAlive();
        return reply;
    }
    default:
        // Not a request: the other side is not the application.
        return std::nullopt;
    }
}

WebPageMessage WebPageHelper::open(WebPageMessage& request) {
    WebDocument::Options options;
    // Every field is read before ok() is checked; a short message leaves the defaults, so only the
    // final check matters.
    const std::string html = request.text();
    options.baseURL = request.text();
    options.width = request.real();
    options.height = request.real();
    options.maxBytes = request.number();
    options.pictureSizes = readSizes(request);
    if (!request.ok())
        return WebPageMessage(Kind::NotLaid);
    // One page a helper: a page opened again replaces the one it held.
    page_.reset();
    fetched_ = WebPictures();
    page_ = WebDocument::make(html, options);
    // When the engine gives nothing, no page is held afterwards, because the old one is already
    // gone.
    if (!page_)
        return WebPageMessage(Kind::NotLaid);
    // Frames share what remains of the box budget, and threads draw on it together through an
    // atomic. Example: with a budget of 1000 and a page of 700 boxes, frames get 300. A page of
    // 1200 leaves 0 rather than wrapping around.
    fetched_.frameBoxes =
        std::make_shared<std::atomic<size_t>>(rt::kMaxPageBoxes - std::min(rt::kMaxPageBoxes, page_->boxes()));
    return laid();
}

WebPageMessage WebPageHelper::layOutAgain(WebPageMessage& request) {
    WebDocument::Options options;
    options.width = request.real();
    options.height = request.real();
    options.pictureSizes = readSizes(request);
    if (!page_ || !request.ok() || !page_->layOutAgain(options)) {
        // After this, later requests answer as if no page were open.
        page_.reset(); // half laid out: of no use to anyone
        return WebPageMessage(Kind::NotLaid);
    }
    return laid();
}

WebPageMessage WebPageHelper::laid() const {
    // The field order here is the wire format, and the reader has to follow it exactly. Frame
    // sizes follow in frameURLs order with no keys, and the flags go as numbers 0 or 1.
    WebPageMessage reply(Kind::Laid);
    const ui::Size size = page_->contentSize();
    reply.putDouble(size.width);
    reply.putDouble(size.height);
    reply.putDouble(page_->scale());
    reply.putDouble(page_->layoutWidth());
    reply.putText(page_->title());
    reply.putText(page_->text());
    reply.putTexts(page_->pictureURLs());
    reply.putTexts(page_->refusedURLs());
    reply.putTexts(page_->frameURLs());
    for (const auto& url : page_->frameURLs()) {
        const ui::Size box = page_->frameSize(url);
        reply.putDouble(box.width);
        reply.putDouble(box.height);
    }
    reply.putNumber(page_->needsPictureSizes());
    reply.putNumber(page_->isCut());
    reply.putNumber(page_->boxes());
    reply.putNumber(page_->isCutAtBoxes());
    reply.putNumber(page_->gridSlots());
    reply.putNumber(page_->elementCount());
    reply.putNumber(page_->depth());
    return reply;
}

// A picture's pixels, handed over premultiplied, become a picture of this side's own.
void WebPageHelper::picture(WebPageMessage& request) {
    const std::string url = request.text();
    // Fields arrive as width, height, stride and scale, and the pixels arrive as the file attached
    // to the message.
    const int width = int(request.number()), height = int(request.number()), stride = int(request.number());
    const double scale = request.real();
    // The product is computed in 64 bits so that two large sides cannot overflow before the
    // comparison with the pixel limit.
    if (!request.ok() || width <= 0 || height <= 0 || int64_t(width) * height > rt::kMaxPicturePixels) {
        fetched_.failed.insert(url);
        return;
    }
    auto pixels = WebSharedPixels::adopt(request.takeFile(), width, height, stride);
    if (!pixels) {
        fetched_.failed.insert(url);
        return;
    }
    std::vector<unsigned char> rgba(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(pixels->data() + size_t(y) * size_t(stride));
        for (int x = 0; x < width; ++x) {
            // Each pixel is a 32-bit word with alpha in the top byte, then red, green and blue.
            const uint32_t p = row[x];
            const uint32_t a = p >> 24;
            unsigned char* out = rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
            // Undoes premultiplication, rounding to nearest. Example: alpha 128 and a stored
            // channel of 64 give (16320 + 64) / 128 = 128. Fully transparent pixels become 0, and
            // the min guards values above alpha.
            auto unpremultiplied = [a](uint32_t c) { return a == 0 ? 0u : std::min(255u, (c * 255 + a / 2) / a); };
            out[0] = static_cast<unsigned char>(unpremultiplied((p >> 16) & 0xFF));
            out[1] = static_cast<unsigned char>(unpremultiplied((p >> 8) & 0xFF));
            out[2] = static_cast<unsigned char>(unpremultiplied(p & 0xFF));
            out[3] = static_cast<unsigned char>(a);
        }
    }
    // Releases the shared pixels before the image is built, since every byte has already been
    // copied into rgba.
    pixels.reset();
    if (auto image = ui::Image::fromPixels(rgba.data(), width, height, scale > 0 ? scale : 1))
        fetched_.images[url] = std::move(image);
    else
        fetched_.failed.insert(url);
}

// A frame's page to lay out beside the page, or why it is not.
struct WebPageHelper::FrameWork {
    std::string url;
    std::string html;
    WebDocument::Options options;
    // -1 means it is still to be laid out. The value is sent as is in FrameNotLaid.
    int refused = -1; // 0: it could not be laid out; 1: the page and its frames have taken every box
    std::shared_ptr<WebDocument> page;
};

WebPageHelper::FrameWork WebPageHelper::readFrame(WebPageMessage& request) const {
    FrameWork work;
    work.url = request.text();
    work.html = request.text();
    work.options.baseURL = request.text();
    work.options.width = request.real();
    work.options.height = request.real();
    work.options.maxBytes = request.number();
    // A malformed request, or no page to attach the frame to, refuses it as not laid out. No boxes
    // left refuses it as the budget being spent.
    if (!request.ok() || !page_)
        work.refused = 0;
    else if (!fetched_.frameBoxes || fetched_.frameBoxes->load() == 0)
        work.refused = 1;
    // Frames that are laid out draw their boxes from the pool the current page set up in open.
    work.options.boxPool = fetched_.frameBoxes;
    return work;
}

WebPageMessage WebPageHelper::frameLaid(FrameWork& work) {
    // It was meant to be laid out, but the engine gave nothing.
    if (work.refused < 0 && !work.page)
        work.refused = 0;
    if (work.refused >= 0) {
        WebPageMessage refused(Kind::FrameNotLaid);
        refused.putText(work.url);
        refused.putNumber(uint64_t(work.refused));
        return refused;
    }
    WebPageMessage reply(Kind::FrameLaid);
    reply.putText(work.url);
    reply.putText(work.page->title());
    reply.putText(work.page->text());
    // The frame's document is kept by url for drawing the page. A frame asked for again replaces
    // the earlier one.
    fetched_.frames[work.url] = std::move(work.page);
    return reply;
}

// Lays out frames side by side, each on a thread of its own (the engine's fonts are shared under a lock), then
// answers for each in the order asked. False when the application has gone.
bool WebPageHelper::frames(std::vector<WebPageMessage>& requests) {
    // works is filled completely before any thread starts and never resized afterwards, so the
    // references the threads hold stay valid.
    std::vector<FrameWork> works;
    for (auto& request : requests)
        works.push_back(readFrame(request));
    std::vector<std::thread> threads;
    for (auto& work : works)
        if (work.refused < 0)
            threads.emplace_back([&work] { work.page = WebDocument::make(work.html, work.options); });
    // Every thread is joined before any result is read or any reply is sent.
    for (auto& thread : threads)
        thread.join();
    // Replies go out in request order, including refused frames, so each request gets one answer.
    for (auto& work : works)
        if (!frameLaid(work).send(socket_))
            return false;
    return true;
}

WebPageMessage WebPageHelper::draw(WebPageMessage& request) {
    const ui::Rect area = request.rect();
    const double scale = request.real();
    WebPageMessage reply(Kind::Drawn);
    // Tile size in pixels, rounded up. Example: a 375 × 512 point area at scale 2 gives 750 ×
    // 1024.
    const double w = std::ceil(area.width() * scale), h = std::ceil(area.height() * scale);
    std::shared_ptr<WebSharedPixels> pixels;
    // The checks also keep the tile within kMaxTileSidePixels before the casts to int.
    if (page_ && request.ok() && scale > 0 && w >= 1 && h >= 1 && w <= kMaxTileSidePixels && h <= kMaxTileSidePixels)
        pixels = WebSharedPixels::create(int(w), int(h));
    if (!pixels) {
        // A tile that cannot be drawn is answered as 0 × 0 with stride 0 and no file.
        reply.putNumber(0);
        reply.putNumber(0);
        reply.putNumber(0);
        return reply;
    }
    cairo_t* cr = cairo_create(pixels->surface());
    // Scaling first and then translating maps the area's top-left point to pixel (0, 0); the clip
    // keeps drawing inside the area.
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -area.x(), -area.y());
    cairo_rectangle(cr, area.x(), area.y(), area.width(), area.height());
    cairo_clip(cr);
    page_->draw(cr, area, fetched_);
    cairo_destroy(cr);
    // Flushes Cairo's pending writes so the pixels are in the shared memory before another process
    // reads them.
    cairo_surface_flush(pixels->surface());
    reply.putNumber(uint64_t(pixels->width()));
    reply.putNumber(uint64_t(pixels->height()));
    reply.putNumber(uint64_t(pixels->stride()));
    // The message closes whatever descriptor it holds when it is destroyed, so it is given one of
    // its own.
    reply.attachFile(pixels->duplicateFile());
    return reply;
}

WebPageMessage WebPageHelper::lines() const {
    WebPageMessage reply(Kind::LinesAre);
    if (!page_) {
        reply.putNumber(0);
        return reply;
    }
    const auto all = page_->lines();
    // A count comes first, then the text and box of each line.
    reply.putNumber(all.size());
    for (const auto& line : all) {
        reply.putText(line.text);
        reply.putRect(line.box);
    }
    return reply;
}

} // namespace web
