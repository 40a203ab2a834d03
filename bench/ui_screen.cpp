// The cost of one screen of rows: 30 rows of a picture and two labels laid out by constraints, then drawn to a
// 750 x 1334 picture. Reports the layout pass alone (text measured each time) and the whole render.
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Render.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Thirty rows of height 22 are chained top to bottom, so they fill 30 × 22 = 660 of the window's
// 667 points, and none falls off the screen.
std::shared_ptr<ui::Window> makeScreen() {
    auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, 375, 667});
    window->setBackgroundColor(ui::Color::white());
    // Holds the previous row so the next row's top can be pinned to its bottom; it is empty only
    // on the first pass, which pins the top to the window instead.
    std::shared_ptr<ui::View> above;
    for (int i = 0; i < 30; ++i) {
        auto row = std::make_shared<ui::View>();
        window->addSubview(row);
        row->makeConstraints([&](ui::ConstraintMaker& make) {
            make.left().right().equalTo(window);
            make.height().equalTo(22);
            if (above)
                make.top().equalTo(above, ui::LayoutAttribute::Bottom);
            else
                make.top().equalTo(window);
        });
        auto picture = std::make_shared<ui::ImageView>(ui::Image::named("placeholderImage_small"));
        row->addSubview(picture);
        picture->makeConstraints([&](ui::ConstraintMaker& make) {
            // Starting 8 from the row's left and being 20 wide, the picture ends at x = 28, so the
            // name label below begins at 28 + 8 = 36.
            make.left().equalTo(row).offset(8);
            make.centerY().equalTo(row);
            make.size().equalTo(ui::Size{20, 20});
        });
        auto name = std::make_shared<ui::Label>();
        name->setText("CCTV-" + std::to_string(i + 1) + " 新闻联播");
        name->setFont(ui::Font::systemFont(14));
        row->addSubview(name);
        // The name gets no width or height constraint, so its size comes from its text.
        name->makeConstraints([&](ui::ConstraintMaker& make) {
            make.left().equalTo(picture, ui::LayoutAttribute::Right).offset(8);
            make.centerY().equalTo(row);
        });
        auto time = std::make_shared<ui::Label>();
        time->setText("19:00");
        time->setTextColor(ui::Color::fromHex("#8e8e8e"));
        row->addSubview(time);
        time->makeConstraints([&](ui::ConstraintMaker& make) {
            // The negative offset moves the label inward, leaving 8 points between its right edge
            // and the row's.
            make.right().equalTo(row).offset(-8);
            make.centerY().equalTo(row);
        });
        above = row;
    }
    return window;
}

// Marks every view for layout again, as a rotation or a reload would.
void markAll(ui::View& v) {
    v.setNeedsLayout();
    for (auto& s : v.subviews())
        markAll(*s);
}

void BM_LayoutPass(benchmark::State& state) {
    auto window = makeScreen();
    // The first pass runs outside the timed loop, so what is measured is only relayout of an
    // already laid-out screen.
    window->layoutIfNeeded();
    for (auto _ : state) {
        // Each view must be marked first, or layoutIfNeeded finds nothing to redo.
        markAll(*window);
        window->layoutIfNeeded();
    }
}
BENCHMARK(BM_LayoutPass)->Unit(benchmark::kMicrosecond);

void BM_RenderScreen(benchmark::State& state) {
    auto window = makeScreen();
    for (auto _ : state) {
        // Scale 2 turns the 375 × 667 window into the 750 × 1334 picture.
        auto image = ui::renderImage(*window, 2);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_RenderScreen)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
