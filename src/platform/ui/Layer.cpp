/*
 * Holds a layer's geometry and look, its sublayer tree and its running animations. Each property
 * setter goes through willChange, which bumps the display revision. When the current transaction
 * makes an implicit animation, willChange adds one keyed by the property, running from the old
 * value (or the in-flight target) to the new. Each added animation gets a serial number and,
 * unless its duration is infinite, a one-shot timer that finishes it. Timers, removals and the
 * destructor each report an entry's end to didStop and the completion group, and an entry marked
 * stopped is skipped. Parents own their sublayers, and each child points back through a raw
 * pointer.
 */
#include "platform/ui/Layer.h"

#include "platform/rt/Clock.h"
#include "platform/rt/Timer.h"
#include "platform/rt/WeakCallback.h"
#include "platform/ui/Transaction.h"

#include <cairo.h>

#include <algorithm>
#include <fmt/core.h>

namespace ui {

// One animation on the layer. Its serial is unique within the layer, so a timer finds its own
// entry even after others are removed or the key is reused.
struct Layer::Entry {
    std::string key;
    Animation animation;
    double startTime = 0;
    uint64_t serial = 0;
    bool stopped = false; // didStop already told (a finished animation that stays on the layer)
    std::unique_ptr<rt::Timer> timer;
};

Layer::Layer() = default;

std::shared_ptr<Layer> Layer::superlayer() const {
    // superlayer_ is a raw pointer; locking through weak_from_this gives null when no shared_ptr
    // owns the parent.
    return superlayer_ ? superlayer_->weak_from_this().lock() : nullptr;
}

Layer::~Layer() {
    // Children may outlive this layer through other owners, so their back pointers are cleared.
    for (auto& s : sublayers_)
        s->superlayer_ = nullptr;
    // Every animation ends one way or the other: those still running when the layer goes are told "not
    // finished", from the loop, so a completion that waits on them (a screen swap's) still runs once.
    for (auto& e : animations_) {
        if (e->stopped)
            continue;
        // The timer is dropped so it does not fire later for this entry.
        e->timer.reset();
        // didStop is moved out of the entry, so the posted closure does not reach into the
        // destroyed layer.
        if (auto didStop = std::move(e->animation.didStop))
            rt::postToMain([didStop = std::move(didStop)] { didStop(false); });
        if (auto group = e->animation.completionGroup)
            group->animationStopped(false, false);
    }
    if (backing_)
        cairo_surface_destroy(backing_);
}

Rect Layer::frame() const {
    // The bounds are centred on the origin, transformed, then moved to the position: a 100x50
    // layer at (200,100) with no transform gives (150,75,100,50).
    Rect local{-bounds_.width() / 2, -bounds_.height() / 2, bounds_.width(), bounds_.height()};
    if (transform_.isIdentity())
        return local.offsetBy(position_.x, position_.y);
    return transform_.apply(local).offsetBy(position_.x, position_.y);
}

void Layer::setFrame(const Rect& f) {
    // As on the phone, a transformed layer keeps its transform and takes the new size untransformed.
    setBounds({bounds_.origin, f.size});
    // The position is the frame's centre.
    setPosition({f.midX(), f.midY()});
}

void Layer::setBounds(const Rect& b) {
    // An equal value returns early, with no revision bump and no implicit animation; each setter
    // below follows this pattern.
    if (b == bounds_)
        return;
    willChange("bounds", bounds_, b);
    bounds_ = b;
}

void Layer::setPosition(Point p) {
    if (p == position_)
        return;
    willChange("position", position_, p);
    position_ = p;
}

void Layer::setTransform(const Transform& t) {
    if (t == transform_)
        return;
    willChange("transform", transform_, t);
    transform_ = t;
}

void Layer::setBackgroundColor(const Color& c) {
    if (c == backgroundColor_)
        return;
    willChange("backgroundColor", backgroundColor_, c);
    backgroundColor_ = c;
}

void Layer::setCornerRadius(double r) {
    if (r == cornerRadius_)
        return;
    willChange("cornerRadius", cornerRadius_, r);
    cornerRadius_ = r;
}

void Layer::setBorderWidth(double w) {
    if (w == borderWidth_)
        return;
    willChange("borderWidth", borderWidth_, w);
    borderWidth_ = w;
}

void Layer::setBorderColor(const Color& c) {
    if (c == borderColor_)
        return;
    willChange("borderColor", borderColor_, c);
    borderColor_ = c;
}

void Layer::setOpacity(double o) {
    if (o == opacity_)
        return;
    willChange("opacity", opacity_, o);
    opacity_ = o;
}

void Layer::willChange(const char* keyPath, AnimationValue from, AnimationValue to) {
    // Bumped even when no animation is made, so every real change calls for a redraw.
    DisplayRevision::bump();
    Animation a;
    // The change animates only when the transaction makes an animation; otherwise it takes effect
    // at once.
    if (!Transaction::makeImplicitAnimation(*this, a))
        return;
    a.keyPath = keyPath;
    // A change made while the same key path is animating starts from where that animation was headed.
    if (auto running = animationForKey(keyPath); running && running->toValue.index() == to.index())
        from = running->toValue;
    a.fromValue = std::move(from);
    a.toValue = std::move(to);
    // Keyed by the property name, this replaces any animation already running on that property.
    addAnimation(std::move(a), keyPath);
}

// Sublayers.

void Layer::addSublayer(std::shared_ptr<Layer> layer) {
    insertSublayer(std::move(layer), sublayers_.size());
}

void Layer::insertSublayer(std::shared_ptr<Layer> layer, size_t index) {
    DisplayRevision::bump();
    // A null layer or the layer itself is ignored, though the revision has already been bumped.
    if (!layer || layer.get() == this)
        return;
    // When moving within the same parent, erasing shifts later positions down by one, so the index
    // is adjusted: moving index 1 to 3 in A,B,C,D gives A,C,B,D.
    if (layer->superlayer_ == this) {
        auto it = std::find(sublayers_.begin(), sublayers_.end(), layer);
        size_t from = static_cast<size_t>(it - sublayers_.begin());
        sublayers_.erase(it);
        if (index > from)
            --index;
    } else {
        layer->removeFromSuperlayer();
    }
    // An index past the end appends.
    index = std::min(index, sublayers_.size());
    layer->superlayer_ = this;
    sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), std::move(layer));
}

void Layer::insertSublayerBelow(std::shared_ptr<Layer> layer, const Layer* sibling) {
    auto it = std::find_if(sublayers_.begin(), sublayers_.end(), [&](const auto& l) { return l.get() == sibling; });
    // If the sibling is not found, the layer goes to the bottom, at index 0.
    insertSublayer(std::move(layer), it == sublayers_.end() ? 0 : static_cast<size_t>(it - sublayers_.begin()));
}

void Layer::insertSublayerAbove(std::shared_ptr<Layer> layer, const Layer* sibling) {
    auto it = std::find_if(sublayers_.begin(), sublayers_.end(), [&](const auto& l) { return l.get() == sibling; });
    // If the sibling is not found, the layer goes on top.
    insertSublayer(std::move(layer),
                   it == sublayers_.end() ? sublayers_.size() : static_cast<size_t>(it - sublayers_.begin()) + 1);
}

void Layer::removeFromSuperlayer() {
    DisplayRevision::bump();
    Layer* parent = superlayer_;
    // Cleared before the search, so the layer ends detached even if its parent does not list it.
    superlayer_ = nullptr;
    if (!parent)
        return;
    auto self = shared_from_this(); // the list may hold the last reference
    auto& list = parent->sublayers_;
    auto it = std::find(list.begin(), list.end(), self);
    if (it != list.end())
        list.erase(it);
}

void Layer::removeAllSublayers() {
    DisplayRevision::bump();
    // Moved out first so the children's back pointers are cleared on a list this layer no longer
    // holds; children with no other owner are freed at the end of the call.
    auto list = std::move(sublayers_);
    sublayers_.clear();
    for (auto& l : list)
        l->superlayer_ = nullptr;
}

// Animations.

void Layer::addAnimation(Animation animation, const std::string& key) {
    // An unkeyed animation gets a generated key from the next serial, e.g. __anim5.
    std::string k = key.empty() ? fmt::format("__anim{}", nextSerial_) : key;
    // Only one animation per key: the old one stops as not finished before the new one counts
    // toward its group.
    removeAnimation(k);
    // An animation without its own group joins the transaction's, and pending counts the
    // animations that have not yet stopped.
    if (!animation.completionGroup)
        animation.completionGroup = Transaction::currentGroup();
    if (animation.completionGroup)
        ++animation.completionGroup->pending;
    auto entry = std::make_unique<Entry>();
    entry->key = k;
    entry->serial = nextSerial_++;
    entry->startTime = rt::now();
    // Read before the animation is moved into the entry.
    double total = animation.activeDuration();
    entry->animation = std::move(animation);
    // An infinite duration gets no timer and ends only when removed or when the layer is
    // destroyed.
    if (!std::isinf(total)) {
        uint64_t serial = entry->serial;
        // The timer fires after the delay plus the active time, never below zero: a delay of -1
        // with 0.5 s active fires at once.
        double after = std::max(0.0, entry->animation.delay + total);
        // The timer goes through weakCallback on this layer and finds its entry by serial rather
        // than by iterator.
        entry->timer =
            rt::Timer::create(after, false, rt::weakCallback(this, [serial](auto self) { self->finishEntry(serial); }));
    }
    animations_.push_back(std::move(entry));
}

void Layer::finishEntry(uint64_t serial) {
    auto it = std::find_if(animations_.begin(), animations_.end(), [&](const auto& e) { return e->serial == serial; });
    // The entry was already removed, so there is nothing to do.
    if (it == animations_.end())
        return;
    auto self = shared_from_this(); // a completion may drop the last reference to this layer
    stopEntry(it, true, true);
}

void Layer::stopEntry(std::vector<std::unique_ptr<Entry>>::iterator it, bool finished, bool fromTimer) {
    bool alreadyStopped = (*it)->stopped;
    std::unique_ptr<Entry> removed;
    Entry* e = it->get();
    // A finished animation with removedOnCompletion off stays on the layer, marked stopped and
    // without its timer.
    if (!finished || e->animation.removedOnCompletion) {
        removed = std::move(*it);
        animations_.erase(it);
    } else {
        e->stopped = true;
        e->timer.reset();
    }
    // An entry already marked stopped is only removed here and reports nothing a second time.
    if (alreadyStopped)
        return;
    // Copied out, because the entry may now be owned only by removed.
    auto didStop = e->animation.didStop;
    auto group = e->animation.completionGroup;
    if (didStop) {
        // From the timer the call is already on the loop, so didStop runs at once; removals post
        // it rather than calling it in the middle of the caller's change.
        if (fromTimer)
            didStop(finished);
        else
            rt::postToMain([didStop, finished] { didStop(finished); });
    }
    if (group)
        group->animationStopped(finished, fromTimer);
}

void Layer::removeAnimation(const std::string& key) {
    auto it = std::find_if(animations_.begin(), animations_.end(), [&](const auto& e) { return e->key == key; });
    if (it != animations_.end())
        stopEntry(it, false, false);
}

void Layer::removeAllAnimations() {
    // Each pass removes the first entry, since a stop that is not finished always erases it.
    while (!animations_.empty())
        stopEntry(animations_.begin(), false, false);
}

const Animation* Layer::animationForKey(const std::string& key) const {
    for (auto& e : animations_)
        if (e->key == key)
            return &e->animation;
    return nullptr;
}

std::vector<std::string> Layer::animationKeys() const {
    std::vector<std::string> keys;
    for (auto& e : animations_)
        keys.push_back(e->key);
    return keys;
}

std::vector<const Animation*> Layer::animations() const {
    std::vector<const Animation*> list;
    for (auto& e : animations_)
        list.push_back(&e->animation);
    return list;
}

double Layer::animationStartTime(const std::string& key) const {
    for (auto& e : animations_)
        if (e->key == key)
            return e->startTime;
    // Returns 0 when no animation has that key.
    return 0;
}

void Layer::drawContents(cairo_t*) const {}

void Layer::setBackingStore(cairo_surface_t* surface) {
    // The layer owns its surface: the previous one is destroyed here, and the destructor destroys
    // the last.
    if (backing_)
        cairo_surface_destroy(backing_);
    backing_ = surface;
}

} // namespace ui
