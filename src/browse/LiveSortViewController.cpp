/*
 * Loads the programme-lists tab's categories with a "programe_category" request, after first
 * showing a cached reply when the cache file holds an object. Every reply, cached or fresh, goes
 * through resolveCategoryData, which parses on the global queue and applies on the main thread
 * under a serial number. The paging controller reads categorys_ for titles and page count.
 * pageAtIndex makes each page once, keeps it in viewControllers_, and points a kept category page
 * at whichever category now holds its index.
 */
#include "browse/LiveSortViewController.h"

#include "browse/LiveAllViewController.h"
#include "browse/LiveDataViewController.h"
#include "core/model/ModelMapper.h"
#include "core/net/OrvRequestService.h"
#include "core/ui/PelDataStatusView.h"
#include "core/util/SafeIndex.h"
#include "core/util/Utils.h"
#include "platform/rt/MainLoop.h"
#include "platform/rt/WeakCallback.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Screen.h"

namespace {

// Yields the reply's "data" only when it is a non-empty array. An empty or missing list gives
// nullptr, so it is neither cached nor parsed into categories.
const rt::Json* replyList(const rt::Json& reply) {
    if (!reply.is_object())
        return nullptr;
    auto it = reply.find("data");
    return it != reply.end() && it->is_array() && !it->empty() ? &*it : nullptr;
}

} // namespace

std::shared_ptr<LiveSortViewController> LiveSortViewController::create() {
    return std::make_shared<LiveSortViewController>();
}

LiveSortViewController::LiveSortViewController() {
    // Title sizes scale with the screen width over 320: on a 375-point screen, 14 * u is about
    // 16.4.
    double u = ui::Screen::bounds().width() / 320;
    auto& p = paging();
    p.menuHeight = 44;
    p.showOnNavigationBar = true;
    p.pageAnimatable = false;
    p.menuViewStyle = ui::MenuViewStyle::Flood;
    p.progressColor = ui::Color::rgb255(241, 241, 241);
    p.titleSizeNormal = 14 * u;
    p.titleSizeSelected = 14 * u;
    p.titleColorSelected = ui::Color::fromHex("#2f90e6");
    p.titleColorNormal = ui::Color::fromHex("#050505");
    p.titleFontName = "Helvetica";
    p.menuBackgroundColor = ui::Color::clear();
}

std::shared_ptr<LiveSortViewController> LiveSortViewController::self() {
    return std::static_pointer_cast<LiveSortViewController>(shared_from_this());
}

void LiveSortViewController::viewDidLoad() {
    auto me = self();
    paging().setDataSource(std::weak_ptr<ui::PagingDataSource>(me));
    paging().setDelegate(std::weak_ptr<ui::PagingDelegate>(me));
    // The title shows until the paging view makes its menu, which takes the title's place.
    setNavigationTitle(kTitle);
    ui::PagingViewController<BaseViewController>::viewDidLoad();
    auto page = view();
    page->setBackgroundColor(ui::Color::white());

    dataStatusView_ = PelDataStatusView::createOver(page);
    // Without categories there are no pages to pull, so "no data" offers the retry too.
    dataStatusView_->setNoDataTouch(PelDataStatusView::NoDataTouch::Retry);
    categorys_.clear();
    viewControllers_.clear();

    // A cached object shows its categories without the progress notice. The request below is sent
    // either way, so the cache is only a first view.
    if (auto cached = Utils::getLocalFileCache(kCacheFile); cached && cached->is_object())
        resolveCategoryData(*cached);
    else
        showProgressHud();
    getProgrameCategory();

    dataStatusView_->setRetryBlcok(rt::weakCallback(me, [](auto tab) { tab->loadAgain(); }));
}

void LiveSortViewController::viewDidAppear(bool animated) {
    ui::PagingViewController<BaseViewController>::viewDidAppear(animated);
    if (dataStatusView_)
        dataStatusView_->retryIfNoData();
}

void LiveSortViewController::loadAgain() {
    dataStatusView_->setState(0);
    showProgressHud();
    getProgrameCategory();
}

void LiveSortViewController::getProgrameCategory() {
    auto me = self();
    OrvRequestService::requestWithCommand(
        "programe_category", {{"pc_id", 0}},
        rt::weakCallback(me, [](auto tab, const rt::Json& reply) { tab->answered(reply); }),
        rt::weakCallback(me, [](auto tab, const OrvRequestError& error) { tab->failed(error); }));
}

void LiveSortViewController::answered(const rt::Json& reply) {
    // A nonzero shown code leaves the categories already shown in place. State 2 appears only when
    // nothing has been shown yet, from the cache or the server.
    if (ModelMapper::shownReplyCode(reply) != 0) {
        hideProgressHud();
        if (categorys_.empty())
            dataStatusView_->setState(2);
        return;
    }
    // Only a non-empty list overwrites the cache file, yet an empty one is still resolved and
    // clears the menu.
    if (replyList(reply))
        Utils::setLocalFileCache(reply, kCacheFile);
    resolveCategoryData(reply);
}

void LiveSortViewController::failed(const OrvRequestError& error) {
    if (error.cancelled())
        return;
    hideProgressHud();
    if (categorys_.empty())
        dataStatusView_->setState(1);
}

std::vector<ProgrameModel> LiveSortViewController::parseCategoryData(const rt::Json& reply) const {
    const rt::Json* list = replyList(reply);
    return list ? ModelMapper::makeList<ProgrameModel>(*list) : std::vector<ProgrameModel>{};
}

void LiveSortViewController::resolveCategoryData(const rt::Json& reply) {
    // The new list is built off the main thread and swapped in right before the reload, so the paging
    // controller never reads a list that is changing. The tab travels with the parse and back, so its last
    // reference is always let go on the main thread.
    const uint64_t serial = ++parseSerial_;
    // Example: the cached parse takes serial 1 and the server's takes serial 2. If serial 2 lands
    // first, appliedSerial_ becomes 2 and the late serial 1 is dropped.
    rt::postToGlobal([me = self(), reply, serial]() mutable {
        auto categories = me->parseCategoryData(reply);
        rt::postToMain([tab = std::move(me), categories = std::move(categories), serial]() mutable {
            // A slow parse of the cached list that ends after the server's was shown is dropped.
            if (serial < tab->appliedSerial_)
                return;
            tab->appliedSerial_ = serial;
            int sel = 0;
            // sel ends on the last category whose id equals selectedId_, or 0 when none does; with
            // ids -1, 5, 7 and selectedId_ 7, sel is 2.
            for (size_t i = 0; i < categories.size(); ++i) {
                if (categories[i].pc_id == tab->selectedId_)
                    sel = int(i);
                // viewControllers_ grows with empty slots to cover every category but never
                // shrinks, so pages made earlier outlive a shorter list.
                if (tab->viewControllers_.size() <= i)
                    tab->viewControllers_.push_back(nullptr);
            }
            tab->categorys_ = std::move(categories);
            tab->hideProgressHud();
            tab->dataStatusView_->setState(0);
            if (tab->categorys_.empty())
                tab->dataStatusView_->setState(2);
            tab->paging().setSelectedIndex(sel);
            tab->reloadData();
        });
    });
}

void LiveSortViewController::setSelectedId(int64_t pcId) {
    // The id is kept even when no current category has it, so the next resolve selects it once the
    // list arrives.
    selectedId_ = pcId;
    for (size_t i = 0; i < categorys_.size(); ++i) {
        if (categorys_[i].pc_id == pcId) {
            paging().setSelectedIndex(int(i));
            return;
        }
    }
}

int LiveSortViewController::numberOfPages(ui::PagingController&) {
    return int(categorys_.size());
}

std::string LiveSortViewController::titleAtIndex(ui::PagingController&, int index) {
    const ProgrameModel* category = objectAtIndexSafe(categorys_, index);
    return category ? category->pc_name : std::string();
}

std::shared_ptr<ui::ViewController> LiveSortViewController::pageAtIndex(ui::PagingController&, int index) {
    const ProgrameModel* category = objectAtIndexSafe(categorys_, index);
    if (!category)
        return nullptr;
    while (viewControllers_.size() <= size_t(index))
        viewControllers_.push_back(nullptr);
    auto& stored = viewControllers_[size_t(index)];
    if (!stored) {
        // A negative id makes the all-channels guide and any other id a category page; either is
        // stored and returned on later calls.
        if (category->pc_id < 0)
            stored = LiveAllViewController::create();
        else
            stored = LiveDataViewController::initWithCategoryId(category->pc_id);
        return stored;
    }
    // A kept category page is pointed at the category now at this index; a kept guide gets no such
    // call.
    if (auto list = std::dynamic_pointer_cast<LiveDataViewController>(stored))
        list->updateDataWithCategoryId(category->pc_id);
    return stored;
}
