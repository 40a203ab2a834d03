#pragma once

#include "platform/ui/Layer.h"
#include "platform/web/WebPage.h"

#include <memory>
#include <vector>

namespace web {

// A layer that draws a web page laid out in its helper, in tiles the helper draws at the screen's scale: only
// the tiles that show through the clip it is drawn in (the scroll view's bounds) are asked for, and a few are
// kept, so a long page costs a few screenfuls.
class WebPageLayer : public ui::Layer {
public:
    // The tiles' height in points, and how many are kept at most.
    static constexpr double kTileHeight = 512;
    static constexpr size_t kMaxTiles = 12;
    // What a draw waits for a tile at most: past it, the tile shows once it comes.
    static constexpr double kTileWaitSeconds = 0.9;

    void setPage(std::shared_ptr<WebPage> page);
    const std::shared_ptr<WebPage>& page() const { return page_; }
    // The page's pictures or frames changed: its tiles are drawn again.
    void picturesChanged();
    // Stops asking the page for tiles and shows those it drew last until the next page is set: for while the
    // page is laid out again, or after its helper is gone.
    void freeze();
    // Lets go of the page and its tiles.
    void clear();

    void drawContents(cairo_t* cr) const override;

private:
    void tileCame(std::shared_ptr<WebPage::Tile> tile, unsigned generation) const;

    std::shared_ptr<WebPage> page_;
    mutable std::vector<std::shared_ptr<WebPage::Tile>> tiles_;
    mutable std::vector<ui::Rect> asked_; // tiles asked for and not come yet
    unsigned generation_ = 0;
};

} // namespace web
