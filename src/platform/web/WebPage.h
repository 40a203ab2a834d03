#pragma once

#include "platform/ui/Geometry.h"
#include "platform/web/WebPageProcess.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Image;
}

namespace web {

class WebSharedPixels;

// A page shown through its own page helper: the application's side of one page, laid out, asked about and drawn
// in the helper. Laying out answers on the main loop; what a tap or a draw needs is asked and waited for, a
// short while at most. When the helper ends by itself (over its memory or time, or crashed), `ended` hears
// it on the main loop; leave() ends it at once and says nothing.
class WebPage : public std::enable_shared_from_this<WebPage> {
public:
    // What the helper said of the page it laid out.
    struct Layout {
        ui::Size contentSize;
        double scale = 1;
        double layoutWidth = 0;
        std::string title;
        std::string text;
        std::vector<std::string> pictureURLs;
        std::vector<std::string> refusedURLs;
        std::vector<std::string> frameURLs;
        std::map<std::string, ui::Size> frameSizes;
        bool needsPictureSizes = false;
        bool isCut = false;
        size_t boxes = 0;
        bool isCutAtBoxes = false;
        size_t gridSlots = 0;
        size_t elements = 0;
        size_t depth = 0;
    };
    // A frame laid out beside the page: its title and text, or why it was not.
    struct Frame {
        bool laidOut = false;
        bool boxesSpent = false; // the page and its frames took every box
        std::string title;
        std::string text;
    };
    struct Line {
        std::string text;
        ui::Rect box;
    };
    // Part of the drawn page (points) in pixels at a scale.
    struct Tile {
        ui::Rect area;
        double scale = 1;
        std::shared_ptr<WebSharedPixels> pixels;
    };
    using Ended = std::function<void(WebPageProcess::End, const std::string& how)>;

    // Starts the page's helper; nothing when it cannot be started.
    static std::shared_ptr<WebPage> start(Ended ended);
    ~WebPage();

    // The request that lays out a page, made anywhere (it copies the page's text).
    static WebPageMessage openRequest(const std::string& utf8, const std::string& baseURL, double width, double height,
                                      const std::map<std::string, ui::Size>& pictureSizes);
    // Lays the page out: its layout, or nothing when the engine gave nothing or the helper ended.
    void open(WebPageMessage request, std::function<void(std::optional<Layout>)> done);
    // Lays the page out again in place at a width, with the pictures' sizes.
    void layOutAgain(double width, double height, const std::map<std::string, ui::Size>& pictureSizes,
                     std::function<void(std::optional<Layout>)> done);
    // Hands a picture's pixels to the helper, for drawing.
    void addPicture(const std::string& url, const ui::Image& image);
    void pictureFailed(const std::string& url);
    static WebPageMessage frameRequest(const std::string& url, const std::string& utf8, const std::string& baseURL,
                                       ui::Size box, size_t maxBytes);
    void layOutFrame(WebPageMessage request, std::function<void(std::optional<Frame>)> done);

    // Draws part of the page at a pixel scale, waiting at most `wait` seconds; a tile that comes later goes to
    // `late` on the main loop.
    std::shared_ptr<Tile> drawTile(const ui::Rect& area, double scale, double wait,
                                   std::function<void(std::shared_ptr<Tile>)> late);
    std::string linkAt(ui::Point point);
    double anchorTop(const std::string& fragment);
    std::vector<Line> lines();
    // The pages the helper holds now and the most it held at once (since asked to forget), nothing when it did
    // not answer.
    std::optional<std::pair<size_t, size_t>> pagesHeld(bool forgetMost);

    const std::optional<Layout>& layout() const { return layout_; }
    pid_t pid() const { return process_->pid(); }
    bool isBusy() const { return process_->isBusy(); }
    uint64_t peakBytes() const { return process_->peakBytes(); }
    WebPageProcess::End end() const { return process_->end(); }
    void leave();

private:
    explicit WebPage(std::shared_ptr<WebPageProcess> process) : process_(std::move(process)) {}
    static std::optional<Layout> readLayout(WebPageProcess::Answer& answer);

    std::shared_ptr<WebPageProcess> process_;
    std::optional<Layout> layout_;
};

} // namespace web
