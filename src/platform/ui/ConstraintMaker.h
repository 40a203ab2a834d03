#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/LayoutConstraint.h"

#include <memory>
#include <vector>

namespace ui {

class View;

// Builds the constraints of one view, in the style the screens describe their layout:
//
//   view->makeConstraints([&](ui::ConstraintMaker& make) {
//       make.top().left().right().equalTo(container);          // same edges as the container
//       make.height().equalTo(30);
//       make.right().equalTo(shareButton, ui::LayoutAttribute::Left).offset(-9);
//       make.edges().equalTo(container).insets({7, 0, 0, 0});
//   });
//
// A view named without an attribute means the same attribute of that view. `offset` adds to the constant as
// written (so a right edge 9 points inside is offset(-9)); `inset` and `insets` measure inwards on every side.
class ConstraintMaker {
public:
    class Builder {
    public:
        Builder& left() { return add(LayoutAttribute::Left); }
        Builder& right() { return add(LayoutAttribute::Right); }
        Builder& top() { return add(LayoutAttribute::Top); }
        Builder& bottom() { return add(LayoutAttribute::Bottom); }
        Builder& width() { return add(LayoutAttribute::Width); }
        Builder& height() { return add(LayoutAttribute::Height); }
        Builder& centerX() { return add(LayoutAttribute::CenterX); }
        Builder& centerY() { return add(LayoutAttribute::CenterY); }
        Builder& leading() { return left(); }
        Builder& trailing() { return right(); }

        Builder& equalTo(const std::shared_ptr<View>& view) {
            return relate(LayoutRelation::Equal, view, LayoutAttribute::None);
        }
        Builder& equalTo(const std::shared_ptr<View>& view, LayoutAttribute attribute) {
            return relate(LayoutRelation::Equal, view, attribute);
        }
        Builder& equalTo(const LayoutAnchor& anchor);
        Builder& equalTo(double constant) { return relateConstant(LayoutRelation::Equal, constant, constant); }
        Builder& equalTo(Size size) { return relateConstant(LayoutRelation::Equal, size.width, size.height); }
        Builder& greaterThanOrEqualTo(const std::shared_ptr<View>& view) {
            return relate(LayoutRelation::GreaterOrEqual, view, LayoutAttribute::None);
        }
        Builder& greaterThanOrEqualTo(double constant) {
            return relateConstant(LayoutRelation::GreaterOrEqual, constant, constant);
        }
        Builder& lessThanOrEqualTo(const std::shared_ptr<View>& view) {
            return relate(LayoutRelation::LessOrEqual, view, LayoutAttribute::None);
        }
        Builder& lessThanOrEqualTo(double constant) {
            return relateConstant(LayoutRelation::LessOrEqual, constant, constant);
        }

        Builder& offset(double amount);
        Builder& inset(double amount) { return insets({amount, amount, amount, amount}); }
        Builder& insets(const EdgeInsets& insets);
        Builder& centerOffset(Point offset);
        Builder& sizeOffset(Size offset);
        Builder& multipliedBy(double factor);
        Builder& dividedBy(double divisor) { return multipliedBy(divisor != 0 ? 1 / divisor : 1); }

        // The constraints this line made (one per attribute), to change their constants later.
        const std::vector<std::shared_ptr<LayoutConstraint>>& constraints() const { return made_; }
        std::shared_ptr<LayoutConstraint> constraint() const { return made_.empty() ? nullptr : made_.front(); }

    private:
        friend class ConstraintMaker;
        explicit Builder(std::weak_ptr<View> view) : view_(std::move(view)) {}
        Builder& add(LayoutAttribute a);
        Builder& relate(LayoutRelation relation, const std::shared_ptr<View>& view, LayoutAttribute attribute);
        Builder& relateConstant(LayoutRelation relation, double horizontal, double vertical);

        std::weak_ptr<View> view_;
        std::vector<LayoutAttribute> attributes_;
        std::vector<std::shared_ptr<LayoutConstraint>> made_;
    };

    explicit ConstraintMaker(const std::shared_ptr<View>& view) : view_(view) {}
    ConstraintMaker(const ConstraintMaker&) = delete;
    ConstraintMaker& operator=(const ConstraintMaker&) = delete;

    Builder& left() { return start().left(); }
    Builder& right() { return start().right(); }
    Builder& top() { return start().top(); }
    Builder& bottom() { return start().bottom(); }
    Builder& width() { return start().width(); }
    Builder& height() { return start().height(); }
    Builder& centerX() { return start().centerX(); }
    Builder& centerY() { return start().centerY(); }
    Builder& leading() { return left(); }
    Builder& trailing() { return right(); }
    Builder& edges() { return start().top().left().bottom().right(); }
    Builder& size() { return start().width().height(); }
    Builder& center() { return start().centerX().centerY(); }

    // Everything the builders made, in order.
    std::vector<std::shared_ptr<LayoutConstraint>> constraints() const;

    // Rows: the views side by side (or stacked) in their common superview, the first `lead` points from its
    // start and the last `tail` points from its end. With a fixed spacing the views share the rest equally;
    // with a fixed length the gaps do.
    static void distribute(const std::vector<std::shared_ptr<View>>& views, LayoutAxis axis, double fixedSpacing,
                           double lead, double tail);
    static void distributeFixedLength(const std::vector<std::shared_ptr<View>>& views, LayoutAxis axis,
                                      double itemLength, double lead, double tail);

private:
    Builder& start();
    std::weak_ptr<View> view_;
    std::vector<std::unique_ptr<Builder>> builders_;
};

} // namespace ui
