/*
 * Runs the paging screen: hostViewDidLoad builds the title menu and the paging scroll view in the
 * host's view, reloadData asks the data source for the count and titles, and showPage puts one
 * page in place as the host's child. As the scroll view's delegate it places neighbour pages when
 * a drag starts, slides the menu highlight while the pages move, and calls showPage when a swipe
 * settles; a title tap reaches showPage through the menu's onSelect. pages_ caches made pages by
 * index, current_ and currentIndex_ track the shown one, and selected_ is the index the offset and
 * the menu follow.
 */
#include "platform/ui/PagingController.h"

#include "platform/rt/WeakCallback.h"
#include "platform/ui/ViewController.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
// The sideways scroll view of the pages; it tells its controller when its size changes.
class PagesView : public ScrollView {
public:
    using ScrollView::ScrollView;
    // Run after each layout pass, so a change of size reframes the pages.
    std::function<void()> onLayout;
    void layoutSubviews() override {
        ScrollView::layoutSubviews();
        if (onLayout)
            onLayout();
    }
};
} // namespace

// Holds only a reference, so the host must outlive this object.
PagingController::PagingController(ViewController& host) : host_(host) {}

PagingController::~PagingController() = default;

std::shared_ptr<ViewController> PagingController::currentViewController() const {
    return current_;
}

std::shared_ptr<ViewController> PagingController::cachedPage(int index) const {
    auto it = pages_.find(index);
    return it == pages_.end() ? nullptr : it->second;
}

void PagingController::hostViewDidLoad() {
    // Runs once; later calls do nothing.
    if (loaded_)
        return;
    loaded_ = true;
    auto v = host_.view();
    Rect b = v->bounds();
    menu_ = std::make_shared<PageTitleMenu>();
    menu_->onSelect = rt::weakCallback(this, [](auto self, int index) {
        // A tap on the title already selected does nothing.
        if (index == self->selected_)
            return;
        self->selected_ = index;
        self->showPage(index, self->pageAnimatable);
    });
    auto pages = std::make_shared<PagesView>(Rect{0, 0, b.width(), b.height()});
    pages->onLayout = rt::weakCallback(this, [](auto self) { self->layout(); });
    content_ = pages;
    content_->setPagingEnabled(true);
    content_->setShowsHorizontalScrollIndicator(false);
    content_->setBounces(false);
    content_->setDelegate(rt::weakSelf(this));
    content_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    // On the navigation bar the menu becomes the host's title view at 80% of the width and the
    // pages fill the whole view. Otherwise the menu sits on top and the pages take the height
    // below it, never less than zero.
    if (showOnNavigationBar) {
        menu_->setFrame({0, 0, b.width() * 0.8, menuHeight});
        host_.navigationItem().setTitleView(menu_);
    } else {
        menu_->setFrame({0, 0, b.width(), menuHeight});
        menu_->setAutoresizingMask(FlexibleWidth);
        v->addSubview(menu_);
        content_->setFrame({0, menuHeight, b.width(), std::max(0.0, b.height() - menuHeight)});
    }
    v->addSubview(content_);
    reloadData();
}

void PagingController::applyStyle() {
    if (!menu_)
        return;
    menu_->style = menuViewStyle;
    menu_->progressColor = progressColor;
    menu_->titleColorNormal = titleColorNormal;
    menu_->titleColorSelected = titleColorSelected;
    menu_->titleSizeNormal = titleSizeNormal;
    menu_->titleSizeSelected = titleSizeSelected;
    menu_->titleFontName = titleFontName;
    menu_->setBackgroundColor(menuBackgroundColor);
}

void PagingController::setSelectedIndex(int index) {
    // Stored even when out of range or before loading; reloadData later clamps it to the page
    // count.
    selected_ = index;
    if (loaded_ && index >= 0 && index < count_)
        showPage(index, false);
}

void PagingController::reloadData() {
    if (!loaded_)
        return;
    auto ds = dataSource_.lock();
    // No data source counts as zero pages, and a negative count becomes zero.
    count_ = ds ? std::max(0, ds->numberOfPages(*this)) : 0;
    std::vector<std::string> titles;
    for (int i = 0; i < count_; ++i)
        titles.push_back(ds->titleAtIndex(*this, i));
    applyStyle();
    menu_->setTitles(titles);
    // Pages are asked for again; one the data source hands back unchanged stays on screen undisturbed.
    for (auto& [index, page] : pages_)
        if (page != current_ && page->isViewLoaded() && page->view()->superview() == content_)
            page->view()->removeFromSuperview();
    pages_.clear();
    // With 5 pages, a stored index of 9 becomes 4.
    selected_ = count_ == 0 ? 0 : std::clamp(selected_, 0, count_ - 1);
    layout();
    // With no pages, -1 makes showPage take away the shown page and show nothing.
    showPage(count_ == 0 ? -1 : selected_, false);
}

void PagingController::showPage(int index, bool animated) {
    auto ds = dataSource_.lock();
    std::shared_ptr<ViewController> page;
    // An index out of range leaves page null, so the shown page is taken away.
    if (index >= 0 && index < count_) {
        page = cachedPage(index);
        if (!page && ds) {
            page = ds->pageAtIndex(*this, index);
            // A null page from the data source is not cached, so it is asked for again next time.
            if (page)
                pages_[index] = page;
        }
    }
    double w = content_->width();
    if (page != current_) {
        auto old = current_;
        bool visible = host_.isVisible();
        // Appearance calls run only while the host is on screen, in this order: the old page
        // begins to disappear, the new one begins to appear, then the old one ends and the new one
        // ends.
        if (old && visible)
            old->beginAppearanceTransition(false, animated);
        if (page) {
            // A page kept in place as a neighbour has already left the host, so it is added again
            // here; a page that is still a child is not added twice.
            if (page->parentViewController().get() != &host_)
                host_.addChildViewController(page);
            auto pv = page->view();
            pv->setAutoresizingMask(FlexibleHeight);
            pv->setFrame({index * w, 0, w, content_->height()});
            content_->addSubview(pv);
            if (visible)
                page->beginAppearanceTransition(true, animated);
        }
        if (old) {
            // A neighbour of the new page keeps its view in place for the next swipe back.
            bool neighbour = page && std::abs(currentIndex_ - index) == 1 && cachedPage(currentIndex_) == old;
            if (!neighbour)
                old->view()->removeFromSuperview();
            // The old page leaves the host even when its view stays in the scroll view.
            old->willMoveToParentViewController(nullptr);
            old->removeFromParentViewController();
            if (visible)
                old->endAppearanceTransition();
        }
        current_ = page;
        currentIndex_ = page ? index : -1;
        if (page) {
            if (visible)
                page->endAppearanceTransition();
            page->didMoveToParentViewController(&host_);
        }
    } else if (page) {
        page->view()->setFrame({index * w, 0, w, content_->height()});
        currentIndex_ = index;
    }
    // Runs after current_ and currentIndex_ are updated, so it keeps the views at the new index
    // and its two neighbours: at index 4 it keeps 3, 4 and 5.
    dropDistantPages();
    if (!page)
        return;
    // The offset is set first, then the menu follows, and the delegate hears of the page last.
    content_->setContentOffset({index * w, 0});
    menu_->selectIndex(index, animated);
    if (auto d = delegate_.lock())
        d->didEnterPage(*this, index, *page);
}

void PagingController::layout() {
    if (!content_)
        return;
    double w = content_->width(), h = content_->height();
    content_->setContentSize({w * count_, h});
    for (auto& [index, page] : pages_)
        if (page->isViewLoaded() && page->view()->superview() == content_)
            page->view()->setFrame({index * w, 0, w, h});
    if (current_ && current_->isViewLoaded())
        current_->view()->setFrame({selected_ * w, 0, w, h});
    // Leaves the offset alone while a finger or the glide after it moves the pages, so a resize
    // does not snap them back.
    if (!content_->isDragging() && !content_->isDecelerating())
        content_->setContentOffset({selected_ * w, 0});
}

void PagingController::scrollViewDidEndDecelerating(ScrollView& scroll) {
    double w = scroll.width();
    if (w <= 0)
        return;
    // Rounds to the nearest page: an offset of 700 in a 320-wide view is 2.19, which is page 2.
    int index = static_cast<int>(std::lround(scroll.contentOffset().x / w));
    if (index == selected_ || index < 0 || index >= count_)
        return;
    selected_ = index;
    showPage(index, true);
}

void PagingController::placeNeighbour(int index) {
    if (index < 0 || index >= count_ || index == currentIndex_)
        return;
    auto page = cachedPage(index);
    if (!page) {
        auto ds = dataSource_.lock();
        page = ds ? ds->pageAtIndex(*this, index) : nullptr;
        if (!page)
            return;
        pages_[index] = page;
    }
    // The data source may return the shown page for this index; its view then stays where it is.
    if (page == current_)
        return;
    auto pv = page->view();
    pv->setAutoresizingMask(FlexibleHeight);
    pv->setFrame({index * content_->width(), 0, content_->width(), content_->height()});
    // A view already in the scroll view is only reframed.
    if (pv->superview() != content_)
        content_->addSubview(pv);
}

void PagingController::dropDistantPages() {
    for (auto& [index, page] : pages_) {
        // Keeps the shown page and the pages next to it, and skips pages whose view never loaded.
        if (page == current_ || std::abs(index - currentIndex_) <= 1 || !page->isViewLoaded())
            continue;
        if (page->view()->superview() == content_)
            page->view()->removeFromSuperview();
    }
}

void PagingController::scrollViewWillBeginDragging(ScrollView&) {
    // Both sides are made before the finger moves, so a swipe either way reveals a page;
    // placeNeighbour ignores indices past either end.
    placeNeighbour(currentIndex_ - 1);
    placeNeighbour(currentIndex_ + 1);
}

void PagingController::scrollViewDidScroll(ScrollView& scroll) {
    // Only a finger (or the glide after it) moves the highlight here; a page set in code moves it itself.
    if (!scroll.isDragging() && !scroll.isDecelerating())
        return;
    double w = scroll.width();
    if (w <= 0 || count_ == 0)
        return;
    // An offset of 480 in a 320-wide view gives 1.5, half way from the second page to the third.
    double position = scroll.contentOffset().x / w;
    menu_->slideHighlight(position);
    if (auto d = delegate_.lock())
        d->didScrollToPosition(*this, position);
}

} // namespace ui
