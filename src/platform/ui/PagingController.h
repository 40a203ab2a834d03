#pragma once

#include "platform/ui/PageTitleMenu.h"
#include "platform/ui/ScrollView.h"

#include <map>
#include <memory>
#include <string>

namespace ui {

class PagingController;
class ViewController;

class PagingDataSource {
public:
    virtual ~PagingDataSource() = default;
    virtual int numberOfPages(PagingController&) = 0;
    virtual std::shared_ptr<ViewController> pageAtIndex(PagingController&, int index) = 0;
    virtual std::string titleAtIndex(PagingController&, int index) = 0;
};

class PagingDelegate {
public:
    virtual ~PagingDelegate() = default;
    virtual void didEnterPage(PagingController&, int index, ViewController& page) { (void)index, (void)page; }
    // While a finger moves the pages (and while they glide after it): where they stand, in pages (1.5 is
    // half way from the second page to the third).
    virtual void didScrollToPosition(PagingController&, double position) { (void)position; }
};

// The workings of a paging screen: pages side by side in a sideways paging scroll view under a title menu.
// The page for an index is asked of the data source when it is first shown and kept until reloadData; the
// shown page is a child of the host screen and appears and disappears with it. A swipe that settles on
// another page, a tap on a title, or setSelectedIndex change the page; a title tap changes it without
// animation when pageAnimatable is off. The host (see PagingViewController) owns this object.
// Once a finger starts dragging, the pages either side of the shown one are made too and their views put in
// place in the scroll view (they stay there, without appearing, until the shown page moves away), so a
// swipe reveals the next page; while the pages move, the menu's highlight follows them.
class PagingController : public ScrollViewDelegate, public std::enable_shared_from_this<PagingController> {
public:
    explicit PagingController(ViewController& host);
    ~PagingController() override;

    void setDataSource(std::weak_ptr<PagingDataSource> d) { dataSource_ = std::move(d); }
    void setDelegate(std::weak_ptr<PagingDelegate> d) { delegate_ = std::move(d); }

    // Settings, applied when the view loads (and on reloadData).
    double menuHeight = 44;
    bool showOnNavigationBar = false;
    bool pageAnimatable = false;
    MenuViewStyle menuViewStyle = MenuViewStyle::Default;
    Color progressColor = Color::rgb255(241, 241, 241);
    Color titleColorNormal = Color::black();
    Color titleColorSelected = Color::rgb(0, 0.48, 1);
    double titleSizeNormal = 15;
    double titleSizeSelected = 18;
    std::string titleFontName = "Helvetica";
    Color menuBackgroundColor = Color::clear();

    int selectedIndex() const { return selected_; }
    // Remembered before the pages exist; shows that page once they do.
    void setSelectedIndex(int index);
    int pageCount() const { return count_; }
    std::shared_ptr<ViewController> currentViewController() const;
    // Pages made so far, by index.
    std::shared_ptr<ViewController> cachedPage(int index) const;
    void reloadData();

    const std::shared_ptr<PageTitleMenu>& menuView() const { return menu_; }
    const std::shared_ptr<ScrollView>& contentView() const { return content_; }

    // Called by the host.
    void hostViewDidLoad();
    void layout();

    void scrollViewDidScroll(ScrollView&) override;
    void scrollViewWillBeginDragging(ScrollView&) override;
    void scrollViewDidEndDecelerating(ScrollView&) override;

private:
    void showPage(int index, bool animated);
    void applyStyle();
    // Puts the view of the page at index into the scroll view at its place, making the page if needed.
    void placeNeighbour(int index);
    // Takes the views of pages that are neither shown nor next to the shown one out of the scroll view.
    void dropDistantPages();

    ViewController& host_;
    std::weak_ptr<PagingDataSource> dataSource_;
    std::weak_ptr<PagingDelegate> delegate_;
    std::shared_ptr<PageTitleMenu> menu_;
    std::shared_ptr<ScrollView> content_;
    std::map<int, std::shared_ptr<ViewController>> pages_;
    std::shared_ptr<ViewController> current_;
    int selected_ = 0;
    int currentIndex_ = -1; // the index current_ was shown at
    int count_ = 0;
    bool loaded_ = false;
};

} // namespace ui
