/*
 * Keeps per-state tables of titles, attributed titles, title colours, images and backgrounds, and
 * copies the current state's values into a title label and an image view that are made only when
 * needed. The title, colour and image setters and every state change run refresh(), which fills
 * those subviews and marks layout, display and intrinsic size dirty. The background setter only
 * requests a redraw, because draw() paints straight from its table. layoutSubviews() and
 * intrinsicContentSize() both work on the same pair, with the image first and the title after it.
 */
#include "platform/ui/Button.h"

#include "platform/ui/Drawing.h"

#include <algorithm>

namespace ui {

Button::Button(ButtonType type) : type_(type) {
    // System buttons start with a blue normal title colour and a half-transparent grey disabled
    // one; custom buttons start with white for normal.
    titleColors_[StateNormal] = type == ButtonType::System ? Color::rgb(0, 122 / 255.0, 1) : Color::white();
    if (type == ButtonType::System)
        titleColors_[StateDisabled] = Color::rgb(0.5, 0.5, 0.5, 0.5);
}

Button::Button(const Rect& frame, ButtonType type) : Button(type) {
    setFrame(frame);
}

std::shared_ptr<Button> Button::create(ButtonType type) {
    return std::make_shared<Button>(type);
}

// Tries the exact key, then single state bits in the order selected, highlighted, disabled, then
// normal. For example, with entries only for normal and highlighted, the state
// selected|highlighted misses the exact key, finds no selected entry and returns the highlighted
// one.
template <typename T> const T* Button::lookup(const std::map<unsigned, T>& table, unsigned state) {
    if (auto it = table.find(state); it != table.end())
        return &it->second;
    for (unsigned bit : {unsigned(StateSelected), unsigned(StateHighlighted), unsigned(StateDisabled)}) {
        if (state & bit)
            if (auto it = table.find(bit); it != table.end())
                return &it->second;
    }
    if (auto it = table.find(StateNormal); it != table.end())
        return &it->second;
    return nullptr;
}

void Button::setTitle(const std::string& title, unsigned state) {
    titles_[state] = title;
    refresh();
}

std::optional<std::string> Button::titleForState(unsigned state) const {
    if (auto t = lookup(titles_, state))
        return *t;
    return std::nullopt;
}

std::string Button::currentTitle() const {
    return titleForState(state()).value_or("");
}

void Button::setAttributedTitle(AttributedString title, unsigned state) {
    attributedTitles_[state] = std::move(title);
    refresh();
}

std::optional<AttributedString> Button::attributedTitleForState(unsigned state) const {
    if (auto t = lookup(attributedTitles_, state))
        return *t;
    return std::nullopt;
}

void Button::setTitleColor(const Color& color, unsigned state) {
    titleColors_[state] = color;
    refresh();
}

Color Button::titleColorForState(unsigned state) const {
    auto c = lookup(titleColors_, state);
    return c ? *c : Color::white();
}

Color Button::currentTitleColor() const {
    return titleColorForState(state());
}

void Button::setImage(std::shared_ptr<Image> image, unsigned state) {
    images_[state] = std::move(image);
    refresh();
}

std::shared_ptr<Image> Button::imageForState(unsigned state) const {
    auto i = lookup(images_, state);
    return i ? *i : nullptr;
}

std::shared_ptr<Image> Button::currentImage() const {
    return imageForState(state());
}

void Button::setBackgroundImage(std::shared_ptr<Image> image, unsigned state) {
    backgrounds_[state] = std::move(image);
    setNeedsDisplay();
}

std::shared_ptr<Image> Button::backgroundImageForState(unsigned state) const {
    auto i = lookup(backgrounds_, state);
    return i ? *i : nullptr;
}

std::shared_ptr<Image> Button::currentBackgroundImage() const {
    return backgroundImageForState(state());
}

std::shared_ptr<Label> Button::titleLabel() {
    // Made once. The new label is added as a subview and refresh() runs, so it shows the current
    // title at once. When refresh() itself calls this, titleLabel_ is already set before the inner
    // refresh runs, so the nesting stops after one level.
    if (!titleLabel_) {
        titleLabel_ = std::make_shared<Label>();
        titleLabel_->setFont(Font::systemFont(15));
        addSubview(titleLabel_);
        refresh();
    }
    return titleLabel_;
}

std::shared_ptr<ImageView> Button::imageView() {
    if (!imageView_) {
        imageView_ = std::make_shared<ImageView>();
        imageView_->setContentMode(ContentMode::Center);
        // Index 0 puts the image view beneath every other subview, including the title label.
        insertSubview(imageView_, 0);
        refresh();
    }
    return imageView_;
}

void Button::setContentEdgeInsets(const EdgeInsets& in) {
    contentInsets_ = in;
    setNeedsLayout();
    // Only the content insets feed intrinsicContentSize, so only this setter invalidates it; the
    // title and image inset setters just ask for layout.
    invalidateIntrinsicContentSize();
}

void Button::setTitleEdgeInsets(const EdgeInsets& in) {
    titleInsets_ = in;
    setNeedsLayout();
}

void Button::setImageEdgeInsets(const EdgeInsets& in) {
    imageInsets_ = in;
    setNeedsLayout();
}

void Button::stateDidChange() {
    Control::stateDidChange();
    refresh();
}

// Puts the current state's title, colour and image into the subviews.
void Button::refresh() {
    unsigned s = state();
    auto attributed = attributedTitleForState(s);
    auto title = titleForState(s);
    // The label is made only when there is something to show; an empty plain title with no
    // attributed title leaves it unmade.
    if ((attributed || (title && !title->empty())) && !titleLabel_)
        titleLabel(); // makes it, which refreshes again
    if (titleLabel_) {
        if (attributed)
            titleLabel_->setAttributedText(*attributed);
        else
            titleLabel_->setText(title.value_or(""));
        Color c = titleColorForState(s);
        // A highlighted system button dims its title to a fifth of its alpha, so 1.0 becomes 0.2.
        if (type_ == ButtonType::System && isHighlighted())
            c = c.withAlpha(c.a * 0.2);
        titleLabel_->setTextColor(c);
        // Hidden when its text is empty; titleSize() likewise counts such a label as having zero
        // size.
        titleLabel_->setHidden(titleLabel_->text().empty());
    }
    auto img = imageForState(s);
    // Made lazily like the label. Once made it stays, and it is only hidden for states without an
    // image.
    if (img && !imageView_)
        imageView();
    if (imageView_) {
        imageView_->setImage(img);
        imageView_->setHidden(!img);
    }
    setNeedsLayout();
    setNeedsDisplay();
    invalidateIntrinsicContentSize();
}

Size Button::titleSize() const {
    if (!titleLabel_ || titleLabel_->text().empty())
        return {0, 0};
    return titleLabel_->intrinsicContentSize();
}

Size Button::intrinsicContentSize() const {
    Size t = titleSize();
    auto img = imageForState(state());
    Size i = img ? img->size() : Size{0, 0};
    // Title and image widths add, and the height is the larger of the two. Example: a 60×18 title,
    // a 20×20 image and content insets of 5 on every side give w = 60 + 20 + 10 = 90 and h = 20 +
    // 10 = 30.
    double w = t.width + i.width + contentInsets_.left + contentInsets_.right;
    double h = std::max(t.height, i.height) + contentInsets_.top + contentInsets_.bottom;
    if (auto bg = backgroundImageForState(state())) {
        w = std::max(w, bg->size().width);
        h = std::max(h, bg->size().height);
    }
    // A system button with a title is at least 30 high.
    if (type_ == ButtonType::System && t.width > 0)
        h = std::max(h, 30.0);
    return {w, h};
}

Size Button::sizeThatFits(Size) const {
    return intrinsicContentSize();
}

// As on the phone, the title and image insets shrink or grow the content rectangle that each of the two is
// placed in; the pair is still laid out together (image left of title), so an inset moves its view by half
// its amount when centred and by all of it against an edge. Sizes stay measured: an inset never squeezes a
// title out of existence.
void Button::layoutSubviews() {
    Rect content = bounds().inset(contentInsets_);
    Rect imageArea = content.inset(imageInsets_);
    Rect titleArea = content.inset(titleInsets_);
    Size t = titleSize();
    Size i = imageView_ && imageView_->image() ? imageView_->image()->size() : Size{0, 0};
    // The image keeps its width unless its area is narrower, and the title gets what is left.
    // Example: area width 100 with no insets, an image 20 wide and a title 120 wide give iw = 20
    // and tw = min(120, 80) = 80.
    double iw = std::clamp(i.width, 0.0, std::max(0.0, imageArea.width()));
    double tw = std::min(t.width, std::max(0.0, titleArea.width() - iw));
    bool fill = contentHorizontalAlignment() == ContentHorizontalAlignment::Fill;
    if (fill && titleLabel_)
        tw = std::max(0.0, titleArea.width() - iw);
    double total = iw + tw;
    // Where the pair starts inside an area.
    auto xIn = [&](const Rect& area) {
        switch (contentHorizontalAlignment()) {
        case ContentHorizontalAlignment::Left:
            return area.x();
        case ContentHorizontalAlignment::Right:
            return area.maxX() - total;
        case ContentHorizontalAlignment::Center:
        case ContentHorizontalAlignment::Fill:
            break;
        }
        return area.midX() - total / 2;
    };
    auto yIn = [&](const Rect& area, double h) {
        switch (contentVerticalAlignment()) {
        case ContentVerticalAlignment::Top:
        case ContentVerticalAlignment::Fill:
            return area.y();
        case ContentVerticalAlignment::Bottom:
            return area.maxY() - h;
        case ContentVerticalAlignment::Center:
            break;
        }
        return area.midY() - h / 2;
    };
    bool fillHeight = contentVerticalAlignment() == ContentVerticalAlignment::Fill;
    if (imageView_) {
        // The image height is its own, capped by its area, or the whole area under Fill.
        double ih =
            fillHeight ? std::max(0.0, imageArea.height()) : std::min(i.height, std::max(0.0, imageArea.height()));
        imageView_->setFrame({xIn(imageArea), yIn(imageArea, ih), iw, ih});
    }
    if (titleLabel_) {
        // The title keeps its measured height unless Fill applies; unlike the image, it is not
        // capped by its area.
        double th = fillHeight ? std::max(0.0, titleArea.height()) : t.height;
        // Each view's start is computed inside its own area, so an inset moves only that view. The
        // title is offset by iw so it sits to the right of the image.
        titleLabel_->setFrame({xIn(titleArea) + iw, yIn(titleArea, th), tw, th});
    }
}

void Button::draw(cairo_t* cr, const Rect&) {
    if (auto bg = currentBackgroundImage())
        drawImage(cr, *bg, bounds(), ContentMode::ScaleToFill);
}

} // namespace ui
