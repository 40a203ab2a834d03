#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

#include <memory>
#include <vector>

typedef struct _cairo cairo_t;

namespace ui {

class Image;
class View;

// A rectangle of drawn content with sublayers. Every view has one backing layer that holds the view's
// geometry and look (background, corners, border, opacity); code may add further layers to it (shapes, text,
// video). Those extra sublayers are drawn over the view's own content and under its subviews.
// The anchor point is always the centre: `position` is where the centre of `bounds` sits in the superlayer.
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
    void setBounds(const Rect& bounds) { bounds_ = bounds; }
    Point position() const { return position_; }
    void setPosition(Point p) { position_ = p; }
    Transform transform() const { return transform_; }
    void setTransform(const Transform& t) { transform_ = t; }

    // Look.
    Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const Color& c) { backgroundColor_ = c; }
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double r) { cornerRadius_ = r; }
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double w) { borderWidth_ = w; }
    Color borderColor() const { return borderColor_; }
    void setBorderColor(const Color& c) { borderColor_ = c; }
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool on) { masksToBounds_ = on; }
    double opacity() const { return opacity_; }
    void setOpacity(double o) { opacity_ = o; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool h) { hidden_ = h; }
    // A picture drawn to fill the bounds (an activity ring, a loading image).
    const std::shared_ptr<Image>& contents() const { return contents_; }
    void setContents(std::shared_ptr<Image> image) { contents_ = std::move(image); }

    // Sublayers, back to front.
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
    std::shared_ptr<Layer> superlayer() const { return superlayer_.lock(); }
    void addSublayer(std::shared_ptr<Layer> layer);
    void insertSublayer(std::shared_ptr<Layer> layer, size_t index);
    void removeFromSuperlayer();

    // The view this layer backs, if any.
    View* hostView() const { return hostView_; }

    // Draws this layer's own content (not background, border or sublayers) in its bounds' coordinates.
    virtual void drawContents(cairo_t* cr) const;

private:
    friend class View;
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
    std::vector<std::shared_ptr<Layer>> sublayers_;
    std::weak_ptr<Layer> superlayer_;
    View* hostView_ = nullptr; // set and cleared by the owning view
};

} // namespace ui
