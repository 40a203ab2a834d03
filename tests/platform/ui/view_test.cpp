/*
 * Checks the view tree without touches: hex colour parsing, ordering and reparenting of subviews,
 * ownership between superviews and subviews, the order of move hooks, the layout pass the main
 * loop runs, coordinate conversions through bounds and transforms, autoresizing, hit testing and
 * an overridden alpha setter. The fixture installs a manual clock and empties the main loop around
 * each test, and the layout test runs that loop itself to flush marked views. HookView logs each
 * hook with its name so tests can compare the whole sequence.
 */
#include "platform/rt/Clock.h"
#include "platform/rt/MainLoop.h"
#include "platform/ui/Color.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        rt::Clock::install(std::make_shared<rt::ManualClock>(1000.0));
        rt::MainLoop::instance().reset();
    }
    void TearDown() override {
        rt::MainLoop::instance().reset();
        rt::Clock::install(nullptr);
    }
};

// Records every hook in order so tests can check who was told what.
class HookView : public ui::View {
public:
    // Every hook view is 10 by 10 at the origin; the log is borrowed and must outlive the view.
    HookView(std::string name, std::vector<std::string>* log)
        : ui::View(ui::Rect{0, 0, 10, 10}), name(std::move(name)), log(log) {}
    void willMoveToSuperview(ui::View* s) override {
        log->push_back(name + (s ? ".willMoveToSuperview" : ".willMoveToNoSuperview"));
    }
    void didMoveToSuperview() override { log->push_back(name + ".didMoveToSuperview"); }
    void willMoveToWindow(ui::Window* w) override {
        log->push_back(name + (w ? ".willMoveToWindow" : ".willMoveToNoWindow"));
    }
    // Reads window() after the move, so the same hook reports both arriving in a window and
    // leaving one.
    void didMoveToWindow() override { log->push_back(name + (window() ? ".didMoveToWindow" : ".didLeaveWindow")); }
    void layoutSubviews() override { log->push_back(name + ".layout"); }
    std::string name;
    std::vector<std::string>* log;
};

TEST_F(ViewTest, ColorsFromHexText) {
    struct Case {
        const char* text;
        std::optional<ui::Color> expected;
    };
    // Six or eight hex digits, with or without '#' and in either case; the eighth-digit pair is
    // alpha, so 0x80 gives 128/255. Five digits, a non-hex digit or empty text fail.
    const Case cases[] = {
        {"#2f90e6", ui::Color::rgb255(0x2f, 0x90, 0xe6)},
        {"2F90E6", ui::Color::rgb255(0x2f, 0x90, 0xe6)},
        {"#00000080", ui::Color{0, 0, 0, 128 / 255.0}},
        {"#2f90e", std::nullopt},
        {"#2f90eg", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ui::Color::parseHex(c.text), c.expected) << c.text;
        // fromHex falls back to the clear colour where parseHex gives no value.
        EXPECT_EQ(ui::Color::fromHex(c.text), c.expected.value_or(ui::Color::clear())) << c.text;
    }
    EXPECT_EQ(ui::Color::fromHex("#2f90e6").hex(), "#2f90e6");
    // The second argument sets alpha, overriding the fully opaque value the text gives.
    EXPECT_DOUBLE_EQ(ui::Color::fromHex("#2f90e6", 0.5).a, 0.5);
}

TEST_F(ViewTest, SubviewOrderOperations) {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 100, 100});
    std::vector<std::shared_ptr<ui::View>> v;
    for (int i = 0; i < 4; ++i) {
        v.push_back(std::make_shared<ui::View>());
        v.back()->setTag(i + 1);
    }
    auto tags = [&] {
        std::vector<int> t;
        for (auto& s : root->subviews())
            t.push_back(s->tag());
        return t;
    };
    root->addSubview(v[0]);
    root->addSubview(v[1]);
    // Trace by tag: [1, 2], then 3 at index 0 gives [3, 1, 2], 4 above 3 gives [3, 4, 1, 2],
    // bringing 3 forward gives [4, 1, 2, 3], sending 2 back gives [2, 4, 1, 3].
    root->insertSubview(v[2], 0);
    EXPECT_EQ(tags(), (std::vector<int>{3, 1, 2}));
    root->insertSubviewAbove(v[3], v[2].get());
    EXPECT_EQ(tags(), (std::vector<int>{3, 4, 1, 2}));
    root->bringSubviewToFront(v[2].get());
    EXPECT_EQ(tags(), (std::vector<int>{4, 1, 2, 3}));
    root->sendSubviewToBack(v[1].get());
    EXPECT_EQ(tags(), (std::vector<int>{2, 4, 1, 3}));
    root->insertSubviewBelow(v[2], v[0].get()); // a move within the same superview
    EXPECT_EQ(tags(), (std::vector<int>{2, 4, 3, 1}));
    v[1]->removeFromSuperview();
    EXPECT_EQ(tags(), (std::vector<int>{4, 3, 1}));
    EXPECT_EQ(v[1]->superview(), nullptr);

    // Moving to another superview takes the view out of the first; cycles are refused.
    v[0]->addSubview(v[3]);
    EXPECT_EQ(tags(), (std::vector<int>{3, 1}));
    EXPECT_EQ(v[3]->superview(), v[0]);
    // root is an ancestor of v[3], so adding it there would form a cycle and is refused, leaving
    // root without a superview.
    v[3]->addSubview(root);
    EXPECT_EQ(root->superview(), nullptr);
    // viewWithTag searches the whole subtree, finding tag 4 under v[0] two levels down.
    EXPECT_EQ(root->viewWithTag(4), v[3]);
    EXPECT_TRUE(v[3]->isDescendantOf(root.get()));
    EXPECT_EQ(root->viewWithTag(99), nullptr);
}

TEST_F(ViewTest, SubviewsDieWithTheirSuperviewAndSuperviewIsWeak) {
    std::weak_ptr<ui::View> child;
    {
        auto parent = std::make_shared<ui::View>();
        auto c = std::make_shared<ui::View>();
        parent->addSubview(c);
        child = c;
    }
    // Only the parent held the child, so leaving the scope frees both.
    EXPECT_TRUE(child.expired());
    auto orphan = std::make_shared<ui::View>();
    {
        auto parent = std::make_shared<ui::View>();
        parent->addSubview(orphan);
    }
    // The orphan outlives its parent because the subview's link upward is weak, and that link then
    // reads null.
    EXPECT_EQ(orphan->superview(), nullptr);
}

TEST_F(ViewTest, MoveHooksRunInOrderAndReachTheWholeSubtree) {
    std::vector<std::string> log;
    auto window = std::make_shared<ui::Window>();
    auto a = std::make_shared<HookView>("a", &log);
    auto b = std::make_shared<HookView>("b", &log);
    a->addSubview(b);
    log.clear();
    window->addSubview(a);
    // Superview hooks run only on the moved view while window hooks reach the whole subtree top
    // down, all will-hooks before any did-hooks.
    EXPECT_EQ(log, (std::vector<std::string>{"a.willMoveToSuperview", "a.willMoveToWindow", "b.willMoveToWindow",
                                             "a.didMoveToSuperview", "a.didMoveToWindow", "b.didMoveToWindow"}));
    EXPECT_EQ(b->window(), window);
    log.clear();
    a->removeFromSuperview();
    EXPECT_EQ(log, (std::vector<std::string>{"a.willMoveToNoSuperview", "a.willMoveToNoWindow", "b.willMoveToNoWindow",
                                             "a.didMoveToSuperview", "a.didLeaveWindow", "b.didLeaveWindow"}));
    EXPECT_EQ(b->window(), nullptr);
    // Within one tree off the window no window hooks run.
    auto other = std::make_shared<ui::View>();
    log.clear();
    other->addSubview(a);
    // The plain view is not in a window and neither is a, so only the superview hooks run.
    EXPECT_EQ(log, (std::vector<std::string>{"a.willMoveToSuperview", "a.didMoveToSuperview"}));
}

TEST_F(ViewTest, LayoutPassRunsOnceOnTheLoopForMarkedViews) {
    std::vector<std::string> log;
    auto window = std::make_shared<ui::Window>();
    auto a = std::make_shared<HookView>("a", &log);
    auto b = std::make_shared<HookView>("b", &log);
    window->addSubview(a);
    a->addSubview(b);
    rt::MainLoop::instance().runUntilIdle();
    // Adding to a window marks views for layout; one loop run lays them out after all move hooks,
    // parents before children.
    EXPECT_EQ(log, (std::vector<std::string>{"a.willMoveToSuperview", "a.willMoveToWindow", "a.didMoveToSuperview",
                                             "a.didMoveToWindow", "b.willMoveToSuperview", "b.willMoveToWindow",
                                             "b.didMoveToSuperview", "b.didMoveToWindow", "a.layout", "b.layout"}));
    log.clear();
    b->setNeedsLayout();
    // Two marks before the pass still give one layout.
    b->setNeedsLayout();
    rt::MainLoop::instance().runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"b.layout"}));
    log.clear();
    a->setFrame({0, 0, 50, 50}); // a size change marks the view
    // layoutIfNeeded lays out a marked view at once, without the loop.
    a->layoutIfNeeded();
    a->setFrame({10, 10, 50, 50}); // a move does not
    a->layoutIfNeeded();
    EXPECT_EQ(log, (std::vector<std::string>{"a.layout"}));
}

TEST_F(ViewTest, GeometryAndConversions) {
    auto root = std::make_shared<ui::Window>(ui::Rect{0, 0, 375, 667});
    auto panel = std::make_shared<ui::View>(ui::Rect{20, 100, 200, 100});
    auto inner = std::make_shared<ui::View>(ui::Rect{10, 10, 50, 20});
    root->addSubview(panel);
    panel->addSubview(inner);
    EXPECT_EQ(panel->center(), (ui::Point{120, 150}));
    EXPECT_EQ(panel->bounds(), (ui::Rect{0, 0, 200, 100}));
    // A null target means window coordinates: inner's origin is 10 + 20 by 10 + 100, so (30, 110).
    EXPECT_EQ(inner->convertPoint({0, 0}, nullptr), (ui::Point{30, 110}));
    EXPECT_EQ(inner->convertPoint({5, 5}, root.get()), (ui::Point{35, 115}));
    EXPECT_EQ(root->convertPoint({35, 115}, inner.get()), (ui::Point{5, 5}));
    EXPECT_EQ(inner->convertRect(inner->bounds(), panel.get()), inner->frame());

    // Scrolling the panel's bounds moves its content.
    panel->setBounds({0, 40, 200, 100});
    // A bounds origin of y 40 shifts the panel's content up by 40, so 110 becomes 70.
    EXPECT_EQ(inner->convertPoint({0, 0}, nullptr), (ui::Point{30, 70}));
    panel->setBounds({0, 0, 200, 100});

    // A half turn around the centre maps the top-left corner to the bottom-right one.
    panel->setTransform(ui::Transform::rotation(M_PI));
    // The half turn is about the centre (120, 150), so the corner at (20, 100) lands at (220,
    // 200); the frame's width stays 200.
    ui::Point p = panel->convertPoint({0, 0}, nullptr);
    EXPECT_NEAR(p.x, 220, 1e-9);
    EXPECT_NEAR(p.y, 200, 1e-9);
    ui::Point back = panel->convertPointFrom(p, nullptr);
    EXPECT_NEAR(back.x, 0, 1e-9);
    EXPECT_NEAR(back.y, 0, 1e-9);
    EXPECT_NEAR(panel->frame().width(), 200, 1e-9);
    panel->setTransform(ui::Transform::scale(2, 2));
    // Scaling by 2 about the centre gives a 400 by 200 frame, with x 120 - 200 = -80 and y 150 -
    // 100 = 50.
    EXPECT_EQ(panel->frame(), (ui::Rect{-80, 50, 400, 200}));
}

TEST_F(ViewTest, AutoresizingFollowsTheSuperviewSize) {
    auto parent = std::make_shared<ui::View>(ui::Rect{0, 0, 100, 100});
    struct Case {
        unsigned mask;
        ui::Rect expected;
    };
    const Case cases[] = {
        {ui::AutoresizingNone, {10, 10, 20, 20}},
        {ui::FlexibleWidth | ui::FlexibleHeight, {10, 10, 120, 70}},
        {ui::FlexibleLeftMargin | ui::FlexibleTopMargin, {110, 60, 20, 20}},
        {ui::FlexibleLeftMargin | ui::FlexibleRightMargin, {22.5, 10, 20, 20}}, // 100 shared 10:70
    };
    std::vector<std::shared_ptr<ui::View>> kids;
    for (const auto& c : cases) {
        kids.push_back(std::make_shared<ui::View>(ui::Rect{10, 10, 20, 20}));
        kids.back()->setAutoresizingMask(c.mask);
        parent->addSubview(kids.back());
    }
    // The parent grows by 100 in width and 50 in height. Flexible width and height add that growth
    // to 20, giving 120 and 70. Flexible left and top move the origin to 110 and 60. With both
    // side margins flexible, the 100 is shared as 12.5 and 87.5, so x becomes 22.5.
    parent->setFrame({0, 0, 200, 150});
    for (size_t i = 0; i < kids.size(); ++i) {
        ui::Rect f = kids[i]->frame();
        EXPECT_NEAR(f.x(), cases[i].expected.x(), 1e-9) << i;
        EXPECT_NEAR(f.y(), cases[i].expected.y(), 1e-9) << i;
        EXPECT_NEAR(f.width(), cases[i].expected.width(), 1e-9) << i;
        EXPECT_NEAR(f.height(), cases[i].expected.height(), 1e-9) << i;
    }
}

TEST_F(ViewTest, HitTestSkipsHiddenTransparentAndNonInteractiveViews) {
    auto root = std::make_shared<ui::Window>(ui::Rect{0, 0, 300, 300});
    auto back = std::make_shared<ui::View>(ui::Rect{0, 0, 100, 100});
    auto front = std::make_shared<ui::View>(ui::Rect{0, 0, 100, 100});
    auto child = std::make_shared<ui::View>(ui::Rect{150, 0, 50, 50}); // outside its parent's bounds
    root->addSubview(back);
    root->addSubview(front);
    front->addSubview(child);
    EXPECT_EQ(root->hitTest({50, 50}), front);
    // The child lies outside front's 100 by 100 bounds, so a point over it falls through to the
    // root.
    EXPECT_EQ(root->hitTest({160, 10}), root); // not reachable outside the parent
    front->setHidden(true);
    EXPECT_EQ(root->hitTest({50, 50}), back);
    front->setHidden(false);
    front->setAlpha(0.009);
    // An alpha of 0.009 counts as transparent and 0.01 does not.
    EXPECT_EQ(root->hitTest({50, 50}), back);
    front->setAlpha(0.01);
    EXPECT_EQ(root->hitTest({50, 50}), front);
    front->setUserInteractionEnabled(false);
    EXPECT_EQ(root->hitTest({50, 50}), back);
    EXPECT_EQ(root->hitTest({299, 299}), root);
    // (299, 299) is the last point inside the 300 by 300 window; (300, 300) is outside it, so no
    // view is hit.
    EXPECT_EQ(root->hitTest({300, 300}), nullptr);
}

// An overlay that hides its parts with its own fading: whoever fades it, through whatever pointer, reaches it.
class FadingPanel : public ui::View {
public:
    // setAlpha is virtual, so this records every value set, through any pointer.
    void setAlpha(double a) override {
        ui::View::setAlpha(a);
        faded.push_back(a);
    }
    std::vector<double> faded;
};

TEST_F(ViewTest, AlphaChangesReachAViewThatOverridesThem) {
    auto panel = std::make_shared<FadingPanel>();
    std::shared_ptr<ui::View> plain = panel;
    plain->setAlpha(0.25);
    // The change made inside the animation block still goes through the override, and the new
    // alpha reads 0 at once after animate returns.
    ui::View::animate(0.3, [&] { plain->setAlpha(0); });
    EXPECT_EQ(panel->faded, (std::vector<double>{0.25, 0}));
    EXPECT_EQ(plain->alpha(), 0);
}

} // namespace
