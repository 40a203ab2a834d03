/*
 * Lays out one tappable label per title side by side in a sideways scroll view, with a highlight
 * view behind them. setTitles rebuilds the labels, restyle gives them the fonts and colours of the
 * selected index, and layoutSubviews sizes each label and places the highlight through
 * highlightFrame. selectIndex moves the selection and the highlight together, while slideHighlight
 * moves only the highlight, between two titles, during a drag.
 */
#include "platform/ui/PageTitleMenu.h"

#include "platform/ui/Label.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
// A title that takes taps.
class MenuItem : public Label {
public:
    MenuItem(int index, std::function<void(int)> tap) : index_(index), tap_(std::move(tap)) {
        setUserInteractionEnabled(true);
        setTextAlignment(TextAlignment::Center);
    }
    // The other touch handlers do nothing, so only the lift of a finger can count as a tap.
    void touchesBegan(const Touch&) override {}
    void touchesMoved(const Touch&) override {}
    void touchesCancelled(const Touch&) override {}
    void touchesEnded(const Touch& t) override {
        // A finger lifted outside the title is not a tap.
        if (pointInside(t.locationIn(this)) && tap_)
            tap_(index_);
    }

private:
    int index_;
    std::function<void(int)> tap_;
};
} // namespace

PageTitleMenu::PageTitleMenu() : ScrollView(Rect{0, 0, 320, 44}) {
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);
    setBackgroundColor(Color::clear());
    highlight_ = std::make_shared<View>();
}

void PageTitleMenu::setTitles(std::vector<std::string> titles) {
    titles_ = std::move(titles);
    // Keeps the selection inside the new titles; an empty list leaves it at 0.
    selected_ = std::clamp(selected_, 0, std::max(0, static_cast<int>(titles_.size()) - 1));
    rebuild();
}

std::shared_ptr<View> PageTitleMenu::itemAt(int index) const {
    return index >= 0 && index < static_cast<int>(items_.size()) ? items_[static_cast<size_t>(index)] : nullptr;
}

void PageTitleMenu::rebuild() {
    for (auto& item : items_)
        item->removeFromSuperview();
    items_.clear();
    // Index 0 keeps the highlight behind every title, and it is inserted only once.
    if (highlight_->superview().get() != this)
        insertSubview(highlight_, 0);
    // A title may outlive its menu (a touch in progress holds it): it reaches the menu weakly.
    std::weak_ptr<Responder> weak = weak_from_this();
    for (size_t i = 0; i < titles_.size(); ++i) {
        auto item = std::make_shared<MenuItem>(static_cast<int>(i), [weak](int index) {
            auto menu = std::static_pointer_cast<PageTitleMenu>(weak.lock());
            if (menu && menu->onSelect)
                menu->onSelect(index);
        });
        item->setText(titles_[i]);
        addSubview(item);
        items_.push_back(item);
    }
    restyle();
    layoutSubviews();
}

void PageTitleMenu::restyle() {
    for (size_t i = 0; i < items_.size(); ++i) {
        bool on = static_cast<int>(i) == selected_;
        items_[i]->setFont(Font::named(titleFontName, on ? titleSizeSelected : titleSizeNormal));
        items_[i]->setTextColor(on ? titleColorSelected : titleColorNormal);
    }
    // The Default style shows no highlight at all.
    highlight_->setHidden(style == MenuViewStyle::Default || items_.empty());
    highlight_->setBackgroundColor(progressColor);
}

Rect PageTitleMenu::highlightFrame(int index) const {
    auto item = itemAt(index);
    if (!item)
        return {};
    Rect f = item->frame();
    if (style == MenuViewStyle::Line)
        return {f.x(), height() - 2, f.width(), 2};
    // The pill stays inside its title's slot, so the first and last are not cut off at the menu's edges.
    double h = std::min(height() - 8, f.height());
    // With a 44-high menu and title, the pill is 36 high at y 4, inset 4 on each side.
    return {f.x() + 4, (height() - h) / 2, std::max(0.0, f.width() - 8), h};
}

void PageTitleMenu::layoutSubviews() {
    ScrollView::layoutSubviews();
    // Each title is as wide as its text in the selected size, so the row does not move as selection changes.
    std::vector<double> widths;
    double total = 0;
    for (auto& item : items_) {
        auto probe = std::make_shared<Label>();
        // Measured with a throwaway label at the larger of the two sizes, against a wide bound.
        probe->setFont(Font::named(titleFontName, std::max(titleSizeSelected, titleSizeNormal)));
        probe->setText(item->text());
        double w = probe->sizeThatFits({1000, height()}).width + 2 * kItemMargin;
        widths.push_back(w);
        total += w;
    }
    // Titles that fit share the width; more spill over and scroll.
    double extra = total < width() && !items_.empty() ? (width() - total) / static_cast<double>(items_.size()) : 0;
    double x = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        double w = widths[i] + extra;
        items_[i]->setFrame({x, 0, w, height()});
        x += w;
    }
    // The content is never narrower than the menu.
    setContentSize({std::max(x, width()), height()});
    highlight_->setFrame(highlightFrame(selected_));
    // Flood rounds the pill's ends fully: a 36-high pill gets radius 18.
    highlight_->setCornerRadius(style == MenuViewStyle::Flood ? highlight_->height() / 2 : 0);
}

void PageTitleMenu::selectIndex(int index, bool animated) {
    // Indices out of range are ignored.
    if (index < 0 || index >= static_cast<int>(items_.size()))
        return;
    selected_ = index;
    restyle();
    Rect target = highlightFrame(index);
    if (animated)
        View::animate(0.3, [&] { highlight_->setFrame(target); });
    else
        highlight_->setFrame(target);
    // Scrolls the row so the chosen title is in view.
    if (auto item = itemAt(index))
        scrollRectToVisible(item->frame(), animated);
}

void PageTitleMenu::slideHighlight(double position) {
    if (items_.empty() || !std::isfinite(position))
        return;
    double last = static_cast<double>(items_.size() - 1);
    position = std::clamp(position, 0.0, last);
    // For 1.25, from is 1, to is 2 and t is 0.25; at the last title from and to are equal, so the
    // highlight rests on it.
    int from = static_cast<int>(std::floor(position));
    int to = std::min(from + 1, static_cast<int>(items_.size()) - 1);
    double t = position - from;
    Rect a = highlightFrame(from), b = highlightFrame(to);
    auto mix = [t](double p, double q) { return p + (q - p) * t; };
    // Drops any running animation of the highlight's position and size, so the frame set for the
    // drag takes effect at once.
    highlight_->layer()->removeAnimation("position");
    highlight_->layer()->removeAnimation("bounds");
    highlight_->setFrame(
        {mix(a.x(), b.x()), mix(a.y(), b.y()), mix(a.width(), b.width()), mix(a.height(), b.height())});
}

} // namespace ui
