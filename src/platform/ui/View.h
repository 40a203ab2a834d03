#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Transaction.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ui {

class ConstraintMaker;
class GestureRecognizer;
class Window;
struct LayoutRow;

// How a view's frame follows its superview's size change (set bits are flexible).
enum AutoresizingMask : unsigned {
    AutoresizingNone = 0,
    FlexibleLeftMargin = 1 << 0,
    FlexibleWidth = 1 << 1,
    FlexibleRightMargin = 1 << 2,
    FlexibleTopMargin = 1 << 3,
    FlexibleHeight = 1 << 4,
    FlexibleBottomMargin = 1 << 5,
};

enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center, Top, Bottom, Left, Right };

// A rectangle on screen with subviews. Views are held by shared_ptr: a superview owns its subviews and each
// subview points back without owning. Geometry and look live in the backing layer (`layer()`). A view may add
// subviews in its constructor; anything that needs the view's own shared pointer (constraints naming it,
// recognisers, guarded callbacks) belongs in a set-up step after make_shared, as in a create() factory.
//
// Layout: `setNeedsLayout` marks a view and, when it is on a window, schedules one layout pass on the main
// loop; `layoutIfNeeded` runs `layoutSubviews` at once for every marked view of the subtree, top-down. A size
// change applies the subviews' autoresizing masks at once and marks the view.
//
// Hit-testing runs front-most subview first and skips hidden views, views with alpha below 0.01 and views
// whose user interaction is off, together with their subviews.
class View : public Responder {
public:
    View();
    explicit View(const Rect& frame);
    ~View() override;

    std::shared_ptr<View> sharedView() { return std::static_pointer_cast<View>(shared_from_this()); }
    std::shared_ptr<const View> sharedView() const { return std::static_pointer_cast<const View>(shared_from_this()); }

    // Geometry.
    Rect frame() const { return layer_->frame(); }
    virtual void setFrame(const Rect& frame);
    Rect bounds() const { return layer_->bounds(); }
    void setBounds(const Rect& bounds);
    Point center() const { return layer_->position(); }
    void setCenter(Point p) { layer_->setPosition(p); }
    Transform transform() const { return layer_->transform(); }
    void setTransform(const Transform& t) { layer_->setTransform(t); }
    // Shorthands used all over the screens.
    double width() const { return bounds().width(); }
    double height() const { return bounds().height(); }
    void setOrigin(Point p) { setFrame({p, frame().size}); }
    void setSize(Size s) { setFrame({frame().origin, s}); }

    // Look.
    double alpha() const { return layer_->opacity(); }
    // Virtual, so a view that reacts to its own fading (an overlay that hides its parts) is honoured through
    // any pointer.
    virtual void setAlpha(double a) { layer_->setOpacity(a); }
    bool isHidden() const { return layer_->isHidden(); }
    void setHidden(bool h) { layer_->setHidden(h); }
    Color backgroundColor() const { return layer_->backgroundColor(); }
    void setBackgroundColor(const Color& c) { layer_->setBackgroundColor(c); }
    double cornerRadius() const { return layer_->cornerRadius(); }
    void setCornerRadius(double r) { layer_->setCornerRadius(r); }
    double borderWidth() const { return layer_->borderWidth(); }
    void setBorderWidth(double w) { layer_->setBorderWidth(w); }
    Color borderColor() const { return layer_->borderColor(); }
    void setBorderColor(const Color& c) { layer_->setBorderColor(c); }
    bool clipsToBounds() const { return layer_->masksToBounds(); }
    void setClipsToBounds(bool on) { layer_->setMasksToBounds(on); }
    // The colour that system glyphs and template pictures on this view take (a cell's check mark, a bar
    // button's picture). Unset, a view takes its superview's; a root without one has the system blue.
    Color tintColor() const;
    void setTintColor(std::optional<Color> color);
    // Told when the tint this view shows changes (its own, an ancestor's, or a move to another superview).
    virtual void tintColorDidChange() {}
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode m) { contentMode_ = m; }
    const std::shared_ptr<Layer>& layer() const { return layer_; }

    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool on) { userInteractionEnabled_ = on; }

    // The tree.
    // Nothing while the superview is still being made (subviews may be added in a constructor).
    std::shared_ptr<View> superview() const;
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    void addSubview(std::shared_ptr<View> view);
    void insertSubview(std::shared_ptr<View> view, size_t index);
    void insertSubviewAbove(std::shared_ptr<View> view, const View* sibling);
    void insertSubviewBelow(std::shared_ptr<View> view, const View* sibling);
    virtual void removeFromSuperview();
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    bool isDescendantOf(const View* view) const;
    // This view or the first descendant (depth-first, in subview order) with the tag.
    std::shared_ptr<View> viewWithTag(int tag);
    // The window at the root of this view's tree, if the root is one.
    std::shared_ptr<Window> window() const;

    // Hooks.
    virtual void layoutSubviews();
    virtual void willMoveToSuperview(View* newSuperview) { (void)newSuperview; }
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(Window* newWindow) { (void)newWindow; }
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(View* subview) { (void)subview; }
    virtual void willRemoveSubview(View* subview) { (void)subview; }

    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    void layoutIfNeeded();

    // Sizing: the size the view would like inside `size`; the default keeps the current size.
    virtual Size sizeThatFits(Size size) const;
    void sizeToFit();
    // The natural size from content (text, picture); -1 on an axis means none.
    virtual Size intrinsicContentSize() const { return {-1, -1}; }

    // Constraints (see ConstraintMaker for the builder and LayoutSolver for the rules). The superview's
    // layout pass turns them into frames.
    void makeConstraints(const std::function<void(ConstraintMaker&)>& build);
    // Replaces the constant of an existing constraint with the same relation; adds the others.
    void updateConstraints(const std::function<void(ConstraintMaker&)>& build);
    // Drops every constraint of this view first.
    void remakeConstraints(const std::function<void(ConstraintMaker&)>& build);
    void removeConstraints();
    const std::vector<std::shared_ptr<LayoutConstraint>>& constraints() const { return constraints_; }
    LayoutAnchor anchor(LayoutAttribute attribute) { return {sharedView(), attribute}; }
    // Rows of subviews made by ConstraintMaker::distribute; the superview holds them.
    const std::vector<std::shared_ptr<LayoutRow>>& layoutRows() const { return rows_; }
    // Tells the layout that intrinsicContentSize or heightForWidth changed.
    void invalidateIntrinsicContentSize();
    // The height the content needs at a width (multi-line text); -1 for none. Defaults to the intrinsic height.
    virtual double heightForWidth(double width) const {
        (void)width;
        return intrinsicContentSize().height;
    }
    // A view whose content size comes from its subviews' constraints (a scroll view).
    virtual bool constraintsDefineContentSize() const { return false; }
    // Told the content extent that constraints to its end edges give; -1 on an axis that none gave.
    virtual void constraintsDidSetContentSize(Size size) { (void)size; }

    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }

    // Coordinate conversion. A null view means window coordinates (the root's own space).
    Point convertPoint(Point p, const View* to) const;
    Point convertPointFrom(Point p, const View* from) const;
    Rect convertRect(const Rect& r, const View* to) const;
    Rect convertRectFrom(const Rect& r, const View* from) const;
    Point convertPointToWindow(Point p) const;
    Point convertPointFromWindow(Point p) const;

    // Touch targeting, in this view's bounds coordinates.
    virtual std::shared_ptr<View> hitTest(Point p);
    virtual bool pointInside(Point p) const;
    // False for hidden, nearly transparent or non-interactive views: they and their subtrees take no touch.
    bool acceptsTouches() const;

    // Gesture recognisers watch the touches on this view and its subviews (see TouchDispatcher).
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    void removeGestureRecognizer(const GestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }
    // True for a view that handles a single tap itself (an enabled control): single tap recognisers of its
    // ancestors leave such taps alone.
    virtual bool keepsSingleTaps() const { return false; }

    // Makes the first responder inside this view's subtree (a text input) give up its focus, which hides the
    // keyboard. With force it is made to even when it would refuse. True when nothing in the subtree has focus.
    bool endEditing(bool force);

    // Responder chain: the owning controller (if one set itself), else the superview.
    std::shared_ptr<Responder> nextResponder() const override;
    void setViewController(const std::shared_ptr<Responder>& controller) { controller_ = controller; }
    std::shared_ptr<Responder> viewController() const { return controller_.lock(); }

    // Drawing. A view that draws content of its own (text, a picture, custom strokes) overrides draw(); it
    // runs in the display pass after layout, for views marked by setNeedsDisplay (all views at first, and on
    // size changes), and what it draws is kept as the layer's backing store. Drawing is in bounds
    // coordinates, over the background and under sublayers and subviews.
    virtual void draw(cairo_t* cr, const Rect& rect);
    void setNeedsDisplay();
    bool needsDisplay() const { return needsDisplay_; }
    void displayIfNeeded(); // this view and its subtree
    // The layout pass followed by the display pass, for this subtree.
    void layoutAndDisplayIfNeeded();

    // View animations: property changes made inside `changes` take effect at once and are recorded on the
    // views' layers as animations of `duration`; `completion` runs once, on the clock once they have all
    // ended (true), or from the loop once one was removed or its layer freed first (false). Without any change
    // it runs on the next turn of the loop.
    static void animate(double duration, const std::function<void()>& changes,
                        std::function<void(bool finished)> completion = {}, double delay = 0,
                        TimingFunction timing = TimingFunction::EaseInEaseOut);
    static void performWithoutAnimation(const std::function<void()>& changes);

protected:
    // Runs when the bounds size changes, before the view is marked for layout.
    virtual void boundsSizeDidChange(Size oldSize);

private:
    void detachFromSuperview(bool notify);
    void notifyWindowChange(bool firstHalf, Window* newWindow);
    void applyAutoresizing(Size oldSize, Size newSize);
    void notifyTintChange();
    Point toSuperview(Point p) const;
    Point fromSuperview(Point p) const;

    friend class LayoutSolver;
    std::shared_ptr<Layer> layer_;
    std::vector<std::shared_ptr<View>> subviews_;
    std::vector<std::shared_ptr<LayoutConstraint>> constraints_;
    std::vector<std::shared_ptr<LayoutRow>> rows_; // rows of subviews, held by their superview
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
    View* superview_ = nullptr; // cleared by the superview when it lets go or is destroyed
    std::weak_ptr<Responder> controller_;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    std::optional<Color> tint_;
    int tag_ = 0;
    unsigned autoresizingMask_ = AutoresizingNone;
    bool autoresizesSubviews_ = true;
    bool userInteractionEnabled_ = true;
    bool needsLayout_ = true;
    bool needsDisplay_ = true;
};

} // namespace ui
