/*
 * Draws a horizontally scrolling segmented bar from titles, images or both, and turns taps on it
 * into a selection. The factories and setters store content and styles. updateSegmentsRects then
 * derives either one shared width (segmentWidth_) or one width per segment (segmentWidthsArray_),
 * plus the scroll content size. geometry() copies that state into a QuinSegmentGeometry, which the
 * drawing code, the indicator frames, scrolling and touchesEnded all read, so widths must be
 * recomputed before any of them is trusted. draw rebuilds every segment layer inside the scroll
 * view on each pass, while setSelectedSegmentIndex moves the long-lived strip, box and arrow
 * indicator layers.
 */
#include "browse/QuinSegmentedControl.h"

#include "browse/QuinScrollView.h"
#include "platform/rt/Log.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/TextLayer.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/Transaction.h"

#include <cairo.h>

#include <cmath>
#include <numbers>

namespace {

// Rounds both sides up to whole units so a measured title is never narrower than its text, e.g.
// 41.2 x 18.6 becomes 42 x 19.
ui::Size roundedOut(ui::Size s) {
    return {std::ceil(s.width), std::ceil(s.height)};
}

} // namespace

// commonInit creates the scroll view and all three indicator layers, so every later method may
// dereference scrollView_, stripLayer_, boxLayer_ and arrowLayer_.
QuinSegmentedControl::QuinSegmentedControl(const ui::Rect& frame) : ui::Control(frame) {
    commonInit();
}

std::shared_ptr<QuinSegmentedControl> QuinSegmentedControl::create(const ui::Rect& frame) {
    return std::make_shared<QuinSegmentedControl>(frame);
}

std::shared_ptr<QuinSegmentedControl> QuinSegmentedControl::initWithSectionTitles(std::vector<std::string> titles) {
    auto control = create();
    control->setSectionTitles(titles);
    control->type_ = TypeText;
    return control;
}

// Images-only bars are forced to fixed widths, as setType and setSegmentWidthStyle also do. The
// selected images are not checked against the images; each draw falls back to the normal image
// when no selected one exists at that index.
std::shared_ptr<QuinSegmentedControl>
QuinSegmentedControl::initWithSectionImages(std::vector<std::shared_ptr<ui::Image>> images,
                                            std::vector<std::shared_ptr<ui::Image>> selectedImages) {
    auto control = create();
    control->setSectionImages(std::move(images));
    control->sectionSelectedImages = std::move(selectedImages);
    control->type_ = TypeImages;
    control->segmentWidthStyle_ = WidthStyleFixed;
    return control;
}

std::shared_ptr<QuinSegmentedControl>
QuinSegmentedControl::initWithSectionImages(std::vector<std::shared_ptr<ui::Image>> images,
                                            std::vector<std::shared_ptr<ui::Image>> selectedImages,
                                            std::vector<std::string> titles) {
    // Only images and titles must match in count; the selected images may be shorter or empty.
    if (images.size() != titles.size()) {
        OMBRA_LOG("Images bounds ({}) Dont match Title bounds ({})", images.size(), titles.size());
        return nullptr;
    }
    auto control = create();
    control->setSectionImages(std::move(images));
    control->sectionSelectedImages = std::move(selectedImages);
    control->setSectionTitles(titles);
    control->type_ = TypeTextImages;
    return control;
}

// The scroll view hosts every segment layer. The indicator layers are created here but attached
// only by draw or by an animated selection. The box starts with a 1-unit border and the default
// 0.2 opacity.
void QuinSegmentedControl::commonInit() {
    scrollView_ = std::make_shared<QuinScrollView>();
    scrollView_->setScrollsToTop(false);
    scrollView_->setShowsVerticalScrollIndicator(false);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    addSubview(scrollView_);

    stripLayer_ = std::make_shared<ui::Layer>();
    boxLayer_ = std::make_shared<ui::Layer>();
    boxLayer_->setBorderWidth(1);
    boxLayer_->setOpacity(selectionIndicatorBoxOpacity_);
    arrowLayer_ = std::make_shared<ui::Layer>();
    setContentMode(ui::ContentMode::ScaleToFill);
}

// Content.

void QuinSegmentedControl::setSectionTitles(std::vector<SectionTitle> titles) {
    // Marking layout makes layoutSubviews rerun updateSegmentsRects, so widths follow the new
    // titles.
    sectionTitles_ = std::move(titles);
    setNeedsLayout();
}

void QuinSegmentedControl::setSectionTitles(const std::vector<std::string>& titles) {
    setSectionTitles(std::vector<SectionTitle>(titles.begin(), titles.end()));
}

void QuinSegmentedControl::setSectionImages(std::vector<std::shared_ptr<ui::Image>> images) {
    sectionImages_ = std::move(images);
    setNeedsLayout();
}

void QuinSegmentedControl::setSegmentTitle(const std::string& title, int index) {
    // An out-of-range index is ignored. The list is copied and passed back through
    // setSectionTitles so layout is requested. An attributed title at that index becomes plain
    // text.
    if (index < 0 || index >= int(sectionTitles_.size()))
        return;
    auto titles = sectionTitles_;
    titles[size_t(index)] = title;
    setSectionTitles(std::move(titles));
}

void QuinSegmentedControl::setType(Type type) {
    // Images force fixed widths; switching back to another type does not restore a dynamic style.
    type_ = type;
    if (type_ == TypeImages)
        segmentWidthStyle_ = WidthStyleFixed;
}

void QuinSegmentedControl::setSelectionIndicatorLocation(int location) {
    selectionIndicatorLocation_ = location;
    // With no indicator, its height drops to 0, so title placement no longer reserves room for it.
    // Moving the indicator back later does not restore the old height.
    if (location == LocationNone)
        selectionIndicatorHeight = 0;
}

void QuinSegmentedControl::setSegmentWidthStyle(int style) {
    segmentWidthStyle_ = type_ == TypeImages ? WidthStyleFixed : style;
}

void QuinSegmentedControl::setSelectionIndicatorBoxOpacity(double opacity) {
    // The stored value alone would not reach the box layer, which reads it only once in
    // commonInit.
    selectionIndicatorBoxOpacity_ = opacity;
    boxLayer_->setOpacity(opacity);
}

void QuinSegmentedControl::setBorderType(unsigned type) {
    borderType_ = type;
    setNeedsDisplay();
}

int QuinSegmentedControl::sectionCount() const {
    // Text-plus-images bars count titles, so they may have fewer images than segments;
    // drawTitleImageSegment then draws an empty image.
    return type_ == TypeImages ? int(sectionImages_.size()) : int(sectionTitles_.size());
}

// Text.

ui::TextAttributes QuinSegmentedControl::resultingTitleTextAttributes() const {
    // Defaults are a 19-point system font in black; any key set in titleTextAttributes overrides
    // them.
    ui::TextAttributes base(ui::Font::systemFont(19), ui::Color::black());
    return base.mergedWith(titleTextAttributes);
}

ui::TextAttributes QuinSegmentedControl::resultingSelectedTitleTextAttributes() const {
    // Selected attributes start from the normal ones, so only the differences need setting.
    return resultingTitleTextAttributes().mergedWith(selectedTitleTextAttributes);
}

std::string QuinSegmentedControl::plainTitle(int index) const {
    if (index < 0 || index >= int(sectionTitles_.size()))
        return {};
    const SectionTitle& t = sectionTitles_[size_t(index)];
    if (auto s = std::get_if<std::string>(&t))
        return *s;
    return std::get<ui::AttributedString>(t).string();
}

// Precedence: an attributed title is used as given whatever the selection; then titleFormatter;
// else the plain string with normal or selected attributes.
ui::AttributedString QuinSegmentedControl::attributedTitleAtIndex(int index) const {
    if (index < 0 || index >= int(sectionTitles_.size()))
        return {};
    bool selected = index == selectedSegmentIndex_;
    const SectionTitle& t = sectionTitles_[size_t(index)];
    if (auto attributed = std::get_if<ui::AttributedString>(&t))
        return *attributed;
    if (titleFormatter)
        return titleFormatter(const_cast<QuinSegmentedControl&>(*this), std::get<std::string>(t), index, selected);
    return ui::AttributedString(std::get<std::string>(t),
                                selected ? resultingSelectedTitleTextAttributes() : resultingTitleTextAttributes());
}

// Titles are measured on one clipped line, as they will be drawn. The selected segment is measured
// with its selected attributes, so a larger selected font widens it. An out-of-range index,
// including -1, measures as zero size.
ui::Size QuinSegmentedControl::measureTitleAtIndex(int index) const {
    if (index < 0 || index >= int(sectionTitles_.size()))
        return {};
    ui::TextLayout::Options options;
    options.lineBreakMode = ui::LineBreakMode::Clip;
    const SectionTitle& t = sectionTitles_[size_t(index)];
    if (std::holds_alternative<ui::AttributedString>(t) || titleFormatter)
        return roundedOut(ui::TextLayout::measure(attributedTitleAtIndex(index), options));
    bool selected = index == selectedSegmentIndex_;
    ui::TextAttributes attrs = selected ? resultingSelectedTitleTextAttributes() : resultingTitleTextAttributes();
    return roundedOut(ui::TextLayout::measure(ui::AttributedString(std::get<std::string>(t), attrs), options));
}

// Widths.

void QuinSegmentedControl::setFrame(const ui::Rect& frame) {
    // segmentWidth_ derives from the control's width, so a new frame recomputes it at once rather
    // than waiting for layout.
    ui::Control::setFrame(frame);
    updateSegmentsRects();
}

void QuinSegmentedControl::layoutSubviews() {
    ui::Control::layoutSubviews();
    updateSegmentsRects();
}

void QuinSegmentedControl::willMoveToSuperview(ui::View* newSuperview) {
    ui::Control::willMoveToSuperview(newSuperview);
    // Widths are computed only once there is something to measure.
    if (newSuperview && (!sectionTitles_.empty() || !sectionImages_.empty()))
        updateSegmentsRects();
}

void QuinSegmentedControl::updateSegmentsRects() {
    if (!scrollView_)
        return;
    // Every pass starts from an even split. With 4 segments on a 320-wide bar, segmentWidth_ is
    // 80. With no segments, the previous value is kept.
    double w = width(), h = height();
    scrollView_->setContentInset({});
    scrollView_->setFrame({0, 0, w, h});
    int n = sectionCount();
    if (n > 0)
        segmentWidth_ = w / n;
    const ui::EdgeInsets& in = segmentEdgeInset;
    // For fixed-width text, every segment grows to the widest title plus the side insets. A
    // 90-wide title with insets 5+5 raises all four segments to 100, for a total of 400, and the
    // bar scrolls.
    if (type_ == TypeText && segmentWidthStyle_ == WidthStyleFixed) {
        for (int i = 0; i < int(sectionTitles_.size()); ++i)
            segmentWidth_ = std::max(segmentWidth_, measureTitleAtIndex(i).width + in.left + in.right);
    } else if (type_ == TypeText) {
        segmentWidthsArray_.clear();
        for (int i = 0; i < int(sectionTitles_.size()); ++i)
            segmentWidthsArray_.push_back(float(measureTitleAtIndex(i).width + in.left + in.right));
    } else if (type_ == TypeImages) {
        for (auto& image : sectionImages_)
            if (image)
                segmentWidth_ = std::max(segmentWidth_, image->size().width + in.left + in.right);
    } else if (segmentWidthStyle_ == WidthStyleFixed) {
        for (int i = 0; i < int(sectionTitles_.size()); ++i)
            segmentWidth_ = std::max(segmentWidth_, measureTitleAtIndex(i).width + in.left + in.right);
    } else {
        // Text with images, dynamic widths: the wider of image-plus-left-inset and
        // title-plus-right-inset.
        segmentWidthsArray_.clear();
        for (int i = 0; i < int(sectionTitles_.size()); ++i) {
            double imageWidth = 0;
            if (i < int(sectionImages_.size()) && sectionImages_[size_t(i)])
                imageWidth = sectionImages_[size_t(i)]->size().width;
            segmentWidthsArray_.push_back(
                float(std::max(imageWidth + in.left, measureTitleAtIndex(i).width + in.right)));
        }
    }
    // userDraggable is read on every layout, so a change to it takes effect on the next pass.
    scrollView_->setScrollEnabled(userDraggable);
    scrollView_->setContentSize({totalSegmentedControlWidth(), h});
}

double QuinSegmentedControl::totalSegmentedControlWidth() const {
    // Dynamic widths are summed, e.g. 70 + 100 + 85 = 255. Otherwise the count is multiplied by
    // the shared width, e.g. 4 x 100 = 400. Images-only bars always use the product.
    if (segmentWidthStyle_ == WidthStyleDynamic && type_ != TypeImages) {
        double sum = 0;
        for (float w : segmentWidthsArray_)
            sum += w;
        return sum;
    }
    return sectionCount() * segmentWidth_;
}

// A fresh snapshot is made on every call, with the float widths copied into doubles. dynamicWidths
// uses the same test as totalSegmentedControlWidth, so drawing and the scroll content size agree.
QuinSegmentGeometry QuinSegmentedControl::geometry() const {
    QuinSegmentGeometry g;
    g.dynamicWidths = segmentWidthStyle_ == WidthStyleDynamic && type_ != TypeImages;
    g.segmentWidth = segmentWidth_;
    g.widths.assign(segmentWidthsArray_.begin(), segmentWidthsArray_.end());
    g.height = height();
    g.style = selectionStyle;
    g.location = selectionIndicatorLocation_;
    g.indicatorHeight = selectionIndicatorHeight;
    g.indicatorInsets = selectionIndicatorEdgeInsets;
    return g;
}

// Supplies the content width that indicatorFrame uses as the title width: the image width for
// images, the title width for text, and the wider of the two for text with images. With no
// selection (-1), this is 0.
double QuinSegmentedControl::selectedContentWidth() const {
    int i = selectedSegmentIndex_;
    double imageWidth = 0;
    if (type_ != TypeText && i >= 0 && i < int(sectionImages_.size()) && sectionImages_[size_t(i)])
        imageWidth = sectionImages_[size_t(i)]->size().width;
    if (type_ == TypeImages)
        return imageWidth;
    double titleWidth = measureTitleAtIndex(i).width;
    return type_ == TypeTextImages ? std::max(imageWidth, titleWidth) : titleWidth;
}

ui::Rect QuinSegmentedControl::frameForSelectionIndicator() const {
    return geometry().indicatorFrame(selectedSegmentIndex_, selectedContentWidth());
}

ui::Rect QuinSegmentedControl::frameForFillerSelectionIndicator() const {
    return geometry().fillerFrame(selectedSegmentIndex_);
}

// Shapes the arrow with a triangular mask, rebuilt on every call. LocationDown puts the apex at
// the top middle with the base along the bottom; every other location puts the apex at the bottom
// middle.
void QuinSegmentedControl::setArrowFrame() {
    ui::Rect frame = frameForSelectionIndicator();
    arrowLayer_->setFrame(frame);
    double w = frame.width(), h = frame.height();
    auto mask = std::make_shared<ui::ShapeLayer>();
    mask->setFrame({0, 0, w, h});
    ui::Path path;
    if (selectionIndicatorLocation_ == LocationDown) {
        path.moveTo({w / 2, 0});
        path.lineTo({0, h});
        path.lineTo({w, h});
    } else {
        path.moveTo({w / 2, h});
        path.lineTo({w, 0});
        path.lineTo({0, 0});
    }
    path.close();
    mask->setPath(std::move(path));
    arrowLayer_->setMask(mask);
}

// Asks the scroll view to show the selected segment widened by o on each side, centring it.
// Example: bar width 320, segment at x 400 and width 100: o is 110, and the rect runs from 290
// with width 320.
void QuinSegmentedControl::scrollToSelectedSegmentIndex(bool animated) {
    QuinSegmentGeometry g = geometry();
    int i = selectedSegmentIndex_;
    double x = g.segmentStart(i), sw = g.segmentWidthAt(i);
    double o = width() / 2 - sw / 2;
    scrollView_->scrollRectToVisible({x - o, 0, sw + 2 * o, height()}, animated);
}

// Drawing.

void QuinSegmentedControl::draw(cairo_t* cr, const ui::Rect& rect) {
    // Fills the dirty rect with barBackgroundColor; the control's own background is not used.
    cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_set_source_rgba(cr, barBackgroundColor.r, barBackgroundColor.g, barBackgroundColor.b, barBackgroundColor.a);
    cairo_fill(cr);

    // Indicator colours are refreshed on every draw, so a new selectionIndicatorColor shows at the
    // next redraw.
    stripLayer_->setBackgroundColor(selectionIndicatorColor);
    boxLayer_->setBackgroundColor(selectionIndicatorColor);
    boxLayer_->setBorderColor(selectionIndicatorColor);
    arrowLayer_->setBackgroundColor(selectionIndicatorColor);

    // All content sublayers are dropped and the segments rebuilt. arrowViews_ and titleLayers_
    // therefore hold only the latest pass.
    auto content = scrollView_->layer();
    content->removeAllSublayers();
    arrowViews_.clear();
    titleLayers_.clear();
    // The dirty rect's height serves as the segment height for every segment.
    double h = rect.height();
    for (int i = 0; i < sectionCount(); ++i) {
        if (type_ == TypeText)
            drawTitleSegment(i, h);
        else if (type_ == TypeImages)
            drawImageSegment(i, h);
        else
            drawTitleImageSegment(i, h);
    }

    if (selectedSegmentIndex_ == -1)
        return;
    // Attaching without animation keeps the indicator from sliding in from a stale frame. The
    // arrow style attaches only the arrow layer; the box is inserted at index 0, beneath the
    // titles.
    ui::Transaction::performWithoutAnimation([&] {
        if (selectionStyle == SelectionStyleArrow) {
            if (!arrowLayer_->hasSuperlayer()) {
                setArrowFrame();
                content->addSublayer(arrowLayer_);
            }
            return;
        }
        if (!stripLayer_->hasSuperlayer()) {
            stripLayer_->setFrame(frameForSelectionIndicator());
            content->addSublayer(stripLayer_);
        }
        if (selectionStyle == SelectionStyleBox && !boxLayer_->hasSuperlayer()) {
            boxLayer_->setFrame(frameForFillerSelectionIndicator());
            content->insertSublayer(boxLayer_, 0);
        }
    });
}

void QuinSegmentedControl::drawTitleSegment(int i, double H) {
    QuinSegmentGeometry g = geometry();
    ui::Size size = measureTitleAtIndex(i);
    // Box style does not reserve the indicator's height when centring vertically. An indicator at
    // the top still pushes the title down by its height. Example: H 40, indicator 5, title 19
    // tall, top location: 17.5 - 9.5 + 5 = 13.
    double k = selectionStyle == SelectionStyleBox ? 0 : 1;
    double y = (H - k * selectionIndicatorHeight) / 2 - size.height / 2 +
               (selectionIndicatorLocation_ == LocationUp ? selectionIndicatorHeight : 0);
    y = std::round(y);
    double x, w;
    // With dynamic widths, the text layer spans the whole segment and centre alignment places the
    // text. With fixed widths, the frame is the title's own width centred in its slot, e.g. slot
    // 100, title 60, index 2 gives x 220.
    if (g.dynamicWidths) {
        x = g.segmentStart(i);
        w = g.segmentWidthAt(i);
    } else {
        x = i * segmentWidth_ + (segmentWidth_ - size.width) / 2;
        w = size.width;
    }

    auto text = std::make_shared<ui::TextLayer>();
    text->setFrame({std::ceil(x), std::ceil(y), std::ceil(w), std::ceil(size.height)});
    text->setAlignment(ui::TextAlignment::Center);
    text->setTruncationMode(ui::LineBreakMode::TruncateTail);
    text->setContentsScale(ui::Screen::scale());
    text->setString(attributedTitleAtIndex(i));
    scrollView_->layer()->addSublayer(text);
    titleLayers_.push_back(text);

    // The arrow sits just right of the title frame, vertically centred and rightImageSize square.
    // With dynamic widths, that is the start of the next segment.
    if (rightImage) {
        bool selected = i == selectedSegmentIndex_;
        auto arrow = std::make_shared<ui::ImageView>(selected && rightSelectedImage ? rightSelectedImage : rightImage);
        arrow->setFrame({std::ceil(x) + std::ceil(w), (H - rightImageSize) / 2, rightImageSize, rightImageSize});
        scrollView_->layer()->addSublayer(arrow->layer());
        arrowViews_.push_back(arrow);
        // A fresh arrow rests pointing down; the selected one turns over.
        ui::View::animate(kArrowTurnDuration, [&] {
            arrow->setTransform(selected ? ui::Transform::rotation(std::numbers::pi) : ui::Transform::identity());
        });
    }

    // The background-and-border layer covers the whole segment slot, not just the title.
    addDivider(i, H);
    addBackgroundAndBorderLayerWithRect({g.segmentStart(i), 0, g.segmentWidthAt(i), H});
}

void QuinSegmentedControl::drawImageSegment(int i, double H) {
    // A segment without an image draws nothing at all, not even its divider or border.
    if (i >= int(sectionImages_.size()) || !sectionImages_[size_t(i)])
        return;
    auto image = sectionImages_[size_t(i)];
    if (i == selectedSegmentIndex_ && i < int(sectionSelectedImages.size()) && sectionSelectedImages[size_t(i)])
        image = sectionSelectedImages[size_t(i)];
    ui::Size size = image->size();
    // The image is centred in its fixed-width slot, and its border frames the image rather than
    // the slot.
    double x = i * segmentWidth_ + (segmentWidth_ - size.width) / 2;
    double y = std::round(H - selectionIndicatorHeight) / 2 - size.height / 2 +
               (selectionIndicatorLocation_ == LocationUp ? selectionIndicatorHeight : 0);
    auto layer = std::make_shared<ui::Layer>();
    layer->setFrame({x, y, size.width, size.height});
    layer->setContents(image);
    scrollView_->layer()->addSublayer(layer);
    addDivider(i, H);
    addBackgroundAndBorderLayerWithRect(layer->frame());
}

void QuinSegmentedControl::drawTitleImageSegment(int i, double H) {
    QuinSegmentGeometry g = geometry();
    // A missing image gives a zero-size layer with no contents; the title is still drawn. This
    // kind of segment gets no divider.
    std::shared_ptr<ui::Image> image = i < int(sectionImages_.size()) ? sectionImages_[size_t(i)] : nullptr;
    if (i == selectedSegmentIndex_ && i < int(sectionSelectedImages.size()) && sectionSelectedImages[size_t(i)])
        image = sectionSelectedImages[size_t(i)];
    ui::Size imageSize = image ? image->size() : ui::Size{};
    double start = g.segmentStart(i), sw = g.segmentWidthAt(i);
    // The image's top edge and the title's vertical centre both sit on the middle of the height
    // left above the indicator.
    double top = std::round((H - selectionIndicatorHeight) / 2);
    auto imageLayer = std::make_shared<ui::Layer>();
    imageLayer->setFrame({start + (sw - imageSize.width) / 2, top, imageSize.width, imageSize.height});
    imageLayer->setContents(image);
    scrollView_->layer()->addSublayer(imageLayer);

    ui::Size size = measureTitleAtIndex(i);
    auto text = std::make_shared<ui::TextLayer>();
    text->setFrame({std::ceil(start), std::ceil(std::round((H - selectionIndicatorHeight) / 2 - size.height / 2)),
                    std::ceil(sw), std::ceil(size.height)});
    text->setAlignment(ui::TextAlignment::Center);
    text->setTruncationMode(ui::LineBreakMode::TruncateTail);
    text->setContentsScale(ui::Screen::scale());
    text->setString(attributedTitleAtIndex(i));
    scrollView_->layer()->addSublayer(text);
    titleLayers_.push_back(text);
    addBackgroundAndBorderLayerWithRect(imageLayer->frame());
}

void QuinSegmentedControl::addDivider(int i, double H) {
    // The first segment gets no divider. The snapshot's height is replaced by the drawn height so
    // the divider spans the segment as drawn.
    if (!verticalDividerEnabled || i <= 0)
        return;
    QuinSegmentGeometry g = geometry();
    g.height = H;
    auto divider = std::make_shared<ui::Layer>();
    divider->setFrame(g.dividerFrame(i, verticalDividerWidth));
    divider->setBackgroundColor(verticalDividerColor);
    scrollView_->layer()->addSublayer(divider);
}

// The background layer has no fill; it holds the border strips, which use its own coordinates.
// Inserting it at index 0 keeps it under the titles.
void QuinSegmentedControl::addBackgroundAndBorderLayerWithRect(const ui::Rect& rect) {
    auto background = std::make_shared<ui::Layer>();
    background->setFrame(rect);
    scrollView_->layer()->insertSublayer(background, 0);
    double w = rect.width(), h = rect.height(), t = borderWidth;
    auto line = [&](const ui::Rect& frame) {
        auto l = std::make_shared<ui::Layer>();
        l->setFrame(frame);
        l->setBackgroundColor(borderColor);
        background->addSublayer(l);
    };
    // borderType_ is a bit mask: BorderTop | BorderBottom (5) draws a strip borderWidth thick
    // along both the top and the bottom.
    if (borderType_ & BorderTop)
        line({0, 0, w, t});
    if (borderType_ & BorderLeft)
        line({0, 0, t, h});
    if (borderType_ & BorderBottom)
        line({0, h - t, w, t});
    if (borderType_ & BorderRight)
        line({w - t, 0, t, h});
}

// Selection.

void QuinSegmentedControl::setSelectedSegmentIndex(int index, bool animated, bool notify) {
    // The index is stored first because the frame helpers read it. It is not range-checked beyond
    // -1. The redraw picks up selected title attributes and selected images.
    selectedSegmentIndex_ = index;
    setNeedsDisplay();
    // Clearing detaches all indicators and notifies no one; touchesEnded sends the -1 notification
    // itself.
    if (index == -1) {
        arrowLayer_->removeFromSuperlayer();
        stripLayer_->removeFromSuperlayer();
        boxLayer_->removeFromSuperlayer();
        return;
    }
    scrollToSelectedSegmentIndex(animated);
    auto content = scrollView_->layer();
    // Without animation, all three indicator layers jump to the new frame whatever the style, and
    // the owner is told afterwards.
    if (!animated) {
        ui::Transaction::performWithoutAnimation([&] {
            setArrowFrame();
            stripLayer_->setFrame(frameForSelectionIndicator());
            boxLayer_->setFrame(frameForFillerSelectionIndicator());
        });
        if (notify)
            notifyForSegmentChangeToIndex(index);
        return;
    }
    // If the indicator is not yet attached, it is attached and the call repeats without animation,
    // so it appears in place instead of sliding. The repeat takes the branch above, so the
    // recursion ends there.
    if (selectionStyle == SelectionStyleArrow) {
        if (!arrowLayer_->hasSuperlayer()) {
            content->addSublayer(arrowLayer_);
            setSelectedSegmentIndex(index, false, notify);
            return;
        }
    } else if (!stripLayer_->hasSuperlayer()) {
        content->addSublayer(stripLayer_);
        if (selectionStyle == SelectionStyleBox && !boxLayer_->hasSuperlayer())
            content->insertSublayer(boxLayer_, 0);
        setSelectedSegmentIndex(index, false, notify);
        return;
    }
    // The owner hears of the change first; the indicator slides after.
    if (notify)
        notifyForSegmentChangeToIndex(index);
    // All three layers move together in one linear transaction lasting kIndicatorSlideDuration.
    ui::Transaction::begin();
    ui::Transaction::setAnimationDuration(kIndicatorSlideDuration);
    ui::Transaction::setTimingFunction(ui::TimingFunction::Linear);
    setArrowFrame();
    stripLayer_->setFrame(frameForSelectionIndicator());
    boxLayer_->setFrame(frameForFillerSelectionIndicator());
    ui::Transaction::commit();
}

void QuinSegmentedControl::notifyForSegmentChangeToIndex(int index) {
    // The value-changed action goes out only while the control sits in a superview;
    // indexChangeBlock is called whenever it is set, after the action.
    if (superview())
        sendActionsForControlEvents(ui::ValueChanged);
    if (indexChangeBlock)
        indexChangeBlock(index);
}

// Touches.

void QuinSegmentedControl::touchesBegan(const ui::Touch&) {}
void QuinSegmentedControl::touchesMoved(const ui::Touch&) {}
void QuinSegmentedControl::touchesCancelled(const ui::Touch&) {}

void QuinSegmentedControl::touchesEnded(const ui::Touch& touch) {
    ui::Point p = touch.locationIn(this);
    // A lift outside the bounds (the finger slid off) selects nothing.
    if (!bounds().contains(p))
        return;
    // The scroll offset maps the touch into content coordinates: a tap at x 50 with the bar
    // scrolled by 120 is looked up at x 170.
    int s = geometry().segmentAt(p.x + scrollView_->contentOffset().x);
    // No segment under the finger (none laid out): nothing to select, nothing to cancel.
    if (s < 0)
        return;
    // A second tap on the selected segment clears it and notifies -1 explicitly, since
    // setSelectedSegmentIndex does not notify. s becomes -1 so the check below cannot reselect it.
    // This works even when touchEnabled is off.
    if (cancelEnabled && s == selectedSegmentIndex_) {
        setSelectedSegmentIndex(-1);
        notifyForSegmentChangeToIndex(-1);
        s = -1;
    }
    // segmentAt may return a segment past the last one, so the index is bounded here; reselecting
    // the current segment does nothing.
    if (s >= 0 && s < sectionCount() && s != selectedSegmentIndex_ && touchEnabled)
        setSelectedSegmentIndex(s, shouldAnimateUserSelection, true);
}
