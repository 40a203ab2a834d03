/*
 * Implements a dimmed overlay whose list rolls down by animating one height constraint from 0 to
 * listHeight, and rolls back up the same way. attach opens the list, and setAlpha collapses it at
 * once. disappear animates the list closed, and its completion hides the view only if generation_
 * has not changed since. Each of these three raises generation_, so whichever ran last decides the
 * final state. setUpDropDown must run before any of them, since they all use heightConstraint_.
 */
#include "browse/DropDownPicker.h"

#include "platform/rt/WeakCallback.h"
#include "platform/ui/Button.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Screen.h"

void DropDownPicker::setUpDropDown(const std::shared_ptr<ui::View>& list) {
    auto self = std::static_pointer_cast<DropDownPicker>(sharedView());
    // View::setAlpha is called directly so that setup starts closed without going through the
    // override, which would touch heightConstraint_ before it exists.
    View::setAlpha(0);
    setBackgroundColor(ui::Color::black().withAlpha(0.5));

    backgroundButton_ = ui::Button::create(ui::ButtonType::Custom);
    backgroundButton_->setBackgroundColor(ui::Color::clear());
    backgroundButton_->addTarget(
        self, rt::weakCallback(self, [](auto view, ui::Control& sender) { view->disappear(&sender); }),
        ui::TouchUpInside);
    addSubview(backgroundButton_);
    backgroundButton_->makeConstraints([&](ui::ConstraintMaker& make) { make.edges().equalTo(self); });

    addSubview(list);
    list->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().left().right().equalTo(self);
        heightConstraint_ = make.height().equalTo(0.0).constraint();
    });
}

double DropDownPicker::listHeight() const {
    // At 320 points wide, the list is 310 points high.
    return ui::Screen::bounds().width() / 1.032258064516129;
}

void DropDownPicker::setAlpha(double alpha) {
    ++generation_;
    closing_ = false;
    View::setAlpha(alpha);
    heightConstraint_->setConstant(0);
    setNeedsLayout();
    ui::View::performWithoutAnimation([&] { layoutIfNeeded(); });
}

void DropDownPicker::attach() {
    // A picker that is open and not closing is left as it is.
    if (alpha() != 0 && !closing_)
        return;
    if (closing_) {
        // Rolls down again from where the roll-up has got to.
        ++generation_;
        closing_ = false;
    } else {
        setAlpha(1);
    }
    heightConstraint_->setConstant(listHeight());
    setNeedsLayout();
    ui::View::animate(kRollDuration, [&] { layoutIfNeeded(); });
}

void DropDownPicker::disappear(const ui::View* sender) {
    if (alpha() == 0)
        return;
    // Only a button sender, which is the background, leads to closedByBackground; a null sender or
    // any other view closes without it.
    bool fromBackground = dynamic_cast<const ui::Button*>(sender) != nullptr;
    const uint64_t generation = ++generation_;
    closing_ = true;
    heightConstraint_->setConstant(0);
    setNeedsLayout();
    auto weak = std::weak_ptr<DropDownPicker>(std::static_pointer_cast<DropDownPicker>(sharedView()));
    ui::View::animate(
        kRollDuration, [&] { layoutIfNeeded(); },
        [weak, fromBackground, generation](bool) {
            auto view = weak.lock();
            if (!view || view->generation_ != generation)
                return;
            view->setAlpha(0);
            if (fromBackground)
                view->closedByBackground();
        });
}
