/*
 * Makes bar items through three factories, each returning a new shared item with one content field
 * set, and runs an item's action on a tap. perform() does nothing for a disabled item, one without
 * an action, or one whose guarded target has expired.
 */
#include "platform/ui/BarButtonItem.h"

namespace ui {

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(std::string title, BarButtonItemStyle style) {
    auto item = std::make_shared<BarButtonItem>();
    item->title = std::move(title);
    item->style = style;
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withImage(std::shared_ptr<Image> image, BarButtonItemStyle style) {
    auto item = std::make_shared<BarButtonItem>();
    item->image = std::move(image);
    item->style = style;
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withCustomView(std::shared_ptr<View> view) {
    auto item = std::make_shared<BarButtonItem>();
    item->customView = std::move(view);
    return item;
}

void BarButtonItem::perform() {
    if (!enabled || !action_ || (guarded_ && target_.expired()))
        return;
    auto action = action_; // the action may replace itself
    action(*this);
}

} // namespace ui
