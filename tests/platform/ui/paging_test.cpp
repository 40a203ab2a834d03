/*
 * Tests a paging screen that pairs a base screen with a paging controller and puts its title menu
 * in the navigation bar. Categories acts as its own data source: it supplies the titles and builds
 * each Page on first request, caching it in made and counting requests in asked. Each Page writes
 * its appear and disappear calls into the test's shared log, which the tests read back with
 * take(). SetUp configures the data source, menu style and bar placement before wrapping the
 * screen in a navigation controller, and nothing loads until a test hands that controller to the
 * window.
 */
#include "UiFixture.h"

#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PagingViewController.h"
#include "platform/ui/TouchSimulator.h"

namespace {

using ui::PagingController;
using ui::ViewController;

// Writes "<name>.appear" and "<name>.disappear" into the log it points at, so that log must
// outlive the page.
class Page : public ViewController {
public:
    Page(std::string name, std::vector<std::string>* log) : name(std::move(name)), log(log) {}
    void viewDidAppear(bool) override { log->push_back(name + ".appear"); }
    void viewDidDisappear(bool) override { log->push_back(name + ".disappear"); }
    std::string name;
    std::vector<std::string>* log;
};

// The application's base screen stands in here as a plain screen with a marker.
class BaseScreen : public ViewController {
public:
    // Set only by this class's viewDidLoad, so a true value shows the paging screen ran its base's
    // load.
    bool baseLoaded = false;
    void viewDidLoad() override { baseLoaded = true; }
};

class Categories : public ui::PagingViewController<BaseScreen>, public ui::PagingDataSource {
public:
    // The titles in page order. A test can replace them and call reloadData to change the page
    // count.
    std::vector<std::string> names{"推荐", "体育", "所有频道"};
    // Pages by index. Returning the same object on every request is what lets a reload keep a page
    // without lifecycle calls.
    std::map<int, std::shared_ptr<Page>> made;
    std::vector<std::string>* log = nullptr;
    // Counts every pageAtIndex call, including those answered from the cache.
    int asked = 0;

    int numberOfPages(PagingController&) override { return static_cast<int>(names.size()); }
    std::string titleAtIndex(PagingController&, int i) override { return names[static_cast<size_t>(i)]; }
    std::shared_ptr<ViewController> pageAtIndex(PagingController&, int i) override {
        ++asked;
        // operator[] inserts an empty pointer for a new index, so the first request for i builds
        // the page and later requests return that same object.
        auto& slot = made[i];
        if (!slot)
            slot = std::make_shared<Page>(names[static_cast<size_t>(i)], log);
        return slot;
    }
};

class PagingTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        screen = std::make_shared<Categories>();
        screen->log = &log;
        // The screen is handed to its own paging controller as a weak_ptr to itself.
        screen->paging().setDataSource(std::weak_ptr<ui::PagingDataSource>(screen));
        screen->paging().menuViewStyle = ui::MenuViewStyle::Flood;
        screen->paging().showOnNavigationBar = true;
        nav = ui::NavigationController::create(screen);
    }
    std::shared_ptr<Categories> screen;
    std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(PagingTest, PagesAreMadeWhenFirstShownAndTheMenuSitsInTheBar) {
    // The index is chosen before any view has loaded. The test then checks it is applied at load
    // time and that only page 2 is built and appears.
    screen->setSelectedIndex(2); // before anything loaded
    window->setRootViewController(nav);
    EXPECT_TRUE(screen->baseLoaded);
    EXPECT_EQ(screen->paging().selectedIndex(), 2);
    EXPECT_EQ(screen->asked, 1); // only the shown page
    EXPECT_EQ(take(), (std::vector<std::string>{"所有频道.appear"}));
    auto menu = screen->paging().menuView();
    EXPECT_EQ(screen->navigationItem().titleView(), menu);
    EXPECT_EQ(menu->titles(), screen->names);
    EXPECT_EQ(menu->selectedIndex(), 2);
    EXPECT_FALSE(menu->highlight()->isHidden()); // the pill behind the selected title
    // Assumes pages 375 points wide, so the third page (index 2) starts at x = 2 * 375 = 750.
    EXPECT_EQ(screen->paging().contentView()->contentOffset().x, 2 * 375);
}

TEST_F(PagingTest, ATitleTapOrASwipeChangesThePageWithItsLifecycle) {
    window->setRootViewController(nav);
    window->layoutIfNeeded();
    take();
    ui::TouchSimulator finger(window);
    finger.tap(screen->paging().menuView()->itemAt(1));
    EXPECT_EQ(screen->paging().selectedIndex(), 1);
    EXPECT_EQ(take(), (std::vector<std::string>{"推荐.disappear", "体育.appear"}));
    EXPECT_EQ(screen->paging().currentViewController(), screen->made[1]);

    // The finger moves 240 points to the left. The advance lets the settling animation finish
    // before the selection is checked.
    finger.pan({300, 400}, {60, 400}); // a swipe to the left settles on the next page
    loop.advance(1);
    EXPECT_EQ(screen->paging().selectedIndex(), 2);
    EXPECT_EQ(take(), (std::vector<std::string>{"体育.disappear", "所有频道.appear"}));
    EXPECT_EQ(screen->paging().menuView()->selectedIndex(), 2);
}

TEST_F(PagingTest, AReloadKeepsAPageThatComesBackAndFollowsANewCount) {
    window->setRootViewController(nav);
    screen->setSelectedIndex(1);
    take();
    // Same titles again: the cache hands back the shown page for index 1, so no lifecycle calls
    // follow.
    screen->reloadData();
    EXPECT_TRUE(take().empty()); // the same page object: nothing disappears
    // With one title, index 1 no longer exists and the selection falls back to 0.
    screen->names = {"推荐"};
    screen->reloadData();
    EXPECT_EQ(screen->paging().selectedIndex(), 0);
    EXPECT_EQ(take(), (std::vector<std::string>{"体育.disappear", "推荐.appear"}));
    EXPECT_EQ(screen->paging().menuView()->titles().size(), 1u);

    // The shown page follows the paging screen when it is covered.
    nav->pushViewController(std::make_shared<ViewController>(), false);
    EXPECT_EQ(take(), (std::vector<std::string>{"推荐.disappear"}));
}

class PositionLog : public ui::PagingDelegate {
public:
    void didScrollToPosition(PagingController&, double position) override { positions.push_back(position); }
    std::vector<double> positions;
};

TEST_F(PagingTest, ADragShowsTheNextPageAndTheHighlightFollowsIt) {
    auto positions = std::make_shared<PositionLog>();
    screen->paging().setDelegate(positions);
    window->setRootViewController(nav);
    window->layoutIfNeeded();
    take();
    auto& paging = screen->paging();
    auto pages = paging.contentView();
    auto menu = paging.menuView();
    // Reads the highlight frame for title 0 and then title 1 without animation, then restores 0.
    // These two frames are the ends that the pill is interpolated between.
    const ui::Rect first = menu->highlight()->frame();
    menu->selectIndex(1, false);
    const ui::Rect second = menu->highlight()->frame();
    menu->selectIndex(0, false);
    ASSERT_NE(first, second);
    const double w = pages->width();

    // A quarter of the way to the second page: it is there beside the first, and the pill is a quarter along.
    pages->beginDragging();
    pages->dragBy({-w / 4, 0});
    ASSERT_TRUE(screen->made[1]);
    auto next = screen->made[1]->view();
    EXPECT_EQ(next->superview(), pages);
    // The neighbour sits exactly one page width to the right of the first page, at x = w.
    EXPECT_EQ(next->frame(), (ui::Rect{w, 0, w, pages->height()}));
    EXPECT_TRUE(take().empty()) << "a page in view beside the shown one does not appear yet";
    EXPECT_EQ(paging.selectedIndex(), 0);
    ui::Rect pill = menu->highlight()->frame();
    EXPECT_NEAR(pill.x(), first.x() + (second.x() - first.x()) / 4, 1e-6);
    EXPECT_NEAR(pill.width(), first.width() + (second.width() - first.width()) / 4, 1e-6);
    ASSERT_FALSE(positions->positions.empty());
    EXPECT_NEAR(positions->positions.back(), 0.25, 1e-9);

    // Past half way and let go: the second page is shown, the first stays beside it for a swipe back.
    pages->dragBy({-w / 2, 0});
    pages->endDragging({});
    loop.advance(1);
    EXPECT_EQ(paging.selectedIndex(), 1);
    EXPECT_EQ(take(), (std::vector<std::string>{"推荐.disappear", "体育.appear"}));
    EXPECT_EQ(menu->highlight()->frame(), second);
    EXPECT_EQ(screen->made[0]->view()->superview(), pages);
    // Its view stays in the scroll view for a swipe back, but it is no longer a child view
    // controller.
    EXPECT_EQ(screen->made[0]->parentViewController(), nullptr);
    EXPECT_NEAR(positions->positions.back(), 1.0, 1e-9);

    // A tap on a title two pages away leaves only that page and its neighbour in the scroll view.
    pages->beginDragging();
    pages->endDragging({});
    loop.advance(1);
    ui::TouchSimulator finger(window);
    // From page 1, jumping to page 2 keeps pages 1 and 2 in the scroll view and removes page 0's
    // view.
    finger.tap(menu->itemAt(2));
    EXPECT_EQ(paging.selectedIndex(), 2);
    EXPECT_EQ(screen->made[0]->view()->superview(), nullptr);
    EXPECT_EQ(screen->made[1]->view()->superview(), pages);
    EXPECT_EQ(screen->made[2]->view()->superview(), pages);
}

} // namespace
