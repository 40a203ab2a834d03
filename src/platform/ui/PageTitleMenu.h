#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/ScrollView.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class Label;

enum class MenuViewStyle { Default, Line, Flood };

// The row of page titles over a paging controller: one title per page, the selected one in its own size and
// colour, with a line under it (Line) or a pill behind it (Flood) that slides to the title tapped or scrolled
// to. Scrolls sideways when the titles are wider than the menu. A tap on a title reports its index.
class PageTitleMenu : public ScrollView {
public:
    static constexpr double kItemMargin = 15;

    PageTitleMenu();

    void setTitles(std::vector<std::string> titles);
    const std::vector<std::string>& titles() const { return titles_; }
    int selectedIndex() const { return selected_; }
    // Moves the selection (and the highlight, animated when asked) without reporting it.
    void selectIndex(int index, bool animated);
    // Places the highlight part way between two titles while the pages are dragged: 1.25 is a quarter of the
    // way from the second title to the third. The selection itself stays until the pages settle.
    void slideHighlight(double position);

    MenuViewStyle style = MenuViewStyle::Default;
    Color progressColor = Color::rgb255(241, 241, 241);
    Color titleColorNormal = Color::black();
    Color titleColorSelected = Color::rgb(0, 0.48, 1);
    double titleSizeNormal = 15;
    double titleSizeSelected = 18;
    std::string titleFontName = "Helvetica";

    std::function<void(int)> onSelect;

    std::shared_ptr<View> itemAt(int index) const;
    const std::shared_ptr<View>& highlight() const { return highlight_; }

    void layoutSubviews() override;

private:
    void rebuild();
    void restyle();
    Rect highlightFrame(int index) const;

    std::vector<std::string> titles_;
    std::vector<std::shared_ptr<Label>> items_;
    std::shared_ptr<View> highlight_;
    int selected_ = 0;
};

} // namespace ui
