#include "platform/ui/TabBar.h"

#include "platform/ui/TabBarItem.h"

namespace ui {

namespace {
// One tab: a tap anywhere on it selects it.
class TabButton : public View {
public:
    TabButton(size_t index, std::function<void(size_t)> tap) : index_(index), tap_(std::move(tap)) {}
    void touchesBegan(const Touch&) override {}
    void touchesMoved(const Touch&) override {}
    void touchesCancelled(const Touch&) override {}
    void touchesEnded(const Touch& t) override {
        if (pointInside(t.locationIn(this)) && tap_)
            tap_(index_);
    }

private:
    size_t index_;
    std::function<void(size_t)> tap_;
};
} // namespace

TabBar::TabBar() : View(Rect{0, 0, 320, kHeight}) { setBackgroundColor(Color::white(0.97)); }

void TabBar::setItems(std::vector<TabBarItem*> items) {
    items_ = std::move(items);
    rebuild();
}

void TabBar::setSelectedIndex(size_t index) {
    selected_ = index;
    setNeedsLayout();
}

std::shared_ptr<View> TabBar::buttonAt(size_t index) const {
    return index < buttons_.size() ? buttons_[index] : nullptr;
}

void TabBar::rebuild() {
    for (auto& b : buttons_)
        b->removeFromSuperview();
    buttons_.clear();
    for (size_t i = 0; i < items_.size(); ++i) {
        auto button = std::make_shared<TabButton>(i, [this](size_t index) {
            if (onTap)
                onTap(index);
        });
        addSubview(button);
        buttons_.push_back(button);
    }
    setNeedsLayout();
    layoutSubviews();
}

void TabBar::layoutSubviews() {
    if (buttons_.empty())
        return;
    double w = width() / static_cast<double>(buttons_.size());
    for (size_t i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setFrame({w * static_cast<double>(i), 0, w, height()});
}

} // namespace ui
