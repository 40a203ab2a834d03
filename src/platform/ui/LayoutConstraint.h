#pragma once

#include <cstdint>
#include <memory>

namespace ui {

class View;

enum class LayoutAttribute { None, Left, Right, Top, Bottom, Width, Height, CenterX, CenterY };
enum class LayoutRelation { Equal, LessOrEqual, GreaterOrEqual };
enum class LayoutAxis { Horizontal, Vertical };

struct LayoutAnchor {
    std::weak_ptr<View> view;
    LayoutAttribute attribute = LayoutAttribute::None;
};

LayoutAxis axisOf(LayoutAttribute a);
bool isSizeAttribute(LayoutAttribute a);

// One linear relation: first.attribute (relation) second.attribute x multiplier + constant. Without a second
// view the right side is the constant alone. It belongs to its first view, which holds it; changing the
// constant asks the first view's superview for a layout pass.
class LayoutConstraint {
public:
    LayoutConstraint(const std::shared_ptr<View>& first, LayoutAttribute firstAttribute);

    std::shared_ptr<View> firstItem() const { return first_.lock(); }
    LayoutAttribute firstAttribute() const { return firstAttribute_; }
    LayoutRelation relation = LayoutRelation::Equal;
    std::weak_ptr<View> secondItem;
    bool hasSecondItem = false; // a second view was named (it may have gone since)
    LayoutAttribute secondAttribute = LayoutAttribute::None;
    double multiplier = 1;

    double constant() const { return constant_; }
    void setConstant(double c);
    // Installation order: later constraints win over earlier ones (see LayoutSolver).
    uint64_t order() const { return order_; }

    // Same relation to the same thing; only the constant may differ (what an update replaces).
    bool sameRelationAs(const LayoutConstraint& other) const;

private:
    friend class View;
    friend class ConstraintMaker;
    std::weak_ptr<View> first_;
    LayoutAttribute firstAttribute_;
    double constant_ = 0;
    uint64_t order_ = 0;
};

} // namespace ui
