/*
 * A Builder first records attributes. A relation call then turns each recorded attribute into one
 * LayoutConstraint on the view. Modifiers such as offset and insets adjust every constraint that
 * builder has made so far. The order is therefore attributes, then the relation, then modifiers,
 * and a modifier called before the relation changes nothing. ConstraintMaker owns its builders and
 * returns everything they made, in order. The distribute helpers forward to LayoutSolver rows.
 */
#include "platform/ui/ConstraintMaker.h"

#include "platform/ui/LayoutSolver.h"
#include "platform/ui/View.h"

namespace ui {

using A = LayoutAttribute;

ConstraintMaker::Builder& ConstraintMaker::start() {
    // Each builder is held by unique_ptr, so the reference returned stays valid when later lines
    // grow the vector.
    builders_.push_back(std::unique_ptr<Builder>(new Builder(view_)));
    return *builders_.back();
}

std::vector<std::shared_ptr<LayoutConstraint>> ConstraintMaker::constraints() const {
    std::vector<std::shared_ptr<LayoutConstraint>> all;
    for (const auto& b : builders_)
        all.insert(all.end(), b->made_.begin(), b->made_.end());
    return all;
}

ConstraintMaker::Builder& ConstraintMaker::Builder::add(LayoutAttribute a) {
    attributes_.push_back(a);
    return *this;
}

ConstraintMaker::Builder& ConstraintMaker::Builder::equalTo(const LayoutAnchor& anchor) {
    auto v = anchor.view.lock();
    // An anchor whose view is gone makes no constraints, and the chain goes on without error.
    if (!v)
        return *this;
    return relate(LayoutRelation::Equal, v, anchor.attribute);
}

ConstraintMaker::Builder& ConstraintMaker::Builder::relate(LayoutRelation relation, const std::shared_ptr<View>& other,
                                                           LayoutAttribute attribute) {
    auto self = view_.lock();
    // Once the view is gone, nothing is made. Another relation call on the same builder makes a
    // further full set.
    if (!self)
        return *this;
    for (auto a : attributes_) {
        auto c = std::make_shared<LayoutConstraint>(self, a);
        c->relation = relation;
        c->secondItem = other;
        c->hasSecondItem = other != nullptr;
        // With no attribute given, the same one is used: make.top().equalTo(container) ties the
        // top to the container's top. A null view gives no second item.
        c->secondAttribute = other ? (attribute == A::None ? a : attribute) : A::None;
        made_.push_back(std::move(c));
    }
    return *this;
}

ConstraintMaker::Builder& ConstraintMaker::Builder::relateConstant(LayoutRelation relation, double horizontal,
                                                                   double vertical) {
    auto self = view_.lock();
    if (!self)
        return *this;
    for (auto a : attributes_) {
        auto c = std::make_shared<LayoutConstraint>(self, a);
        c->relation = relation;
        // A constant edge or centre is measured from the superview's start (see LayoutSolver).
        c->constant_ = axisOf(a) == LayoutAxis::Horizontal ? horizontal : vertical;
        made_.push_back(std::move(c));
    }
    return *this;
}

ConstraintMaker::Builder& ConstraintMaker::Builder::offset(double amount) {
    // Adds to every constraint made so far by this builder.
    for (auto& c : made_)
        c->constant_ += amount;
    return *this;
}

ConstraintMaker::Builder& ConstraintMaker::Builder::insets(const EdgeInsets& in) {
    // edges().equalTo(container).insets({7, 0, 0, 0}) adds 7 to the top. Bottom and right subtract
    // so they move inwards, width loses left plus right, and centre constraints are untouched.
    for (auto& c : made_) {
        switch (c->firstAttribute()) {
        case A::Top:
            c->constant_ += in.top;
            break;
        case A::Left:
            c->constant_ += in.left;
            break;
        case A::Bottom:
            c->constant_ -= in.bottom;
            break;
        case A::Right:
            c->constant_ -= in.right;
            break;
        case A::Width:
            c->constant_ -= in.left + in.right;
            break;
        case A::Height:
            c->constant_ -= in.top + in.bottom;
            break;
        default:
            break;
        }
    }
    return *this;
}

ConstraintMaker::Builder& ConstraintMaker::Builder::centerOffset(Point offset) {
    // Only centre constraints change; every other attribute is ignored.
    for (auto& c : made_) {
        if (c->firstAttribute() == A::CenterX)
            c->constant_ += offset.x;
        else if (c->firstAttribute() == A::CenterY)
            c->constant_ += offset.y;
    }
    return *this;
}

ConstraintMaker::Builder& ConstraintMaker::Builder::sizeOffset(Size offset) {
    for (auto& c : made_) {
        if (c->firstAttribute() == A::Width)
            c->constant_ += offset.width;
        else if (c->firstAttribute() == A::Height)
            c->constant_ += offset.height;
    }
    return *this;
}

ConstraintMaker::Builder& ConstraintMaker::Builder::multipliedBy(double factor) {
    // Replaces the multiplier rather than multiplying it.
    for (auto& c : made_)
        c->multiplier = factor;
    return *this;
}

void ConstraintMaker::distribute(const std::vector<std::shared_ptr<View>>& views, LayoutAxis axis, double fixedSpacing,
                                 double lead, double tail) {
    // true selects fixed spacing and false selects fixed length, with the number meaning the
    // spacing or the item length.
    LayoutSolver::addRow(views, axis, true, fixedSpacing, lead, tail);
}

void ConstraintMaker::distributeFixedLength(const std::vector<std::shared_ptr<View>>& views, LayoutAxis axis,
                                            double itemLength, double lead, double tail) {
    LayoutSolver::addRow(views, axis, false, itemLength, lead, tail);
}

} // namespace ui
