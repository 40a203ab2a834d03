/*
 * Draws a page that its helper has laid out, as full-width horizontal bands of tiles drawn at the
 * screen's pixel scale. setPage, freeze, clear and picturesChanged bump a generation counter, so
 * tiles that arrive late for an earlier state are dropped in tileCame. drawContents asks for the
 * missing rows that are visible, with at most one late request outstanding (asked_), then trims
 * the cache and paints. The tiles and the outstanding request are mutable because they change
 * while drawing.
 */
#include "platform/web/WebPageLayer.h"

#include "platform/ui/DisplayRevision.h"
#include "platform/web/WebSharedPixels.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace web {

using namespace ui;

void WebPageLayer::setPage(std::shared_ptr<WebPage> page) {
    page_ = std::move(page);
    tiles_.clear();
    asked_.clear();
    // A tile still on its way from the previous page carries the old generation and is dropped
    // when it arrives.
    ++generation_;
    DisplayRevision::bump();
}

void WebPageLayer::freeze() {
    page_.reset();
    asked_.clear();
    // Keeps tiles_ so that the last drawing stays on screen; with no page, drawContents neither
    // asks for tiles nor discards them.
    ++generation_;
}

void WebPageLayer::clear() {
    page_.reset();
    tiles_.clear();
    asked_.clear();
    ++generation_;
    DisplayRevision::bump();
}

void WebPageLayer::picturesChanged() {
    tiles_.clear();
    asked_.clear();
    ++generation_;
    DisplayRevision::bump();
}

void WebPageLayer::tileCame(std::shared_ptr<WebPage::Tile> tile, unsigned generation) const {
    if (generation != generation_)
        return;
    // An arrival, even an empty one, lets the next draw ask again.
    asked_.clear();
    if (!tile)
        return;
    tiles_.push_back(std::move(tile));
    DisplayRevision::bump();
}

void WebPageLayer::drawContents(cairo_t* cr) const {
    double x0, y0, x1, y1;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    const Rect page = bounds();
    const Rect visible = Rect{x0, y0, x1 - x0, y1 - y0}.intersection(page);
    if (visible.width() <= 0 || visible.height() <= 0)
        return;
    // The screen's pixels for each point, so that tiles are as sharp as the screen.
    double sx = 1, sy = 0;
    cairo_user_to_device_distance(cr, &sx, &sy);
    // One x unit's length in device pixels, rounded to the nearest quarter and kept between 1 and
    // 4. Example: a 1.3 transform gives round(5.2) / 4 = 1.25.
    const double scale = std::clamp(std::round(std::hypot(sx, sy) * 4) / 4, 1.0, 4.0);

    // The tiles of one scale at a time: tiles of two would paint a translucent page twice.
    if (page_)
        std::erase_if(tiles_, [&](const auto& t) { return t->scale != scale; });
    // A request still outstanding blocks asking for more until it arrives.
    if (page_ && asked_.empty()) {
        const int first = int(std::floor(visible.y() / kTileHeight));
        // Example: visible y from 600 to 1400 gives rows 1 and 2. The 0.001 keeps a bottom edge
        // lying exactly on a row boundary from asking for the row below it.
        const int last = int(std::floor((visible.maxY() - 0.001) / kTileHeight));
        for (int i = first; i <= last; ++i) {
            const Rect area = Rect{0, i * kTileHeight, page.width(), kTileHeight}.intersection(page);
            if (area.height() <= 0)
                continue;
            const bool had = std::any_of(tiles_.begin(), tiles_.end(), [&](const auto& t) {
                return t->scale == scale && t->area.y() == area.y() && t->area.width() == area.width() &&
                       t->area.height() == area.height();
            });
            if (had)
                continue;
            std::weak_ptr<const WebPageLayer> weak = std::static_pointer_cast<const WebPageLayer>(shared_from_this());
            const unsigned generation = generation_;
            auto tile = page_->drawTile(area, scale, kTileWaitSeconds, [weak, generation](auto late) {
                if (auto self = weak.lock())
                    self->tileCame(std::move(late), generation);
            });
            if (!tile) {
                asked_.push_back(area); // it comes later, or never
                // Stops asking this time; tileCame clears asked_ when the tile comes.
                break;
            }
            tiles_.push_back(std::move(tile));
        }
        // The tiles nearest the visible part stay.
        if (tiles_.size() > kMaxTiles) {
            const double middle = visible.y() + visible.height() / 2;
            std::sort(tiles_.begin(), tiles_.end(), [&](const auto& a, const auto& b) {
                return std::abs(a->area.y() + a->area.height() / 2 - middle) <
                       std::abs(b->area.y() + b->area.height() / 2 - middle);
            });
            tiles_.resize(kMaxTiles);
        }
    }
    // Paints tiles of one scale only, the scale of the newest tile, which after freezing may
    // differ from the screen's.
    const double shown = tiles_.empty() ? scale : tiles_.back()->scale;
    for (const auto& tile : tiles_) {
        if (tile->scale != shown || tile->area.intersection(visible).height() <= 0 || tile->area.width() <= 0)
            continue;
        cairo_save(cr);
        cairo_rectangle(cr, tile->area.x(), tile->area.y(), tile->area.width(), tile->area.height());
        cairo_clip(cr);
        cairo_translate(cr, tile->area.x(), tile->area.y());
        // One tile pixel is drawn as 1/scale points, so the tile fills exactly its area in page
        // points.
        cairo_scale(cr, 1 / tile->scale, 1 / tile->scale);
        cairo_set_source_surface(cr, tile->pixels->surface(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_restore(cr);
    }
}

} // namespace web
