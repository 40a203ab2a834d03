#pragma once

#include "platform/rt/Limits.h"
#include "platform/ui/Geometry.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;

namespace ui {
class Image;
class PictureBudget;
} // namespace ui

namespace web {

class WebDocument;

// What a shown page fetched, by address: the pictures that came, those that failed or were refused, and the
// pages of its frames. Main thread.
struct WebPictures {
    std::map<std::string, std::shared_ptr<ui::Image>> images;
    std::set<std::string> failed;
    std::set<std::string> asked;
    std::map<std::string, std::shared_ptr<WebDocument>> frames;
    std::shared_ptr<ui::PictureBudget> pictureBudget; // the pixels its pictures may take, charged before decoding
    size_t frameBytes = 0;                            // of the frames' pages, the bytes given to their layouts
    // Boxes the frames' pages may still make between them, what their page left of rt::kMaxPageBoxes.
    std::shared_ptr<std::atomic<size_t>> frameBoxes;
};

// One web page parsed and laid out at a width, ready to draw. Made on a worker thread (the work grows with the
// page, never faster), then handed to the main thread, which alone draws it and asks it for links. Scripts
// never run; linked style sheets are not fetched.
class WebDocument {
public:
    struct Options {
        std::string baseURL;
        double width = 320; // the viewport, in points
        double height = 480;
        std::map<std::string, ui::Size> pictureSizes; // pictures already had, by address
        // Bytes laid out at most (a frame's share of its page's), no more than rt::kMaxPageLaidOutBytes; a share
        // under 1 MiB takes fewer tags in proportion.
        size_t maxBytes = rt::kMaxPageLaidOutBytes;
        // Style rules times elements at most, no more than rt::kMaxPageStyleRuleChecks.
        size_t maxStyleRuleChecks = rt::kMaxPageStyleRuleChecks;
        // Boxes made at most, no more than rt::kMaxPageBoxes; with a pool, taken from it (what a page leaves its
        // frames).
        size_t maxBoxes = rt::kMaxPageBoxes;
        std::shared_ptr<std::atomic<size_t>> boxPool;
        // Set from any thread: the layout stops at its next step and make() gives nothing.
        std::shared_ptr<const std::atomic<bool>> cancelled;
    };
    // Nothing when cancelled or when the engine fails. A NUL in the page reads as U+FFFD.
    static std::shared_ptr<WebDocument> make(const std::string& utf8, const Options& options);
    // Lays the page out again in place, at the options' width and with the sizes of pictures that came, so that
    // no second copy of the page is made. Off the main thread while nothing else touches the page. False when
    // cancelled or when the engine fails: the page is then half laid out, not to be drawn or asked again.
    bool layOutAgain(const Options& options);
    ~WebDocument();
    WebDocument(const WebDocument&) = delete;
    // Pages alive in the program now, and the most alive at once since forgetMostAlive().
    static size_t alive();
    static size_t mostAlive();
    static void forgetMostAlive();
    WebDocument& operator=(const WebDocument&) = delete;

    double layoutWidth() const;
    // Drawn size in points: a page laid out wider than the viewport is scaled down to fit it.
    ui::Size contentSize() const;
    double scale() const;

    const std::string& title() const;
    // The readable text: blocks on lines of their own, runs of blank space as one space.
    const std::string& text() const;
    // Addresses of the pictures to fetch (http and https only), and the addresses of pictures and frames that
    // load nothing (any other scheme).
    const std::vector<std::string>& pictureURLs() const;
    const std::vector<std::string>& refusedURLs() const;
    // Addresses of the page's frames to load (http and https only), and each frame's box once laid out.
    const std::vector<std::string>& frameURLs() const;
    ui::Size frameSize(const std::string& url) const;
    // True when a picture without a width and height of its own shows: its arrival changes the layout.
    bool needsPictureSizes() const;
    // True when the page was longer than its bound and its end was left out.
    bool isCut() const;
    // The boxes counted for the engine, and true when the page's end was left out for them.
    size_t boxes() const;
    bool isCutAtBoxes() const;
    // The slots of the page's table grids, counted for the engine.
    size_t gridSlots() const;
    // The elements the page was parsed into, and how deep the deepest of them is nested.
    size_t elementCount() const;
    size_t depth() const;

    // A line of the page as laid out: its words (a numbered or lettered list item's marker first) and its box in
    // points of the drawn page.
    struct Line {
        std::string text;
        ui::Rect box;
    };
    // Every line of text of the page in the page's order; each block's lines are its own (a table's cells too).
    std::vector<Line> lines() const;

    // The absolute address of the link under a point of the drawn page, empty when none.
    std::string linkAt(ui::Point point) const;
    // Where the element a fragment names (by its id, or a link's name) starts down the drawn page; negative
    // when none does.
    double anchorTop(const std::string& fragment) const;

    // Draws the part of the page inside `visible` (points of the drawn page), with what was fetched for it.
    // Main thread.
    void draw(cairo_t* cr, const ui::Rect& visible, const WebPictures& fetched);

private:
    struct Impl;
    WebDocument();
    std::unique_ptr<Impl> impl_;
};

} // namespace web
