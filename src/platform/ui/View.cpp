/*
 * Builds the view tree. Each view owns a layer that points back to it, keeps its subviews in
 * back-to-front order and holds a raw pointer to its superview. Moving a view in the tree sends
 * its hooks in a fixed order: will move, window will change, detach, attach, did move, window did
 * change, then tint. It also marks layout. Size changes autoresize subviews and mark layout and
 * display, which a later window pass resolves through layoutIfNeeded and displayIfNeeded, walking
 * parents before children. Points pass between views through each superview by centre, transform
 * and position, and hitTest uses this to find the front-most view that takes touches.
 */
#include "platform/ui/View.h"

#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/LayoutSolver.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"

#include <cairo.h>

#include "platform/ui/LayoutSolver.h"

#include <algorithm>

namespace ui {

// The layer gets a raw back pointer; the destructor clears it, so the layer never points at a
// freed view.
View::View() : layer_(std::make_shared<Layer>()) { layer_->hostView_ = this; }

View::View(const Rect& frame) : View() { layer_->setFrame(frame); }

View::~View() {
    layer_->hostView_ = nullptr;
    // Subviews can outlive this view through other owners, so their raw superview pointer is
    // cleared.
    for (auto& s : subviews_)
        s->superview_ = nullptr;
}

std::shared_ptr<View> View::superview() const {
    if (!superview_)
        return nullptr;
    // Turns the raw superview_ into a shared pointer, which is empty when the superview is not
    // held by a shared_ptr.
    return std::static_pointer_cast<View>(superview_->weak_from_this().lock());
}

void View::setFrame(const Rect& f) {
    Size old = bounds().size;
    layer_->setFrame(f);
    // Only a size change starts autoresizing, layout and redraw; a frame that just moves does not.
    if (!(old == f.size))
        boundsSizeDidChange(old);
}

void View::setBounds(const Rect& b) {
    Size old = bounds().size;
    layer_->setBounds(b);
    if (!(old == b.size))
        boundsSizeDidChange(old);
}

void View::boundsSizeDidChange(Size oldSize) {
    if (autoresizesSubviews_)
        applyAutoresizing(oldSize, bounds().size);
    setNeedsLayout();
    setNeedsDisplay();
}

namespace {
// Shares the change of one axis among its flexible parts in proportion to their current lengths (evenly when
// they are all zero), as the phone does.
void resizeAxis(double delta, bool flexLead, bool flexSize, bool flexTrail, double lead, double& origin,
                double& length, double trail) {
    // parts holds only the flexible lengths. If the width grows by 30 with a flexible left margin
    // of 10 and a flexible width of 20, the total is 30, so the origin moves by 10 and the length
    // grows by 20. The trailing margin then keeps its length, since the trailing share is whatever
    // origin and length leave.
    double parts[3] = {flexLead ? lead : 0, flexSize ? length : 0, flexTrail ? trail : 0};
    int count = int(flexLead) + int(flexSize) + int(flexTrail);
    if (count == 0 || delta == 0)
        return;
    double total = std::max(0.0, parts[0]) + std::max(0.0, parts[1]) + std::max(0.0, parts[2]);
    auto share = [&](bool flex, double part) {
        if (!flex)
            return 0.0;
        // When every flexible part is zero, the change is split evenly: a width growing by 30 with
        // only both margins flexible moves the origin by 15.
        return total > 0 ? delta * std::max(0.0, part) / total : delta / count;
    };
    origin += share(flexLead, parts[0]);
    length += share(flexSize, parts[1]);
}
} // namespace

void View::applyAutoresizing(Size oldSize, Size newSize) {
    double dw = newSize.width - oldSize.width, dh = newSize.height - oldSize.height;
    for (auto& sub : subviews_) {
        unsigned m = sub->autoresizingMask_;
        if (m == AutoresizingNone)
            continue;
        Rect f = sub->frame();
        double x = f.x(), w = f.width(), y = f.y(), h = f.height();
        // The trailing margins are measured against the old size, because the subview's frame has
        // not been changed yet.
        resizeAxis(dw, m & FlexibleLeftMargin, m & FlexibleWidth, m & FlexibleRightMargin, f.x(), x, w,
                   oldSize.width - f.maxX());
        resizeAxis(dh, m & FlexibleTopMargin, m & FlexibleHeight, m & FlexibleBottomMargin, f.y(), y, h,
                   oldSize.height - f.maxY());
        sub->setFrame({x, y, w, h});
    }
}

// Tint.

Color View::tintColor() const {
    // Walks up to the first view with its own tint; the fixed colour below applies when no view in
    // the chain sets one.
    for (const View* v = this; v; v = v->superview_)
        if (v->tint_)
            return *v->tint_;
    return Color::rgb(0, 122 / 255.0, 1);
}

void View::setTintColor(std::optional<Color> color) {
    Color before = tintColor();
    tint_ = color;
    // Descendants are told only when the effective tint really changes; setting the colour an
    // ancestor already gives sends nothing.
    if (tintColor() != before)
        notifyTintChange();
}

// This view and the descendants that inherit its tint.
void View::notifyTintChange() {
    tintColorDidChange();
    // A copy, since tintColorDidChange may add or remove subviews.
    auto list = subviews_;
    for (auto& v : list)
        if (!v->tint_)
            v->notifyTintChange();
}

// The tree.

void View::addSubview(std::shared_ptr<View> view) { insertSubview(std::move(view), subviews_.size()); }

void View::insertSubview(std::shared_ptr<View> view, size_t index) {
    // Refuses a null view, this view itself, or an ancestor of this view, which would make a
    // cycle.
    if (!view || view.get() == this || isDescendantOf(view.get()))
        return;
    View* oldSuper = view->superview_;
    if (oldSuper == this) {
        // Only the order changes: no moving hooks.
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        size_t from = static_cast<size_t>(it - subviews_.begin());
        subviews_.erase(it);
        // Erasing the view first moves later positions down by one. Moving a to index 3 in
        // [a,b,c,d] leaves [b,c,d], then inserts at 2, giving [b,c,a,d]: a ends just before d, as
        // asked.
        if (index > from)
            --index;
        index = std::min(index, subviews_.size());
        subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
        return;
    }
    // Window and tint are read before the move, so the hooks and the tint check compare against
    // where the view came from.
    auto oldWindow = view->window();
    auto newWindow = window();
    Color oldTint = view->tintColor();
    view->willMoveToSuperview(this);
    if (oldWindow != newWindow)
        view->notifyWindowChange(true, newWindow.get());
    // Detaching with notify lets the old parent's willRemoveSubview run, while the window hooks
    // are sent once, here.
    if (oldSuper)
        view->detachFromSuperview(true);
    // An index past the end appends, making the view front-most.
    index = std::min(index, subviews_.size());
    view->superview_ = this;
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
    view->didMoveToSuperview();
    if (oldWindow != newWindow)
        view->notifyWindowChange(false, newWindow.get());
    // Only a view that inherits its tint is told, and only when its new ancestors give a different
    // colour.
    if (!view->tint_ && view->tintColor() != oldTint)
        view->notifyTintChange();
    didAddSubview(view.get());
    view->setNeedsLayout();
    setNeedsLayout();
}

void View::insertSubviewAbove(std::shared_ptr<View> view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& s) { return s.get() == sibling; });
    // When the sibling is not a subview, the view is appended at the front.
    if (it == subviews_.end())
        return addSubview(std::move(view));
    insertSubview(std::move(view), static_cast<size_t>(it - subviews_.begin()) + 1);
}

void View::insertSubviewBelow(std::shared_ptr<View> view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& s) { return s.get() == sibling; });
    if (it == subviews_.end())
        return addSubview(std::move(view));
    insertSubview(std::move(view), static_cast<size_t>(it - subviews_.begin()));
}

void View::detachFromSuperview(bool notify) {
    View* parent = superview_;
    if (!parent)
        return;
    auto self = sharedView(); // keeps this alive until the hooks have run
    if (notify)
        parent->willRemoveSubview(this);
    auto& list = parent->subviews_;
    // This erase drops the parent's reference; self keeps the view alive until the function
    // returns.
    list.erase(std::find(list.begin(), list.end(), self));
    superview_ = nullptr;
    parent->setNeedsLayout();
}

void View::removeFromSuperview() {
    if (!superview_)
        return;
    auto self = sharedView();
    auto oldWindow = window();
    willMoveToSuperview(nullptr);
    if (oldWindow)
        notifyWindowChange(true, nullptr);
    detachFromSuperview(true);
    // As on the phone, a view taken out of its superview loses its constraints.
    constraints_.clear();
    // didMoveToSuperview runs after the constraints are gone, so the hook sees the view without
    // them.
    didMoveToSuperview();
    if (oldWindow)
        notifyWindowChange(false, nullptr);
}

// Sends willMoveToWindow (before the move) or didMoveToWindow (after it) to the whole subtree, parents first.
void View::notifyWindowChange(bool firstHalf, Window* newWindow) {
    // An explicit stack. Subviews are pushed in reverse so they pop in order: a parent before its
    // children, and back views before front ones.
    std::vector<std::shared_ptr<View>> stack{sharedView()};
    while (!stack.empty()) {
        auto v = stack.back();
        stack.pop_back();
        if (firstHalf)
            v->willMoveToWindow(newWindow);
        else
            v->didMoveToWindow();
        for (auto it = v->subviews_.rbegin(); it != v->subviews_.rend(); ++it)
            stack.push_back(*it);
    }
}

void View::bringSubviewToFront(const View* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& s) { return s.get() == view; });
    if (it == subviews_.end())
        return;
    // Reordering keeps the view alive across the erase, and it sends no hooks and marks no layout.
    auto keep = *it;
    subviews_.erase(it);
    subviews_.push_back(std::move(keep));
}

void View::sendSubviewToBack(const View* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& s) { return s.get() == view; });
    if (it == subviews_.end())
        return;
    auto keep = *it;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), std::move(keep));
}

bool View::isDescendantOf(const View* view) const {
    if (!view)
        return false;
    // A view counts as a descendant of itself.
    for (const View* v = this; v; v = v->superview_)
        if (v == view)
            return true;
    return false;
}

std::shared_ptr<View> View::viewWithTag(int tag) {
    // Searches depth first, this view before its subviews in order; the first match wins.
    if (tag_ == tag)
        return sharedView();
    for (auto& s : subviews_)
        if (auto found = s->viewWithTag(tag))
            return found;
    return nullptr;
}

std::shared_ptr<Window> View::window() const {
    const View* v = this;
    while (v->superview_)
        v = v->superview_;
    // The result is a Window only when the top of the tree is one; a tree with any other root has
    // no window.
    auto w = dynamic_cast<const Window*>(v);
    if (!w)
        return nullptr;
    auto shared = std::const_pointer_cast<Responder>(w->weak_from_this().lock());
    return std::static_pointer_cast<Window>(shared);
}

// Layout.

void View::layoutSubviews() {}

void View::setNeedsLayout() {
    needsLayout_ = true;
    if (weak_from_this().expired())
        return; // still being made; the first layout pass finds it marked
    // Only a view in a window schedules a pass; any other view stays marked until a pass reaches
    // it.
    if (auto w = window())
        w->scheduleLayoutPass();
}

void View::layoutIfNeeded() {
    // Held so a layout hook cannot free this view during the pass.
    auto self = weak_from_this().lock(); // nothing while still being made
    if (needsLayout_) {
        // Cleared before solving, so a setNeedsLayout from layoutSubviews marks the view again
        // instead of being lost.
        needsLayout_ = false;
        LayoutSolver::solve(*this);
        layoutSubviews();
    }
    auto subs = subviews_; // layout may add or remove subviews
    for (auto& s : subs)
        if (s->superview_ == this)
            s->layoutIfNeeded();
}

// Constraints.

void View::makeConstraints(const std::function<void(ConstraintMaker&)>& build) {
    ConstraintMaker maker(sharedView());
    build(maker);
    for (auto& c : maker.constraints()) {
        c->order_ = LayoutSolver::nextOrder();
        constraints_.push_back(c);
    }
    // The superview's layout solves these constraints, so the superview is the one marked.
    if (superview_)
        superview_->setNeedsLayout();
}

void View::updateConstraints(const std::function<void(ConstraintMaker&)>& build) {
    ConstraintMaker maker(sharedView());
    build(maker);
    for (auto& c : maker.constraints()) {
        // A constraint with the same relation as an existing one only passes on its constant, and
        // the existing one keeps its order. Any other is added as new.
        auto same = std::find_if(constraints_.begin(), constraints_.end(),
                                 [&](const auto& old) { return old->sameRelationAs(*c); });
        if (same != constraints_.end()) {
            (*same)->constant_ = c->constant_;
        } else {
            c->order_ = LayoutSolver::nextOrder();
            constraints_.push_back(c);
        }
    }
    if (superview_)
        superview_->setNeedsLayout();
}

void View::remakeConstraints(const std::function<void(ConstraintMaker&)>& build) {
    // Clearing first makes the build's constraints replace every old one.
    constraints_.clear();
    makeConstraints(build);
}

void View::removeConstraints() {
    constraints_.clear();
    if (superview_)
        superview_->setNeedsLayout();
}

void View::invalidateIntrinsicContentSize() {
    if (weak_from_this().expired())
        return;
    if (superview_)
        superview_->setNeedsLayout();
}

// Display.

void View::draw(cairo_t*, const Rect&) {}

void View::setNeedsDisplay() {
    needsDisplay_ = true;
    if (weak_from_this().expired())
        return;
    if (auto w = window())
        w->scheduleLayoutPass();
}

void View::displayIfNeeded() {
    auto self = weak_from_this().lock();
    if (needsDisplay_) {
        needsDisplay_ = false;
        // Draws into an unbounded recording surface. If nothing leaves ink, the layer gets no
        // backing store instead of an empty one.
        cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
        cairo_t* cr = cairo_create(surface);
        Rect b = bounds();
        // Shifts by the bounds origin, so drawing in bounds coordinates starts at the surface
        // origin.
        cairo_translate(cr, -b.x(), -b.y());
        draw(cr, b);
        cairo_destroy(cr);
        double x, y, w, h;
        cairo_recording_surface_ink_extents(surface, &x, &y, &w, &h);
        if (w > 0 && h > 0) {
            // The surface is not destroyed on this path; the layer keeps it.
            layer_->setBackingStore(surface);
        } else {
            cairo_surface_destroy(surface);
            layer_->setBackingStore(nullptr);
        }
    }
    auto subs = subviews_;
    for (auto& s : subs)
        if (s->superview_ == this)
            s->displayIfNeeded();
}

void View::layoutAndDisplayIfNeeded() {
    layoutIfNeeded();
    displayIfNeeded();
}

void View::animate(double duration, const std::function<void()>& changes, std::function<void(bool)> completion,
                   double delay, TimingFunction timing) {
    // Opens a view-animation frame, so layer changes made in `changes` are recorded as animations.
    // The commit seals the group, and a block that changes nothing still gets its completion,
    // later, from the loop.
    Transaction::beginViewAnimation(duration, delay, timing, std::move(completion));
    if (changes)
        changes();
    Transaction::commit();
}

void View::performWithoutAnimation(const std::function<void()>& changes) {
    Transaction::performWithoutAnimation(changes);
}

Size View::sizeThatFits(Size) const { return bounds().size; }

void View::sizeToFit() { setSize(sizeThatFits(bounds().size)); }

// Coordinates. A point in a view's bounds space maps to its superview's space through the centre, the
// transform and the position.

Point View::toSuperview(Point p) const {
    Rect b = bounds();
    // With bounds (0,0,100,50), centre (200,100) and an identity transform, the point (0,0)
    // becomes (-50,-25), then (150,75).
    Point q{p.x - b.midX(), p.y - b.midY()};
    q = transform().apply(q);
    return q + center();
}

Point View::fromSuperview(Point p) const {
    Rect b = bounds();
    Point q = p - center();
    // Undoes toSuperview step by step in reverse: take off the centre, apply the inverted
    // transform, add the bounds middle.
    q = transform().inverted().apply(q);
    return {q.x + b.midX(), q.y + b.midY()};
}

Point View::convertPointToWindow(Point p) const {
    // Stops below the root, so "window" coordinates are those of the top-most view, whether or not
    // it is a Window.
    for (const View* v = this; v->superview_; v = v->superview_)
        p = v->toSuperview(p);
    return p;
}

Point View::convertPointFromWindow(Point p) const {
    std::vector<const View*> chain;
    // Collects the chain up to, but not including, the root, then converts from the root side
    // down.
    for (const View* v = this; v->superview_; v = v->superview_)
        chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        p = (*it)->fromSuperview(p);
    return p;
}

Point View::convertPoint(Point p, const View* to) const {
    Point w = convertPointToWindow(p);
    // A null target means window coordinates.
    return to ? to->convertPointFromWindow(w) : w;
}

Point View::convertPointFrom(Point p, const View* from) const {
    Point w = from ? from->convertPointToWindow(p) : p;
    return convertPointFromWindow(w);
}

Rect View::convertRect(const Rect& r, const View* to) const {
    // All four corners are mapped, since a rotation can make any corner the extreme; the result is
    // their bounding box.
    Point a = convertPoint(r.origin, to), b = convertPoint({r.maxX(), r.maxY()}, to);
    Point c = convertPoint({r.maxX(), r.minY()}, to), d = convertPoint({r.minX(), r.maxY()}, to);
    double x0 = std::min({a.x, b.x, c.x, d.x}), x1 = std::max({a.x, b.x, c.x, d.x});
    double y0 = std::min({a.y, b.y, c.y, d.y}), y1 = std::max({a.y, b.y, c.y, d.y});
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect View::convertRectFrom(const Rect& r, const View* from) const {
    if (from)
        return from->convertRect(r, this);
    // With no source view, r is taken to be in window coordinates.
    Point a = convertPointFromWindow(r.origin), b = convertPointFromWindow({r.maxX(), r.maxY()});
    Point c = convertPointFromWindow({r.maxX(), r.minY()}), d = convertPointFromWindow({r.minX(), r.maxY()});
    double x0 = std::min({a.x, b.x, c.x, d.x}), x1 = std::max({a.x, b.x, c.x, d.x});
    double y0 = std::min({a.y, b.y, c.y, d.y}), y1 = std::max({a.y, b.y, c.y, d.y});
    return {x0, y0, x1 - x0, y1 - y0};
}

// Touch targeting.

bool View::acceptsTouches() const { return !isHidden() && alpha() >= 0.01 && userInteractionEnabled_; }

bool View::pointInside(Point p) const { return bounds().contains(p); }

std::shared_ptr<View> View::hitTest(Point p) {
    // A view that is hidden, has alpha below 0.01 or does not accept interaction refuses the
    // touch, and so do all its subviews, even those drawn outside its bounds.
    if (!acceptsTouches() || !pointInside(p))
        return nullptr;
    // The last subview is front-most, so it is tried first, with the point converted into each
    // subview's own bounds.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        auto sub = *it;
        if (auto hit = sub->hitTest(sub->fromSuperview(p)))
            return hit;
    }
    return sharedView();
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& r) {
    if (!r)
        return;
    // A recogniser belongs to one view at a time; adding it here takes it off its old view first.
    if (auto old = r->view())
        old->removeGestureRecognizer(r.get());
    r->view_ = sharedView();
    recognizers_.push_back(r);
}

void View::removeGestureRecognizer(const GestureRecognizer* r) {
    // Removing detaches the recogniser and resets it, so it keeps no state from a touch on this
    // view.
    auto it = std::find_if(recognizers_.begin(), recognizers_.end(), [&](const auto& x) { return x.get() == r; });
    if (it == recognizers_.end())
        return;
    (*it)->view_.reset();
    (*it)->reset();
    recognizers_.erase(it);
}

bool View::endEditing(bool force) {
    auto focus = std::dynamic_pointer_cast<View>(Responder::firstResponder());
    // When no first responder is in this subtree, the call succeeds without doing anything.
    if (!focus || !focus->isDescendantOf(this))
        return true;
    if (focus->resignFirstResponder())
        return true;
    // Without force, a refusal to resign stands. With force, the first responder is cleared
    // anyway.
    if (!force)
        return false;
    Responder::clearFirstResponder();
    return true;
}

std::shared_ptr<Responder> View::nextResponder() const {
    // A live controller comes before the superview in the responder chain.
    if (auto c = controller_.lock())
        return c;
    return superview();
}

} // namespace ui
