/*
 * Keeps custom heights in one static map keyed by bar address. Each entry holds a weak reference
 * to its bar, so an entry for a freed bar is never read. sizeThatFits returns the superview's
 * width by the stored height, and the bar's own fit when no height is stored.
 */
#include "core/ui/NavigationBarCustomHeight.h"

#include "platform/ui/NavigationBar.h"

#include <map>
#include <memory>

namespace {
struct Stored {
    std::weak_ptr<const ui::View> bar; // tells a freed bar from a new one at the same address
    double height;
};
std::map<const ui::NavigationBar*, Stored>& heights() {
    static std::map<const ui::NavigationBar*, Stored> stored;
    return stored;
}
} // namespace

void NavigationBarCustomHeight::setHeight(ui::NavigationBar& bar, double height) {
    // Every store first drops the entries of freed bars, so the map does not grow with bars that
    // are gone.
    std::erase_if(heights(), [](const auto& entry) { return entry.second.bar.expired(); });
    heights()[&bar] = Stored{bar.sharedView(), height};
}

std::optional<double> NavigationBarCustomHeight::height(const ui::NavigationBar& bar) {
    auto it = heights().find(&bar);
    // A new bar at a freed bar's address is rejected: the weak reference locks to another view or
    // to none.
    if (it == heights().end() || it->second.bar.lock().get() != &bar)
        return std::nullopt;
    return it->second.height;
}

ui::Size NavigationBarCustomHeight::sizeThatFits(const ui::NavigationBar& bar, ui::Size size) {
    auto stored = height(bar);
    if (!stored)
        return bar.sizeThatFits(size);
    auto super = bar.superview();
    // With no superview the width is 0.
    return {super ? super->bounds().width() : 0, *stored};
}
