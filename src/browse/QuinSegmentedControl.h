#pragma once

#include "browse/QuinSegmentGeometry.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Control.h"
#include "platform/ui/Image.h"

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

class QuinScrollView;
namespace ui {
class ShapeLayer;
class TextLayer;
} // namespace ui

// A bar of segments drawn with layers in a sideways scrolling view: titles, images or both, the selected one
// marked by a stripe, a box with a stripe or a small triangle, with optional dividers and borders. A tap selects
// a segment and tells the owner through the value-changed action and indexChangeBlock. For the guide it also
// draws a turning arrow after each title, can clear the selection with a second tap on the selected segment
// (cancelEnabled) and can replace one title in place.
class QuinSegmentedControl : public ui::Control {
public:
    using SectionTitle = std::variant<std::string, ui::AttributedString>;
    using TitleFormatter =
        std::function<ui::AttributedString(QuinSegmentedControl&, const std::string& title, int index, bool selected)>;

    enum Type { TypeText = 0, TypeImages = 1, TypeTextImages = 2 };
    enum SelectionStyle {
        SelectionStyleTextWidthStripe = QuinSegmentGeometry::StyleTextWidthStripe,
        SelectionStyleFullWidthStripe = QuinSegmentGeometry::StyleFullWidthStripe,
        SelectionStyleBox = QuinSegmentGeometry::StyleBox,
        SelectionStyleArrow = QuinSegmentGeometry::StyleArrow,
    };
    enum SelectionIndicatorLocation {
        LocationUp = QuinSegmentGeometry::LocationTop,
        LocationDown = QuinSegmentGeometry::LocationDown,
        LocationNone = QuinSegmentGeometry::LocationNone,
    };
    enum WidthStyle { WidthStyleFixed = 0, WidthStyleDynamic = 1 };
    enum BorderType : unsigned { BorderNone = 0, BorderTop = 1, BorderLeft = 2, BorderBottom = 4, BorderRight = 8 };

    static constexpr double kArrowTurnDuration = 0.3;
    static constexpr double kIndicatorSlideDuration = 0.15;

    static std::shared_ptr<QuinSegmentedControl> create(const ui::Rect& frame = {});
    static std::shared_ptr<QuinSegmentedControl> initWithSectionTitles(std::vector<std::string> titles);
    static std::shared_ptr<QuinSegmentedControl>
    initWithSectionImages(std::vector<std::shared_ptr<ui::Image>> images,
                          std::vector<std::shared_ptr<ui::Image>> selectedImages);
    // Nothing (and a log line) when the counts of images and titles differ.
    static std::shared_ptr<QuinSegmentedControl>
    initWithSectionImages(std::vector<std::shared_ptr<ui::Image>> images,
                          std::vector<std::shared_ptr<ui::Image>> selectedImages, std::vector<std::string> titles);

    // Content.
    const std::vector<SectionTitle>& sectionTitles() const { return sectionTitles_; }
    void setSectionTitles(std::vector<SectionTitle> titles);
    void setSectionTitles(const std::vector<std::string>& titles);
    const std::vector<std::shared_ptr<ui::Image>>& sectionImages() const { return sectionImages_; }
    void setSectionImages(std::vector<std::shared_ptr<ui::Image>> images);
    std::vector<std::shared_ptr<ui::Image>> sectionSelectedImages;
    void setSegmentTitle(const std::string& title, int index);
    Type type() const { return type_; }
    void setType(Type type);

    // Selection.
    int selectedSegmentIndex() const { return selectedSegmentIndex_; }
    void setSelectedSegmentIndex(int index) { setSelectedSegmentIndex(index, false, false); }
    void setSelectedSegmentIndex(int index, bool animated) { setSelectedSegmentIndex(index, animated, false); }
    void setSelectedSegmentIndex(int index, bool animated, bool notify);
    std::function<void(int)> indexChangeBlock;
    void notifyForSegmentChangeToIndex(int index);

    // Look and behaviour.
    int selectionStyle = SelectionStyleTextWidthStripe;
    int selectionIndicatorLocation() const { return selectionIndicatorLocation_; }
    void setSelectionIndicatorLocation(int location);
    int segmentWidthStyle() const { return segmentWidthStyle_; }
    void setSegmentWidthStyle(int style);
    double selectionIndicatorHeight = 5;
    ui::EdgeInsets selectionIndicatorEdgeInsets;
    ui::EdgeInsets segmentEdgeInset{0, 5, 0, 5};
    ui::Color selectionIndicatorColor = ui::Color::rgb255(52, 181, 229);
    double selectionIndicatorBoxOpacity() const { return selectionIndicatorBoxOpacity_; }
    void setSelectionIndicatorBoxOpacity(double opacity);
    // The bar's fill (its background colour); drawn by the bar itself, the view's own background stays clear.
    ui::Color barBackgroundColor = ui::Color::white();
    ui::TextAttributes titleTextAttributes;
    ui::TextAttributes selectedTitleTextAttributes;
    TitleFormatter titleFormatter;
    bool verticalDividerEnabled = false;
    ui::Color verticalDividerColor = ui::Color::black();
    double verticalDividerWidth = 1;
    unsigned borderType() const { return borderType_; }
    void setBorderType(unsigned type);
    ui::Color borderColor = ui::Color::black();
    double borderWidth = 1;
    std::shared_ptr<ui::Image> rightImage;
    std::shared_ptr<ui::Image> rightSelectedImage;
    double rightImageSize = 0;
    bool cancelEnabled = false;
    bool userDraggable = true;
    bool touchEnabled = true;
    bool shouldAnimateUserSelection = true;

    double segmentWidth() const { return segmentWidth_; }
    const std::vector<float>& segmentWidthsArray() const { return segmentWidthsArray_; }
    const std::shared_ptr<QuinScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<ui::Layer>& selectionIndicatorStripLayer() const { return stripLayer_; }
    const std::shared_ptr<ui::Layer>& selectionIndicatorBoxLayer() const { return boxLayer_; }
    const std::shared_ptr<ui::Layer>& selectionIndicatorArrowLayer() const { return arrowLayer_; }
    // The arrow views of the last draw, one per title segment (empty without rightImage).
    const std::vector<std::shared_ptr<ui::View>>& arrowViews() const { return arrowViews_; }
    // The title layers of the last draw.
    const std::vector<std::shared_ptr<ui::TextLayer>>& titleLayers() const { return titleLayers_; }

    // Used in drawing, and by tests.
    void updateSegmentsRects();
    ui::Size measureTitleAtIndex(int index) const;
    ui::AttributedString attributedTitleAtIndex(int index) const;
    ui::TextAttributes resultingTitleTextAttributes() const;
    ui::TextAttributes resultingSelectedTitleTextAttributes() const;
    QuinSegmentGeometry geometry() const;
    ui::Rect frameForSelectionIndicator() const;
    ui::Rect frameForFillerSelectionIndicator() const;
    void setArrowFrame();
    int sectionCount() const;
    double totalSegmentedControlWidth() const;
    void scrollToSelectedSegmentIndex(bool animated);

    void setFrame(const ui::Rect& frame) override;
    void layoutSubviews() override;
    void willMoveToSuperview(ui::View* newSuperview) override;
    void draw(cairo_t* cr, const ui::Rect& rect) override;

    // Nothing happens on touch down; a lift inside the bar picks a segment.
    void touchesBegan(const ui::Touch& touch) override;
    void touchesMoved(const ui::Touch& touch) override;
    void touchesEnded(const ui::Touch& touch) override;
    void touchesCancelled(const ui::Touch& touch) override;

    explicit QuinSegmentedControl(const ui::Rect& frame);

private:
    void commonInit();
    std::string plainTitle(int index) const;
    double selectedContentWidth() const;
    void addBackgroundAndBorderLayerWithRect(const ui::Rect& rect);
    void drawTitleSegment(int index, double height);
    void drawImageSegment(int index, double height);
    void drawTitleImageSegment(int index, double height);
    void addDivider(int index, double height);

    std::shared_ptr<QuinScrollView> scrollView_;
    std::vector<SectionTitle> sectionTitles_;
    std::vector<std::shared_ptr<ui::Image>> sectionImages_;
    Type type_ = TypeText;
    int selectedSegmentIndex_ = 0;
    int selectionIndicatorLocation_ = LocationUp;
    int segmentWidthStyle_ = WidthStyleFixed;
    double selectionIndicatorBoxOpacity_ = 0.2;
    unsigned borderType_ = BorderNone;
    double segmentWidth_ = 0;
    std::vector<float> segmentWidthsArray_;
    std::shared_ptr<ui::Layer> stripLayer_;
    std::shared_ptr<ui::Layer> boxLayer_;
    std::shared_ptr<ui::Layer> arrowLayer_;
    std::vector<std::shared_ptr<ui::View>> arrowViews_;
    std::vector<std::shared_ptr<ui::TextLayer>> titleLayers_;
};
