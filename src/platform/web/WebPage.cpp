/*
 * Drives a page laid out in a separate process through WebPageProcess: each call builds a
 * WebPageMessage, sends it with ask (answer arrives in a callback) or askAndWait (answer awaited
 * for a bounded time), and reads the answer's fields in the exact order the other side writes
 * them. A result is dropped whenever the answer is missing, of the wrong kind, or its reads fail
 * (ok() false). Layouts are also kept in layout_, but only while the page is still alive, as the
 * callbacks hold it weakly. Picture and tile pixels travel as shared buffers whose file is
 * attached to the message.
 */
#include "platform/web/WebPage.h"

#include "platform/rt/Limits.h"
#include "platform/ui/Image.h"
#include "platform/web/WebSharedPixels.h"

#include <cairo.h>

#include <cstring>

namespace web {

using Kind = WebPageMessage::Kind;

namespace {

// What a tap or a look-up waits for at most: the main loop is never held longer than a moment.
constexpr double kAskWaitSeconds = 1;

// Writes the count first, then url, width and height per entry; the map iterates in url order.
void putSizes(WebPageMessage& m, const std::map<std::string, ui::Size>& sizes) {
    m.putNumber(sizes.size());
    for (const auto& [url, size] : sizes) {
        m.putText(url);
        m.putDouble(size.width);
        m.putDouble(size.height);
    }
}

} // namespace

// Yields null when the process cannot be started; ended is handed on to the process.
std::shared_ptr<WebPage> WebPage::start(Ended ended) {
    auto process = WebPageProcess::start(std::move(ended));
    if (!process)
        return nullptr;
    return std::shared_ptr<WebPage>(new WebPage(std::move(process)));
}

WebPage::~WebPage() {
    process_->leave();
}

void WebPage::leave() {
    process_->leave();
}

// Field order is the protocol: markup, base URL, width, height, the bound on laid-out bytes, then
// the picture sizes.
WebPageMessage WebPage::openRequest(const std::string& utf8, const std::string& baseURL, double width, double height,
                                    const std::map<std::string, ui::Size>& pictureSizes) {
    WebPageMessage m(Kind::Open);
    m.putText(utf8);
    m.putText(baseURL);
    m.putDouble(width);
    m.putDouble(height);
    m.putNumber(rt::kMaxPageLaidOutBytes);
    putSizes(m, pictureSizes);
    return m;
}

// Reads every field before checking ok() once at the end, so a short or broken answer yields
// nothing even if earlier fields were read. Flags arrive as numbers where nonzero means true; each
// frame URL is followed by its width and height, in the order of frameURLs.
std::optional<WebPage::Layout> WebPage::readLayout(WebPageProcess::Answer& answer) {
    if (!answer || answer->kind() != Kind::Laid)
        return std::nullopt;
    WebPageMessage& m = *answer;
    Layout l;
    l.contentSize.width = m.real();
    l.contentSize.height = m.real();
    l.scale = m.real();
    l.layoutWidth = m.real();
    l.title = m.text();
    l.text = m.text();
    l.pictureURLs = m.texts();
    l.refusedURLs = m.texts();
    l.frameURLs = m.texts();
    for (const auto& url : l.frameURLs) {
        const double w = m.real(), h = m.real();
        l.frameSizes[url] = {w, h};
    }
    l.needsPictureSizes = m.number() != 0;
    l.isCut = m.number() != 0;
    l.boxes = m.number();
    l.isCutAtBoxes = m.number() != 0;
    l.gridSlots = m.number();
    l.elements = m.number();
    l.depth = m.number();
    if (!m.ok())
        return std::nullopt;
    return l;
}

// The callback may run after this page is gone; then the layout is only passed to done, not
// stored. done is called even when the layout is empty.
void WebPage::open(WebPageMessage request, std::function<void(std::optional<Layout>)> done) {
    std::weak_ptr<WebPage> weak = weak_from_this();
    process_->ask(std::move(request), [weak, done = std::move(done)](WebPageProcess::Answer answer) {
        auto layout = readLayout(answer);
        if (auto self = weak.lock())
            self->layout_ = layout;
        done(std::move(layout));
    });
}

void WebPage::layOutAgain(double width, double height, const std::map<std::string, ui::Size>& pictureSizes,
                          std::function<void(std::optional<Layout>)> done) {
    WebPageMessage m(Kind::LayOutAgain);
    m.putDouble(width);
    m.putDouble(height);
    putSizes(m, pictureSizes);
    std::weak_ptr<WebPage> weak = weak_from_this();
    process_->ask(std::move(m), [weak, done = std::move(done)](WebPageProcess::Answer answer) {
        auto layout = readLayout(answer);
        if (auto self = weak.lock())
            self->layout_ = layout;
        done(std::move(layout));
    });
}

// Only ARGB32 surfaces are sent; any other surface, or a buffer that cannot be made, is reported
// through pictureFailed instead.
void WebPage::addPicture(const std::string& url, const ui::Image& image) {
    cairo_surface_t* surface = image.surface();
    if (!surface || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
        pictureFailed(url);
        return;
    }
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    auto pixels = WebSharedPixels::create(width, height);
    if (!pixels) {
        pictureFailed(url);
        return;
    }
    // Flushing puts cairo's pending drawing into memory before its data is read.
    cairo_surface_flush(surface);
    const unsigned char* from = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Rows are copied one at a time because the surface's stride and the shared buffer's stride
    // may differ; each row copies width × 4 bytes, e.g. 40 bytes for a 10-pixel-wide picture.
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels->data() + size_t(y) * size_t(pixels->stride()), from + size_t(y) * size_t(stride),
                    size_t(width) * 4);
    WebPageMessage m(Kind::Picture);
    m.putText(url);
    m.putNumber(uint64_t(width));
    m.putNumber(uint64_t(height));
    m.putNumber(uint64_t(pixels->stride()));
    m.putDouble(image.scale());
    m.attachFile(pixels->duplicateFile());
    // An empty callback: no answer is read for a picture.
    process_->ask(std::move(m), {});
}

void WebPage::pictureFailed(const std::string& url) {
    WebPageMessage m(Kind::PictureFailed);
    m.putText(url);
    process_->ask(std::move(m), {});
}

WebPageMessage WebPage::frameRequest(const std::string& url, const std::string& utf8, const std::string& baseURL,
                                     ui::Size box, size_t maxBytes) {
    WebPageMessage m(Kind::Frame);
    m.putText(url);
    m.putText(utf8);
    m.putText(baseURL);
    m.putDouble(box.width);
    m.putDouble(box.height);
    m.putNumber(maxBytes);
    return m;
}

void WebPage::layOutFrame(WebPageMessage request, std::function<void(std::optional<Frame>)> done) {
    process_->ask(std::move(request), [done = std::move(done)](WebPageProcess::Answer answer) {
        if (!answer) {
            done(std::nullopt);
            return;
        }
        Frame frame;
        // The first text is the frame's address; it is read and discarded to reach the fields
        // after it.
        answer->text(); // the frame's address, as asked
        if (answer->kind() == Kind::FrameLaid) {
            frame.laidOut = true;
            frame.title = answer->text();
            frame.text = answer->text();
        } else {
            // For an answer that is not FrameLaid, a number of 1 marks that the frame was refused
            // for its boxes.
            frame.boxesSpent = answer->number() == 1;
        }
        done(frame);
    });
}

namespace {

// A tile needs a Drawn answer with a positive width and pixels that can be adopted from the
// attached file; otherwise null.
std::shared_ptr<WebPage::Tile> readTile(WebPageProcess::Answer& answer, const ui::Rect& area, double scale) {
    if (!answer || answer->kind() != Kind::Drawn)
        return nullptr;
    const int width = int(answer->number()), height = int(answer->number()), stride = int(answer->number());
    if (!answer->ok() || width <= 0)
        return nullptr;
    auto pixels = WebSharedPixels::adopt(answer->takeFile(), width, height, stride);
    if (!pixels)
        return nullptr;
    auto tile = std::make_shared<WebPage::Tile>();
    tile->area = area;
    tile->scale = scale;
    tile->pixels = std::move(pixels);
    return tile;
}

} // namespace

std::shared_ptr<WebPage::Tile> WebPage::drawTile(const ui::Rect& area, double scale, double wait,
                                                 std::function<void(std::shared_ptr<Tile>)> late) {
    WebPageMessage m(Kind::Draw);
    m.putRect(area);
    m.putDouble(scale);
    // An answer that comes after wait seconds goes to late, if one was given, as a tile for the
    // same area and scale.
    auto answer = process_->askAndWait(std::move(m), wait, [area, scale, late](WebPageProcess::Answer answer) {
        if (late)
            late(readTile(answer, area, scale));
    });
    return readTile(answer, area, scale);
}

// An empty string stands for no link, a failed look-up or an answer not in time.
std::string WebPage::linkAt(ui::Point point) {
    WebPageMessage m(Kind::LinkAt);
    m.putDouble(point.x);
    m.putDouble(point.y);
    auto answer = process_->askAndWait(std::move(m), kAskWaitSeconds);
    if (!answer || answer->kind() != Kind::Link)
        return {};
    std::string link = answer->text();
    return answer->ok() ? link : std::string();
}

// -1 stands for no such anchor, a failed read or an answer not in time.
double WebPage::anchorTop(const std::string& fragment) {
    WebPageMessage m(Kind::AnchorTop);
    m.putText(fragment);
    auto answer = process_->askAndWait(std::move(m), kAskWaitSeconds);
    if (!answer || answer->kind() != Kind::Top)
        return -1;
    const double top = answer->real();
    return answer->ok() ? top : -1;
}

std::vector<WebPage::Line> WebPage::lines() {
    auto answer = process_->askAndWait(WebPageMessage(Kind::Lines), WebPageProcess::stepSeconds());
    std::vector<Line> out;
    if (!answer || answer->kind() != Kind::LinesAre)
        return out;
    const uint64_t count = answer->number();
    // Stops at the first failed read; the whole list is then cleared so a partial list is never
    // returned.
    for (uint64_t i = 0; i < count && answer->ok(); ++i) {
        Line line;
        line.text = answer->text();
        line.box = answer->rect();
        out.push_back(std::move(line));
    }
    if (!answer->ok())
        out.clear();
    return out;
}

// forgetMost is sent as 1 or 0; the answer is the pair (alive, most), in that order.
std::optional<std::pair<size_t, size_t>> WebPage::pagesHeld(bool forgetMost) {
    WebPageMessage m(Kind::Pages);
    m.putNumber(forgetMost ? 1 : 0);
    auto answer = process_->askAndWait(std::move(m), WebPageProcess::stepSeconds());
    if (!answer || answer->kind() != Kind::PagesAre)
        return std::nullopt;
    const size_t alive = answer->number(), most = answer->number();
    if (!answer->ok())
        return std::nullopt;
    return std::make_pair(alive, most);
}

} // namespace web
