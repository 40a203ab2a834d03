/*
 * Classifies layout attributes by axis and by whether they are sizes, and gives a constraint its
 * two behaviours: changing its constant, which schedules a layout pass, and comparing relations
 * while ignoring constants.
 */
#include "platform/ui/LayoutConstraint.h"

#include "platform/ui/View.h"

namespace ui {

// Left, Right, Width, CenterX and None all fall to the default and count as horizontal.
LayoutAxis axisOf(LayoutAttribute a) {
    switch (a) {
    case LayoutAttribute::Top:
    case LayoutAttribute::Bottom:
    case LayoutAttribute::Height:
    case LayoutAttribute::CenterY:
        return LayoutAxis::Vertical;
    default:
        return LayoutAxis::Horizontal;
    }
}

bool isSizeAttribute(LayoutAttribute a) {
    return a == LayoutAttribute::Width || a == LayoutAttribute::Height;
}

LayoutConstraint::LayoutConstraint(const std::shared_ptr<View>& first, LayoutAttribute firstAttribute)
    : first_(first), firstAttribute_(firstAttribute) {}

void LayoutConstraint::setConstant(double c) {
    // An unchanged constant returns early, so setting the same value never schedules a layout
    // pass.
    if (c == constant_)
        return;
    constant_ = c;
    // The first view is held weakly; when it has gone or has no superview, nothing is scheduled.
    if (auto v = first_.lock())
        if (auto s = v->superview())
            s->setNeedsLayout();
}

bool LayoutConstraint::sameRelationAs(const LayoutConstraint& o) const {
    // Second views are compared after locking, so two constraints whose second views have both
    // gone compare as the same relation.
    return firstAttribute_ == o.firstAttribute_ && relation == o.relation && hasSecondItem == o.hasSecondItem &&
           secondItem.lock() == o.secondItem.lock() && secondAttribute == o.secondAttribute &&
           multiplier == o.multiplier;
}

} // namespace ui
