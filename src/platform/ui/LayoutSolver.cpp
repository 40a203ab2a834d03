/*
 * Turns the constraints and rows of a superview's subviews into frames during one layout pass.
 * `solve` prunes dead rows and builds a `Solver`, which resolves every participating subview on
 * each axis, recursing into siblings that constraints name and memoising one state per view and
 * axis. Only after all are resolved does it write the frames, and in content mode it then works
 * the content size back out of the constraints to the content's end edges. Rows and constraints
 * draw their install order from one shared counter, so a later row can override an earlier
 * constraint and the other way round.
 */
#include "platform/ui/LayoutSolver.h"

#include "platform/rt/Log.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>

namespace ui {

using A = LayoutAttribute;

namespace {

// Pre-incremented by `nextOrder`, so the first order handed out is 1.
uint64_t& orderCounter() {
    static uint64_t counter = 0; // main thread only, like the views
    return counter;
}

// Climbs to the top of the superview chain; two views with different roots cannot be converted
// into each other's coordinates.
const View* rootOf(const View* v) {
    for (auto p = v->superview(); p; p = p->superview())
        v = p.get();
    return v;
}

int axisIndex(LayoutAxis a) {
    return a == LayoutAxis::Horizontal ? 0 : 1;
}

// The value of an attribute of a rectangle (a frame in the superview's space).
double attributeOf(const Rect& r, A a) {
    // None reads as 0.
    switch (a) {
    case A::Left:
        return r.minX();
    case A::Right:
        return r.maxX();
    case A::Top:
        return r.minY();
    case A::Bottom:
        return r.maxY();
    case A::Width:
        return r.width();
    case A::Height:
        return r.height();
    case A::CenterX:
        return r.midX();
    case A::CenterY:
        return r.midY();
    default:
        return 0;
    }
}

enum class Slot { Start, End, Center, Size };
// Both axes share the slots: Left and Top are Start, Right and Bottom are End, the centres are
// Center; Width, Height and None fall to Size.
Slot slotOf(A a) {
    switch (a) {
    case A::Left:
    case A::Top:
        return Slot::Start;
    case A::Right:
    case A::Bottom:
        return Slot::End;
    case A::CenterX:
    case A::CenterY:
        return Slot::Center;
    default:
        return Slot::Size;
    }
}

struct AxisResult {
    double origin = 0;
    double length = 0;
};

class Solver {
public:
    // Content mode is read once per pass.
    explicit Solver(View& superview) : super_(superview), contentMode_(superview.constraintsDefineContentSize()) {}

    // Frames are written only after everything is resolved, so every lookup during resolution sees
    // the frames from before this pass.
    void run() {
        for (auto& sub : super_.subviews()) {
            if (!participates(*sub))
                continue;
            resolve(*sub, LayoutAxis::Horizontal);
            resolve(*sub, LayoutAxis::Vertical);
        }
        // Views without a state entry were never resolved (they do not participate) and keep their
        // frames untouched.
        for (auto& sub : super_.subviews()) {
            auto it = states_.find(sub.get());
            if (it == states_.end())
                continue;
            const auto& h = it->second[0].result;
            const auto& v = it->second[1].result;
            sub->setFrame({h.origin, v.origin, h.length, v.length});
        }
        applyContentSize();
    }

private:
    // `resolving` marks a view and axis on the recursion stack, which is how cycles are caught.
    struct State {
        bool resolving = false;
        bool resolved = false;
        AxisResult result;
    };
    struct Candidate {
        A attribute;
        uint64_t order;
        double value;
    };

    // A view takes part if it has any constraint or sits in any row of the superview, on either
    // axis.
    bool participates(const View& v) const {
        if (!v.constraints().empty())
            return true;
        for (auto& row : super_.layoutRows())
            for (auto& w : row->views)
                if (w.lock().get() == &v)
                    return true;
        return false;
    }

    // The superview's own attribute, in its bounds space.
    std::optional<double> superAttribute(A a) const {
        // Outside content mode this is plain bounds arithmetic: bounds {0, 0, 320, 480} gives
        // Right 320 and CenterY 240.
        Rect b = super_.bounds();
        if (contentMode_) {
            if (a == A::Left || a == A::Top)
                return 0.0;
            if (a == A::Width || a == A::Height)
                return attributeOf(b, a);
            return std::nullopt; // end edges and centres of content are what the constraints define
        }
        return attributeOf(b, a);
    }

    bool isContentReference(const LayoutConstraint& c) const {
        // Only constraints that point at the content's end edges or centres qualify; `resolve`
        // skips them and `applyContentSize` uses them instead.
        if (!contentMode_ || !c.hasSecondItem)
            return false;
        auto second = c.secondItem.lock();
        return second.get() == &super_ && !superAttribute(c.secondAttribute);
    }

    // The right side of a constraint, or nothing when it cannot be known (its view is gone or elsewhere).
    std::optional<double> valueOf(const LayoutConstraint& c) {
        double base = 0;
        // Without a second view, a size is the constant alone, while a position is offset from the
        // superview's start edge: Left with constant 16 in bounds starting at x 0 gives 16.
        if (!c.hasSecondItem) {
            if (!isSizeAttribute(c.firstAttribute())) {
                auto start = superAttribute(axisOf(c.firstAttribute()) == LayoutAxis::Horizontal ? A::Left : A::Top);
                base = start.value_or(0);
            }
            return base + c.constant();
        }
        auto second = c.secondItem.lock();
        if (!second)
            return std::nullopt;
        if (second.get() == &super_) {
            auto v = superAttribute(c.secondAttribute);
            if (!v)
                return std::nullopt;
            base = *v;
        } else if (second->superview().get() == &super_) {
            // A sibling has this axis resolved first (recursively), so the order of subviews does
            // not matter.
            base = attributeOf(frameOf(*second, axisOf(c.secondAttribute)), c.secondAttribute);
        } else {
            // Any other view is read from its current bounds converted into the superview's space,
            // and only when both share a root.
            if (rootOf(second.get()) != rootOf(&super_))
                return std::nullopt;
            base = attributeOf(second->convertRect(second->bounds(), &super_), c.secondAttribute);
        }
        // Example: a sibling's Right at 100, multiplier 1 and constant 8 gives 108.
        return base * c.multiplier + c.constant();
    }

    // A sibling's frame with the asked axis resolved (the other axis as it stands).
    Rect frameOf(View& v, LayoutAxis axis) {
        Rect f = v.frame();
        if (!participates(v))
            return f;
        AxisResult r = resolve(v, axis);
        if (axis == LayoutAxis::Horizontal)
            return {r.origin, f.y(), r.length, f.height()};
        return {f.x(), r.origin, f.width(), r.length};
    }

    // Each row on this axis that holds the view yields a start edge and a size. With fixed spacing
    // 10, total 320, lead and tail 10 and three views, length = (320 - 20 - 20) / 3 ≈ 93.3, and
    // the second view starts at 10 + 103.3. With fixed length 80 and no lead or tail, the gap is
    // (320 - 240) / 2 = 40.
    std::vector<Candidate> rowCandidates(const View& v, LayoutAxis axis) const {
        std::vector<Candidate> out;
        for (auto& row : super_.layoutRows()) {
            if (row->axis != axis)
                continue;
            // `index` stays at n when the view is absent; if it appears twice, the last position
            // wins.
            size_t n = row->views.size(), index = n;
            for (size_t i = 0; i < n; ++i)
                if (row->views[i].lock().get() == &v)
                    index = i;
            if (index == n || n == 0)
                continue;
            Rect b = super_.bounds();
            double total = axis == LayoutAxis::Horizontal ? b.width() : b.height();
            double start = axis == LayoutAxis::Horizontal ? (contentMode_ ? 0 : b.x()) : (contentMode_ ? 0 : b.y());
            double length, gap;
            if (row->fixedSpacing) {
                gap = row->value;
                length = (total - row->lead - row->tail - gap * double(n - 1)) / double(n);
            } else {
                length = row->value;
                gap = n > 1 ? (total - row->lead - row->tail - length * double(n)) / double(n - 1) : 0;
            }
            double origin = start + row->lead + double(index) * (length + gap);
            // A single fixed-length item is centred in the whole span, ignoring lead and tail:
            // total 320 and length 80 give origin 120.
            if (n == 1 && !row->fixedSpacing)
                origin = start + (total - length) / 2;
            bool h = axis == LayoutAxis::Horizontal;
            out.push_back({h ? A::Left : A::Top, row->order, origin});
            out.push_back({h ? A::Width : A::Height, row->order, length});
        }
        return out;
    }

    AxisResult resolve(View& v, LayoutAxis axis) {
        auto& state = states_[&v][axisIndex(axis)];
        if (state.resolved)
            return state.result;
        Rect f = v.frame();
        bool horizontal = axis == LayoutAxis::Horizontal;
        AxisResult current{horizontal ? f.x() : f.y(), horizontal ? f.width() : f.height()};
        // In a cycle, the inner call returns the current frame without being memoised; the outer
        // call finishes and memoises normally.
        if (state.resolving) {
            logOnce(v, "constraints form a cycle; using the current frame");
            return current;
        }
        state.resolving = true;

        // Newest first; each slot once; at most two slots.
        std::vector<const LayoutConstraint*> equalities;
        std::vector<const LayoutConstraint*> inequalities;
        for (auto& c : v.constraints()) {
            // Inequalities are gathered here, but only those on sizes are used further down.
            if (axisOf(c->firstAttribute()) != axis || isContentReference(*c))
                continue;
            (c->relation == LayoutRelation::Equal ? equalities : inequalities).push_back(c.get());
        }
        std::vector<Candidate> candidates = rowCandidates(v, axis);
        std::vector<std::pair<uint64_t, size_t>> order; // (order, index): constraints after rows in the index
        for (size_t i = 0; i < candidates.size(); ++i)
            order.push_back({candidates[i].order, i});
        for (size_t i = 0; i < equalities.size(); ++i)
            order.push_back({equalities[i]->order(), candidates.size() + i});
        // Descending order puts the newest first, so it claims its slot before older ones do.
        std::sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first > b.first; });

        std::map<Slot, double> fixed;
        bool dropped = false;
        for (auto& [ord, idx] : order) {
            A attribute;
            std::optional<double> value;
            if (idx < candidates.size()) {
                attribute = candidates[idx].attribute;
                value = candidates[idx].value;
            } else {
                const LayoutConstraint* c = equalities[idx - candidates.size()];
                attribute = c->firstAttribute();
                // The slot is checked before `valueOf`, so an equality that would be dropped never
                // triggers resolution of the sibling it names.
                if (fixed.count(slotOf(attribute)) || fixed.size() >= 2) {
                    dropped = true;
                    continue;
                }
                value = valueOf(*c);
            }
            // An unknown value is skipped without counting as a conflict, which leaves its slot
            // free for an older constraint.
            if (!value)
                continue;
            Slot slot = slotOf(attribute);
            // Row candidates are checked here; equalities pass this test again.
            if (fixed.count(slot) || fixed.size() >= 2) {
                dropped = true;
                continue;
            }
            fixed[slot] = *value;
        }
        if (dropped)
            logOnce(v, "conflicting constraints; the ones installed last were kept");

        AxisResult r = current;
        auto has = [&](Slot s) { return fixed.count(s) > 0; };
        bool sizeFixed = has(Slot::Size);
        // With Start 10 and End 110, the size is 100; with Start 10 and Center 60, 2 × 50 = 100;
        // with Center 60 and End 110, also 100.
        if (!sizeFixed && fixed.size() == 2) {
            // Two positions give the size.
            if (has(Slot::Start) && has(Slot::End))
                fixed[Slot::Size] = fixed[Slot::End] - fixed[Slot::Start];
            else if (has(Slot::Start) && has(Slot::Center))
                fixed[Slot::Size] = 2 * (fixed[Slot::Center] - fixed[Slot::Start]);
            else
                fixed[Slot::Size] = 2 * (fixed[Slot::End] - fixed[Slot::Center]);
            sizeFixed = true;
        }
        if (sizeFixed) {
            r.length = fixed[Slot::Size];
        } else if (!fixed.empty()) {
            // The horizontal axis is resolved first in `run`, so the vertical measure asks for the
            // height at the new width. A negative natural size means none, and the current length
            // is kept.
            double natural = horizontal ? v.intrinsicContentSize().width : v.heightForWidth(widthFor(v));
            if (natural >= 0)
                r.length = natural;
        }
        // Inequalities clamp a size no equality fixed.
        if (!sizeFixed) {
            // Bounds are applied in list order: `<=` caps and `>=` floors, so a length of 200 with
            // width <= 150 becomes 150. They apply even when no position is fixed.
            for (auto* c : inequalities) {
                if (!isSizeAttribute(c->firstAttribute()))
                    continue;
                auto bound = valueOf(*c);
                if (!bound)
                    continue;
                if (c->relation == LayoutRelation::LessOrEqual)
                    r.length = std::min(r.length, *bound);
                else
                    r.length = std::max(r.length, *bound);
            }
        }
        // Start wins, then End, then Center: End 300 with length 100 gives origin 200. With only a
        // size, the current origin is kept.
        if (has(Slot::Start))
            r.origin = fixed[Slot::Start];
        else if (has(Slot::End))
            r.origin = fixed[Slot::End] - r.length;
        else if (has(Slot::Center))
            r.origin = fixed[Slot::Center] - r.length / 2;

        state.resolving = false;
        state.resolved = true;
        state.result = r;
        return r;
    }

    double widthFor(View& v) {
        // `operator[]` may add an unresolved entry; the frame's width is used until the horizontal
        // axis resolves.
        auto& h = states_[&v][0];
        return h.resolved ? h.result.length : v.frame().width();
    }

    // Each content reference is inverted using the frame just written: Bottom = content.Bottom -
    // 20 with maxY 480 gives (480 + 20) / 1 = 500. Centres count double, the largest value wins,
    // and an axis no constraint reached stays at -1 when reported. Multiplier 0 is skipped because
    // the inversion divides by it.
    void applyContentSize() {
        if (!contentMode_)
            return;
        Size content{-1, -1};
        for (auto& sub : super_.subviews()) {
            for (auto& c : sub->constraints()) {
                if (!isContentReference(*c) || c->relation != LayoutRelation::Equal || c->multiplier == 0)
                    continue;
                Rect f = sub->frame();
                double mine = attributeOf(f, c->firstAttribute());
                double theirs = (mine - c->constant()) / c->multiplier;
                switch (c->secondAttribute) {
                case A::Right:
                    content.width = std::max(content.width, theirs);
                    break;
                case A::CenterX:
                    content.width = std::max(content.width, 2 * theirs);
                    break;
                case A::Bottom:
                    content.height = std::max(content.height, theirs);
                    break;
                case A::CenterY:
                    content.height = std::max(content.height, 2 * theirs);
                    break;
                default:
                    break;
                }
            }
        }
        if (content.width >= 0 || content.height >= 0)
            super_.constraintsDidSetContentSize(content);
    }

    void logOnce(const View& v, const char* what) {
        // Deduplication is keyed by view and message pointer, and it lasts for one pass.
        if (logged_.insert({&v, what}).second)
            OMBRA_LOG("{} (view tag {})", what, v.tag());
    }

    // A reference to the superview, so a `Solver` lives only for the one `solve` call that builds
    // and runs it.
    View& super_;
    bool contentMode_;
    std::map<const View*, std::array<State, 2>> states_;
    std::set<std::pair<const View*, const char*>> logged_;
};

} // namespace

uint64_t LayoutSolver::nextOrder() {
    return ++orderCounter();
}

void LayoutSolver::solve(View& superview) {
    // Rows whose views have all gone are dropped.
    auto& rows = superview.rows_;
    // A row is dropped only when every one of its views has gone; a row with some live views keeps
    // them.
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [](const auto& r) {
                                  return std::all_of(r->views.begin(), r->views.end(),
                                                     [](const auto& w) { return w.expired(); });
                              }),
               rows.end());
    bool any = !rows.empty();
    for (auto& s : superview.subviews())
        any = any || !s->constraints().empty();
    // With no rows and no constraints, frames set by other code are left alone.
    if (!any)
        return;
    Solver(superview).run();
}

void LayoutSolver::addRow(const std::vector<std::shared_ptr<View>>& views, LayoutAxis axis, bool fixedSpacing,
                          double value, double lead, double tail) {
    // The first view decides the superview; null views and views under another superview are left
    // out of the row.
    if (views.empty() || !views.front())
        return;
    auto super = views.front()->superview();
    if (!super)
        return;
    auto row = std::make_shared<LayoutRow>();
    for (auto& v : views)
        if (v && v->superview() == super)
            row->views.push_back(v);
    row->axis = axis;
    row->fixedSpacing = fixedSpacing;
    row->value = value;
    row->lead = lead;
    row->tail = tail;
    row->order = nextOrder();
    // A newer row of the same views on the same axis replaces the old one.
    auto& rows = super->rows_;
    // Any older row on this axis that shares at least one view with the given list is removed,
    // compared against the full list as passed.
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](const auto& old) {
                                  if (old->axis != axis)
                                      return false;
                                  for (auto& w : old->views)
                                      for (auto& v : views)
                                          if (w.lock() == v)
                                              return true;
                                  return false;
                              }),
               rows.end());
    rows.push_back(std::move(row));
    super->setNeedsLayout();
}

} // namespace ui
