/*
 * Lays out and draws one table row: a content view that holds optional text, detail and image
 * views, plus an accessory at the right edge that is either a custom view or a built-in glyph.
 * Labels and the image view are created lazily on first request and then placed by layoutSubviews
 * according to the cell's style. Subviews added while the cell is not yet owned by a shared_ptr
 * wait in pendingParts_ and are attached on willMoveToSuperview or the next layout. draw paints
 * the selection fill and the bottom separator, and highlightsOnTouch keeps the None selection
 * style from showing a touch highlight.
 */
#include "platform/ui/TableViewCell.h"

#include "platform/ui/Drawing.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <cairo.h>

#include <algorithm>

namespace ui {

namespace {
// The built-in accessories: a chevron, a check mark (in the cell's tint), or an info ring with a chevron.
class AccessoryGlyph : public View {
public:
    // User interaction is off, so the glyph does not take touches itself.
    explicit AccessoryGlyph(TableViewCellAccessory type) : View(Rect{0, 0, 20, 20}), type_(type) {
        setUserInteractionEnabled(false);
    }
    // Checkmark strokes a tick in the tint colour; every other type strokes the same grey chevron
    // inside the 20 by 20 frame.
    void draw(cairo_t* cr, const Rect&) override {
        cairo_save(cr);
        cairo_set_line_width(cr, 2);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        if (type_ == TableViewCellAccessory::Checkmark) {
            setSourceColor(cr, tintColor());
            cairo_move_to(cr, 4, 10);
            cairo_line_to(cr, 8, 14);
            cairo_line_to(cr, 16, 5);
        } else {
            setSourceColor(cr, Color::rgb255(199, 199, 204));
            cairo_move_to(cr, 8, 5);
            cairo_line_to(cr, 13, 10);
            cairo_line_to(cr, 8, 15);
        }
        cairo_stroke(cr);
        cairo_restore(cr);
    }

    // The tick is drawn in tintColor(), so a tint change needs a redraw.
    void tintColorDidChange() override { setNeedsDisplay(); }

private:
    TableViewCellAccessory type_;
};

// Margin kept at the left of the content and to the right of the accessory.
constexpr double kSideMargin = 15;
// Width reserved for a built-in glyph: its 20 points plus room on either side.
constexpr double kAccessoryWidth = 33;
} // namespace

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : ListCell<View>(Rect{0, 0, 320, kDefaultHeight}), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
    setBackgroundColor(Color::white());
    contentView_ = std::make_shared<View>(bounds());
    addPart(contentView_);
}

// A view cannot take subviews before it is owned, and subclasses build their cells in constructors: parts
// added then wait until the cell joins a superview or lays out.
void TableViewCell::addPart(const std::shared_ptr<View>& part) {
    // Expired while the constructor runs, or whenever the cell is not held by a shared_ptr.
    if (weak_from_this().expired()) {
        pendingParts_.push_back(part);
        return;
    }
    addSubview(part);
}

void TableViewCell::attachParts() {
    if (pendingParts_.empty() || weak_from_this().expired())
        return;
    // The vector is cleared after the move because a moved-from vector is left in an unspecified
    // state.
    auto parts = std::move(pendingParts_);
    pendingParts_.clear();
    // Parts that already have a superview are left where they are.
    for (auto& p : parts)
        if (!p->superview())
            addSubview(p);
}

void TableViewCell::willMoveToSuperview(View* newSuperview) {
    View::willMoveToSuperview(newSuperview);
    // Attaching before the move means the parts are in place when the cell is first shown.
    attachParts();
}

TableViewCell::~TableViewCell() = default;

std::shared_ptr<Label> TableViewCell::textLabel() {
    if (!textLabel_) {
        textLabel_ = std::make_shared<Label>();
        // Value2 uses a 12-point, right-aligned, coloured label for its left column; every other
        // style uses 17 points.
        textLabel_->setFont(Font::systemFont(style_ == TableViewCellStyle::Value2 ? 12 : 17));
        if (style_ == TableViewCellStyle::Value2) {
            textLabel_->setTextColor(Color::rgb(0, 0.48, 1));
            textLabel_->setTextAlignment(TextAlignment::Right);
        }
        contentView_->addSubview(textLabel_);
        // The new label has no frame yet, so a layout pass is requested to place it.
        setNeedsLayout();
    }
    return textLabel_;
}

std::shared_ptr<Label> TableViewCell::detailTextLabel() {
    // The Default style returns null on every call, so its detail label is never created.
    if (style_ == TableViewCellStyle::Default)
        return nullptr;
    if (!detailTextLabel_) {
        detailTextLabel_ = std::make_shared<Label>();
        // Value1 gets a grey, right-aligned 17-point detail, Subtitle a 12-point one, and Value2
        // falls to the 15-point default.
        switch (style_) {
        case TableViewCellStyle::Value1:
            detailTextLabel_->setFont(Font::systemFont(17));
            detailTextLabel_->setTextColor(Color::rgb255(142, 142, 147));
            detailTextLabel_->setTextAlignment(TextAlignment::Right);
            break;
        case TableViewCellStyle::Subtitle:
            detailTextLabel_->setFont(Font::systemFont(12));
            break;
        default:
            detailTextLabel_->setFont(Font::systemFont(15));
            break;
        }
        contentView_->addSubview(detailTextLabel_);
        setNeedsLayout();
    }
    return detailTextLabel_;
}

std::shared_ptr<ImageView> TableViewCell::imageView() {
    if (!imageView_) {
        imageView_ = std::make_shared<ImageView>();
        contentView_->addSubview(imageView_);
        setNeedsLayout();
    }
    return imageView_;
}

void TableViewCell::setAccessoryType(TableViewCellAccessory type) {
    accessoryType_ = type;
    // The old glyph is always dropped first, so repeated calls never stack glyphs.
    if (builtInAccessory_) {
        builtInAccessory_->removeFromSuperview();
        builtInAccessory_.reset();
    }
    // A custom accessory view wins; the type is still stored so that clearing the view can rebuild
    // the glyph.
    if (type != TableViewCellAccessory::None && !accessoryView_) {
        builtInAccessory_ = std::make_shared<AccessoryGlyph>(type);
        addPart(builtInAccessory_);
    }
    setNeedsLayout();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view) {
    if (accessoryView_)
        accessoryView_->removeFromSuperview();
    accessoryView_ = std::move(view);
    if (accessoryView_) {
        if (builtInAccessory_) {
            builtInAccessory_->removeFromSuperview();
            builtInAccessory_.reset();
        }
        addPart(accessoryView_);
    } else {
        // Clearing the custom view re-runs setAccessoryType with the stored type, which restores
        // the built-in glyph.
        setAccessoryType(accessoryType_);
    }
    setNeedsLayout();
}

// The animated flag is ignored; the redraw is needed because draw paints the selection fill from
// selected_.
void TableViewCell::setSelected(bool selected, bool) {
    selected_ = selected;
    setNeedsDisplay();
}

void TableViewCell::setHighlighted(bool highlighted, bool) {
    highlighted_ = highlighted;
    setNeedsDisplay();
}

// Clears selection, highlight and any touch tracking, so a reused cell never shows the previous
// row's state.
void TableViewCell::prepareForReuse() {
    setSelected(false);
    setHighlighted(false);
    stopTouchTracking();
}

TableView* TableViewCell::tableView() const {
    auto host = listHost();
    // Null when the cell has no list host; otherwise the host's list view is cast to TableView
    // without a check.
    return host ? static_cast<TableView*>(host->listView()) : nullptr;
}

double TableViewCell::accessoryWidth() const {
    // A custom view reserves its own width plus one side margin, e.g. 24 + 15 = 39; a built-in
    // glyph reserves 33, and None reserves nothing.
    if (accessoryView_)
        return accessoryView_->frame().width() + kSideMargin;
    return accessoryType_ == TableViewCellAccessory::None ? 0 : kAccessoryWidth;
}

void TableViewCell::layoutSubviews() {
    // Pending parts are attached first so they are included in this layout.
    attachParts();
    double w = width(), h = height();
    // Clamped at zero for very narrow cells; e.g. 320 wide with a built-in glyph gives 287.
    double contentW = std::max(0.0, w - accessoryWidth());
    contentView_->setFrame({0, 0, contentW, h});
    if (auto accessory = accessoryView_ ? accessoryView_ : builtInAccessory_) {
        Size s = accessory->frame().size;
        accessory->setFrame(
            {w - kSideMargin - s.width + (accessoryView_ ? 0 : 5), (h - s.height) / 2, s.width, s.height});
    }

    double x = kSideMargin;
    if (imageView_ && imageView_->image()) {
        Size s = imageView_->image()->size();
        imageView_->setFrame({kSideMargin, (h - s.height) / 2, s.width, s.height});
        // Text starts one margin past the image, e.g. a 30-point image gives x = 15 + 30 + 15 =
        // 60.
        x = imageView_->frame().maxX() + kSideMargin;
    }
    // The right margin is added only without an accessory, because accessoryWidth already includes
    // that space; e.g. 320 with no accessory gives right = 305.
    double right = contentW - (accessoryWidth() > 0 ? 0 : kSideMargin);
    auto fit = [](const std::shared_ptr<Label>& l, double maxW) {
        // The height is capped at 1000, and the width is clamped to maxW so text never runs past
        // the space it was given.
        Size s = l->sizeThatFits({maxW, 1000});
        return Size{std::min(s.width, maxW), s.height};
    };
    switch (style_) {
    case TableViewCellStyle::Default:
        if (textLabel_)
            textLabel_->setFrame({x, 0, std::max(0.0, right - x), h});
        break;
    case TableViewCellStyle::Value1: {
        double detailW = 0;
        // The detail hugs the right edge, e.g. right 305 and a 60-point detail put it at x 245; an
        // empty detail collapses to zero width at the right.
        if (detailTextLabel_ && !detailTextLabel_->text().empty()) {
            Size d = fit(detailTextLabel_, std::max(0.0, right - x));
            detailW = d.width;
            detailTextLabel_->setFrame({right - d.width, 0, d.width, h});
        } else if (detailTextLabel_) {
            detailTextLabel_->setFrame({right, 0, 0, h});
        }
        if (textLabel_) {
            // The text gets what remains minus an 8-point gap, e.g. 305 − 15 − 68 = 222.
            double room = std::max(0.0, right - x - (detailW > 0 ? detailW + 8 : 0));
            textLabel_->setFrame({x, 0, std::min(fit(textLabel_, room).width, room), h});
        }
        break;
    }
    case TableViewCellStyle::Value2: {
        // A fixed 76-point text column; the detail starts 6 points past it, e.g. x 15 puts the
        // detail at 97.
        double split = x + 76;
        if (textLabel_)
            textLabel_->setFrame({x, 0, 76, h});
        if (detailTextLabel_)
            detailTextLabel_->setFrame({split + 6, 0, std::max(0.0, right - split - 6), h});
        break;
    }
    case TableViewCellStyle::Subtitle: {
        double textH = textLabel_ ? fit(textLabel_, right - x).height : 0;
        double detailH =
            detailTextLabel_ && !detailTextLabel_->text().empty() ? fit(detailTextLabel_, right - x).height : 0;
        // Both lines are centred as a block, e.g. h 44, text 20 and detail 15 give y 4.5; an empty
        // detail has zero height, so the text is centred alone.
        double y = (h - textH - detailH) / 2;
        if (textLabel_)
            textLabel_->setFrame({x, y, std::max(0.0, right - x), textH});
        if (detailTextLabel_)
            detailTextLabel_->setFrame({x, y + textH, std::max(0.0, right - x), detailH});
        break;
    }
    }
}

void TableViewCell::draw(cairo_t* cr, const Rect&) {
    // The grey fill shows for either selection or highlight unless the selection style is None.
    if ((selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None) {
        setSourceColor(cr, Color::rgb255(217, 217, 217));
        cairo_rectangle(cr, 0, 0, width(), height());
        cairo_fill(cr);
    }
    if (showsSeparator_) {
        // A 0.5-point line runs along the bottom edge between the insets; it is skipped when the
        // insets leave no width.
        double left = separatorInset_.left, right = width() - separatorInset_.right;
        if (right > left) {
            setSourceColor(cr, separatorColor_);
            cairo_rectangle(cr, left, height() - 0.5, right - left, 0.5);
            cairo_fill(cr);
        }
    }
}

// A row whose selection style is None shows nothing under a finger.
bool TableViewCell::highlightsOnTouch() const {
    return ListCell<View>::highlightsOnTouch() && selectionStyle_ != TableViewCellSelectionStyle::None;
}

} // namespace ui
