#pragma once

#include "platform/ui/Animation.h"
#include "platform/ui/Color.h"
#include "platform/ui/DisplayRevision.h"
#include "platform/ui/Geometry.h"

#include <memory>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace rt {
class Timer;
}

namespace ui {

class Image;
class View;

// A rectangle of drawn content with sublayers. Every view has one backing layer that holds the view's
// geometry and look (background, corners, border, opacity); code may add further layers to it (shapes, text,
// video). Those extra sublayers are drawn over the view's own content and under its subviews.
// The anchor point is always the centre: `position` is where the centre of `bounds` sits in the superlayer.
//
// Animations are recorded, not played: see Animation and Transaction. Each keeps its key until it ends on
// the clock (removed unless `removedOnCompletion` is off) or is removed; a layer that is freed first ends the
// animations it still runs as removed (their completions are told "not finished" from the loop).
class Layer : public std::enable_shared_from_this<Layer> {
public:
    Layer();
    virtual ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // Geometry, in the superlayer's coordinates (a backing layer: the superview's).
    Rect frame() const;
    void setFrame(const Rect& frame);
    Rect bounds() const { return bounds_; }
    void setBounds(const Rect& bounds);
    Point position() const { return position_; }
    void setPosition(Point p);
    Transform transform() const { return transform_; }
    void setTransform(const Transform& t);

    // Look.
    Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const Color& c);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double r);
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double w);
    Color borderColor() const { return borderColor_; }
    void setBorderColor(const Color& c);
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool on) {
        masksToBounds_ = on;
        DisplayRevision::bump();
    }
    double opacity() const { return opacity_; }
    void setOpacity(double o);
    bool isHidden() const { return hidden_; }
    void setHidden(bool h) {
        hidden_ = h;
        DisplayRevision::bump();
    }
    // A picture drawn to fill the bounds (an activity ring, a loading image).
    const std::shared_ptr<Image>& contents() const { return contents_; }
    void setContents(std::shared_ptr<Image> image) {
        contents_ = std::move(image);
        DisplayRevision::bump();
    }
    // Only the parts of this layer where the mask layer is opaque are drawn (a shape layer's filled path).
    const std::shared_ptr<Layer>& mask() const { return mask_; }
    void setMask(std::shared_ptr<Layer> mask) {
        mask_ = std::move(mask);
        DisplayRevision::bump();
    }
    std::string name;

    // Sublayers, back to front.
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
    std::shared_ptr<Layer> superlayer() const;
    bool hasSuperlayer() const { return superlayer_ != nullptr; }
    void addSublayer(std::shared_ptr<Layer> layer);
    void insertSublayer(std::shared_ptr<Layer> layer, size_t index);
    void insertSublayerBelow(std::shared_ptr<Layer> layer, const Layer* sibling);
    void insertSublayerAbove(std::shared_ptr<Layer> layer, const Layer* sibling);
    void removeFromSuperlayer();
    void removeAllSublayers();

    // The view this layer backs, if any.
    View* hostView() const { return hostView_; }

    // Animations. An empty key gets a unique one; adding under a key in use replaces (and stops) the old one.
    void addAnimation(Animation animation, const std::string& key = {});
    void removeAnimation(const std::string& key);
    void removeAllAnimations();
    const Animation* animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;
    // Every animation now on the layer (groups count as one), oldest first.
    std::vector<const Animation*> animations() const;
    // Clock time when the animation under key was added.
    double animationStartTime(const std::string& key) const;

    // Draws this layer's own content (not background, border or sublayers) in its bounds' coordinates.
    virtual void drawContents(cairo_t* cr) const;

    // What a backing view drew last time it displayed (see View::draw); empty when it draws nothing itself.
    cairo_surface_t* backingStore() const { return backing_; }
    void setBackingStore(cairo_surface_t* surface); // takes ownership

protected:
    // Records the change of an animatable property when a transaction asks for it.
    void willChange(const char* keyPath, AnimationValue from, AnimationValue to);

private:
    friend class View;
    struct Entry;
    void finishEntry(uint64_t serial);
    void stopEntry(std::vector<std::unique_ptr<Entry>>::iterator it, bool finished, bool fromTimer);

    Rect bounds_;
    Point position_;
    Transform transform_;
    Color backgroundColor_ = Color::clear();
    double cornerRadius_ = 0;
    double borderWidth_ = 0;
    Color borderColor_ = Color::black();
    bool masksToBounds_ = false;
    double opacity_ = 1;
    bool hidden_ = false;
    std::shared_ptr<Image> contents_;
    std::shared_ptr<Layer> mask_;
    std::vector<std::shared_ptr<Layer>> sublayers_;
    Layer* superlayer_ = nullptr; // cleared by the superlayer when it lets go or is destroyed
    std::vector<std::unique_ptr<Entry>> animations_;
    uint64_t nextSerial_ = 1;
    cairo_surface_t* backing_ = nullptr;
    View* hostView_ = nullptr; // set and cleared by the owning view
};

} // namespace ui
