/*
 * Shows one category's programmes, keyed by pc_id_, under a banner carousel, and pages them
 * through a feed. viewDidLoad builds the table, the status overlay, the pull header and the auto
 * footer, then makeFeed wires the feed's callbacks. Those callbacks build each request, cache a
 * worthwhile first page, turn a reply into a Page, merge it through applyPage, and tidy the
 * overlay and refresh controls when a page fails or ends. The banners_ and channels_ vectors are
 * the state that the carousel, table and reservation callbacks all read, and applyPage and
 * gaveBack are the only code here that rebuilds them after load.
 */
#include "browse/LiveDataViewController.h"

#include "browse/PlayBillTableViewCell.h"
#include "browse/SportsTableViewCell.h"
#include "core/db/ReservationChanges.h"
#include "core/model/ModelMapper.h"
#include "core/ui/BaseLabel.h"
#include "core/ui/OrvHeaderRefresh.h"
#include "core/ui/PelDataStatusView.h"
#include "core/ui/ProgrammeOpener.h"
#include "core/ui/WixLoopView.h"
#include "core/util/SafeIndex.h"
#include "core/util/Utils.h"
#include "platform/rt/MainLoop.h"
#include "platform/rt/Timer.h"
#include "platform/rt/WeakCallback.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RefreshAutoFooter.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WebImage.h"

namespace {

double screenWidth() {
    return ui::Screen::bounds().width();
}

// Scale factor against a 320-point-wide screen: on a 375-point screen it is 1.171875, so a 58-unit
// row is about 68 points high.
double unit() {
    return screenWidth() / 320;
}

// Gives null when object is not a JSON object or lacks key, so callers can chain lookups without
// checking types first. The pointer is only valid while object lives.
const rt::Json* member(const rt::Json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

bool isNonEmptyList(const rt::Json* v) {
    return v && v->is_array() && !v->empty();
}

// Worth keeping for the next visit: a first page with programmes or banners.
bool worthCaching(const rt::Json& reply) {
    const rt::Json* data = member(reply, "data");
    if (!data)
        return false;
    // The programmes sit one level down, under data.programe_list.programe_list. A reply with no
    // programmes still counts when its slide list is non-empty.
    const rt::Json* list = member(*data, "programe_list");
    return (list && isNonEmptyList(member(*list, "programe_list"))) || isNonEmptyList(member(*data, "slide"));
}

} // namespace

std::shared_ptr<LiveDataViewController> LiveDataViewController::initWithCategoryId(int64_t pcId) {
    return std::make_shared<LiveDataViewController>(pcId);
}

// Stops the reservation observer registered for this controller and cancels whatever the feed
// still has running.
LiveDataViewController::~LiveDataViewController() {
    ReservationChanges::stopObserving(this);
    if (feed_)
        feed_->cancel();
}

// One cache file per category: pc_id 7 gives "ombra_made_channel_7.do".
std::string LiveDataViewController::cacheFileName(int64_t pcId) {
    return "ombra_made_channel_" + std::to_string(pcId) + ".do";
}

// Needs the controller to be owned by a shared_ptr, as initWithCategoryId makes it;
// shared_from_this throws otherwise.
std::shared_ptr<LiveDataViewController> LiveDataViewController::self() {
    return std::static_pointer_cast<LiveDataViewController>(shared_from_this());
}

// Before viewDidLoad has made the feed, this reports page 1.
int64_t LiveDataViewController::pageIndex() const {
    return feed_ ? feed_->pager().pageIndex() : 1;
}

void LiveDataViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    auto me = self();
    auto page = view();

    tableView_ = std::make_shared<ui::TableView>(page->bounds(), ui::TableViewStyle::Plain);
    tableView_->setBackgroundColor(ui::Color::white());
    tableView_->setShowsVerticalScrollIndicator(false);
    tableView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    tableView_->setTableFooterView(std::make_shared<ui::View>());
    tableView_->setSeparatorInset({});
    // Both are handed over as weak pointers, so the table does not own the controller.
    tableView_->setDataSource(std::weak_ptr<ui::TableViewDataSource>(me));
    tableView_->setDelegate(std::weak_ptr<ui::TableViewDelegate>(me));
    page->addSubview(tableView_);

    dataStatusView_ = PelDataStatusView::createOver(page);
    dataStatusView_->setNoDataTouch(PelDataStatusView::NoDataTouch::PassedToList);

    // A pull resets the overlay and asks for page 1. The footer below asks for the next page
    // instead.
    header_ = ui::RefreshComponent::create<OrvHeaderRefresh>(rt::weakCallback(me, [](auto list) {
        list->dataStatusView_->setState(0);
        list->getChannelList(false);
    }));
    tableView_->setRefreshHeader(header_);
    footer_ = ui::RefreshComponent::create<ui::RefreshAutoFooter>(
        rt::weakCallback(me, [](auto list) { list->getChannelList(true); }));
    // Stays hidden until applyPage finds more pages to come.
    footer_->setHidden(true);
    tableView_->setRefreshFooter(footer_);
    // The feed has to exist before the cache branch below, which hands the cached reply to it.
    makeFeed();

    banners_.clear();
    channels_.clear();
    // A cached object reply is shown at once and then refreshed through the header, so it stays on
    // screen until page 1 replaces it. With no cache, the first page loads under the progress HUD.
    if (auto cached = Utils::getLocalFileCache(cacheFileName(pc_id_)); cached && cached->is_object()) {
        feed_->showCached(std::move(*cached));
        header_->beginRefreshing();
    } else {
        showProgressHud();
        getChannelList(false);
    }
    // The overlay's retry works like a pull, but shows the HUD because no header spins.
    dataStatusView_->setRetryBlcok(rt::weakCallback(me, [](auto list) {
        list->dataStatusView_->setState(0);
        list->showProgressHud();
        list->getChannelList(false);
    }));
    // A programme reserved or cancelled anywhere shows its new state on its row here at once.
    ReservationChanges::observe<LiveDataViewController>(me, [](LiveDataViewController& list,
                                                               const ReservationChanges::Change& change) {
        // stateFor takes the programme's channel, start time and current state. When it returns a
        // state, the model keeps it and the row is repainted.
        for (const auto& programme : list.channels_) {
            if (auto state = change.stateFor(programme->channel_id, programme->pg_playtime, programme->channel_state)) {
                programme->channel_state = *state;
                list.showState(programme, *state);
            }
        }
    });
}

void LiveDataViewController::makeFeed() {
    // Every callback holds the controller weakly, so the feed it owns never keeps it alive.
    std::weak_ptr<LiveDataViewController> weak = self();
    Feed::Client client;
    client.command = "pc_index";
    // If the controller is gone, the request carries pc_id 0.
    client.params = [weak](const ListPager::Request& request) {
        auto list = weak.lock();
        return rt::Json{
            {"pc_id", list ? list->pc_id_ : 0}, {"page", request.page}, {"perPageSize", ListPager::kPageSize}};
    };
    client.accepted = [weak](const rt::Json& reply, const ListPager::Request& request) {
        // Only a reply of the category shown now is current, so the cache file is that category's.
        if (auto list = weak.lock(); list && !request.more && worthCaching(reply))
            Utils::setLocalFileCache(reply, cacheFileName(list->pc_id_));
    };
    client.parse = &LiveDataViewController::parsePage;
    // Each of these is bound through rt::weakCallback on this, not on the weak pointer above.
    client.ended = rt::weakCallback(this, [](auto list) { list->endRefreshing(); });
    client.show = rt::weakCallback(this, [](auto list, Page page, const ListPager::Request& request) {
        list->applyPage(std::move(page), request);
    });
    client.gaveBack = rt::weakCallback(this, [](auto list, const ListPager::Request&, bool refused, bool emptied) {
        list->gaveBack(refused, emptied);
    });
    feed_ = Feed::create(std::move(client));
}

void LiveDataViewController::updateDataWithCategoryId(int64_t pcId) {
    // The same category is ignored. Before the view loads, only pc_id_ changes, and viewDidLoad
    // later loads that category.
    if (pcId == pc_id_)
        return;
    pc_id_ = pcId;
    if (!isViewLoaded())
        return;
    // Cancelling comes before choiceChanged and the new load, so the old category's pending
    // request is not left running beside the new one.
    feed_->cancel();
    // The rows shown are the old category's until the new one's first page comes.
    feed_->choiceChanged();
    getChannelList(false);
}

void LiveDataViewController::getChannelList(bool more) {
    feed_->load(more);
}

// Hides the HUD and stops whichever refresh control is spinning. Each one is checked first, so
// only an active one is ended.
void LiveDataViewController::endRefreshing() {
    hideProgressHud();
    if (footer_->isRefreshing())
        footer_->endRefreshing();
    if (header_->isRefreshing())
        header_->endRefreshing();
}

// Overlay state 1 follows an emptied list or a failure that was not refused, and 2 follows a
// refused one, the same state applyPage shows for an empty page. When rows or banners remain, the
// overlay is left as it is.
void LiveDataViewController::gaveBack(bool refused, bool emptied) {
    if (emptied) {
        // Another category whose first page came to nothing: the old one's rows and banners go, and so does the
        // footer that would extend them.
        channels_.clear();
        banners_.clear();
        // With banners_ empty, loadBannerView removes the table header.
        loadBannerView();
        footer_->setHidden(true);
        tableView_->reloadData();
        dataStatusView_->setState(1);
    } else if (channels_.empty() && banners_.empty()) {
        dataStatusView_->setState(refused ? 2 : 1);
    }
}

// A missing or non-object data gives an empty Page with total 0. Banners are taken only from a
// non-empty slide list.
LiveDataViewController::Page LiveDataViewController::parsePage(const rt::Json& reply) {
    Page page;
    const rt::Json* data = member(reply, "data");
    if (!data || !data->is_object())
        return page;
    if (const rt::Json* slide = member(*data, "slide"); isNonEmptyList(slide))
        page.banners = ModelMapper::makeSharedList<BannerModel>(*slide);
    if (const rt::Json* list = member(*data, "programe_list")) {
        if (const rt::Json* programmes = member(*list, "programe_list"); isNonEmptyList(programmes)) {
            page.programmes = ModelMapper::makeSharedList<BillModel>(*programmes);
            for (auto& p : page.programmes)
                p->channel_state = Utils::computeBillState(p->channel_id, p->pg_playtime, p->pg_endtime);
        }
        // Read even when the inner list is empty, and 0 when total_count is absent.
        page.total = ModelMapper::integerMember(*list, "total_count").value_or(0);
    }
    return page;
}

void LiveDataViewController::applyPage(Page page, const ListPager::Request& request) {
    // A first page replaces both lists. A load-more page appends its programmes and its banners
    // too.
    if (!request.more) {
        banners_.clear();
        channels_.clear();
    }
    banners_.insert(banners_.end(), page.banners.begin(), page.banners.end());
    channels_.insert(channels_.end(), page.programmes.begin(), page.programmes.end());
    loadBannerView();
    // Rows take the place of whatever the overlay said before, also another category's "no data".
    dataStatusView_->setState(channels_.empty() && banners_.empty() ? 2 : 0);
    // The pager decides from the reply's total whether another page remains.
    footer_->setHidden(feed_->pager().isLoadMoreFooterHidden(page.total));
    tableView_->reloadData();
}

// With no banners the header goes. Otherwise the one carousel is reused, or created at 142 units
// high (about 166 points on a 375-point screen).
void LiveDataViewController::loadBannerView() {
    if (banners_.empty()) {
        tableView_->setTableHeaderView(nullptr);
        return;
    }
    if (bannerView_) {
        bannerView_->reloadData();
    } else {
        bannerView_ =
            WixLoopView::create({0, 0, screenWidth(), 142 * unit()}, std::weak_ptr<WixLoopViewDelegate>(self()));
        bannerView_->setBackgroundColor(ui::Color::fromHex("#eeeeee"));
        bannerView_->setDefaultView(std::make_shared<ui::ImageView>(ui::Image::named("placeholderImage")));
    }
    // A carousel already in the header is taken out and put into a fresh holder sized to its
    // bounds, so the table picks up the header again.
    if (tableView_->tableHeaderView()) {
        bannerView_->removeFromSuperview();
        tableView_->setTableHeaderView(nullptr);
    }
    auto holder = std::make_shared<ui::View>(bannerView_->bounds());
    holder->addSubview(bannerView_);
    tableView_->setTableHeaderView(holder);
}

// Carousel.

int64_t LiveDataViewController::countOfImageForWixLoopView(WixLoopView&) {
    return int64_t(banners_.size());
}

std::shared_ptr<ui::View> LiveDataViewController::viewForWixLoopView(WixLoopView& loopView, int64_t index) {
    auto image = std::make_shared<ui::ImageView>(loopView.bounds());
    image->setContentMode(ui::ContentMode::ScaleAspectFill);
    image->setClipsToBounds(true);
    // An index outside banners_ leaves the placeholder image and an empty title.
    const std::shared_ptr<BannerModel>* banner = objectAtIndexSafe(banners_, index);
    ui::WebImage::setImage(image, banner ? (*banner)->slide_picture : std::string(),
                           ui::Image::named("placeholderImage"));

    auto shade = std::make_shared<ui::ImageView>(ui::Image::named("bottom_title_bk"));
    image->addSubview(shade);
    shade->makeConstraints([&](ui::ConstraintMaker& make) {
        make.bottom().left().right().equalTo(image);
        make.height().equalTo(35.0);
    });

    auto title = BaseLabel::create();
    title->setTextColor(ui::Color::white());
    title->setFont(ui::Font::named("Helvetica", 12 * unit()));
    title->setText(banner ? (*banner)->slide_title : std::string());
    image->addSubview(title);
    // Room at the right for the page dots.
    double dots = 15.0 * double(banners_.size()) + 10;
    title->makeConstraints([&](ui::ConstraintMaker& make) {
        make.left().equalTo(image).offset(8);
        make.right().equalTo(image).offset(-dots);
        make.bottom().equalTo(image);
        make.height().equalTo(30.0);
    });
    return image;
}

void LiveDataViewController::selectViewAtIndex(WixLoopView&, int64_t index) {
    // Taps on an index outside banners_ do nothing.
    if (const std::shared_ptr<BannerModel>* banner = objectAtIndexSafe(banners_, index))
        showBannerView(*banner, nullptr);
}

// Rows.

int LiveDataViewController::numberOfRowsInSection(ui::TableView&, int) {
    // One section, one row per programme.
    return int(channels_.size());
}

std::shared_ptr<ui::TableViewCell> LiveDataViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                 const ui::IndexPath& path) {
    const std::shared_ptr<BillModel>* found = objectAtIndexSafe(channels_, path.row);
    // Programmes with pg_addtype 2 get the sports cell. Every other row, including one past the
    // end of channels_, gets a play-bill cell, which is left unfilled when no programme is found.
    if (found && (*found)->pg_addtype == 2) {
        auto cell = std::dynamic_pointer_cast<SportsTableViewCell>(table.dequeueReusableCell(kSportsCell));
        if (!cell) {
            cell = SportsTableViewCell::create(ui::TableViewCellStyle::Default, kSportsCell);
            cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        }
        cell->billView()->setBillData(**found);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<PlayBillTableViewCell>(table.dequeueReusableCell(kPlayBillCell));
    if (!cell) {
        cell = PlayBillTableViewCell::create(ui::TableViewCellStyle::Default, kPlayBillCell);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    }
    if (found)
        cell->billView()->setBillData(**found);
    return cell;
}

double LiveDataViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return 58 * unit();
}

void LiveDataViewController::willDisplayCell(ui::TableView&, ui::TableViewCell& cell, const ui::IndexPath&) {
    // Separator inset and layout margins are zeroed on each cell as well as on the table.
    cell.setSeparatorInset({});
    cell.setLayoutMargins({});
}

void LiveDataViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
    const std::shared_ptr<BillModel>* found = objectAtIndexSafe(channels_, path.row);
    if (!found)
        return;
    const BillModel& programme = **found;
    // showState is passed as the callback for the state that the tap leads to.
    ProgrammeOpener::tapListed(self(), *found,
                               {programme.channel_id, programme.pg_id, programme.pg_playtime, programme.pg_endtime, 2},
                               &LiveDataViewController::showState);
}

void LiveDataViewController::showState(const std::shared_ptr<BillModel>& programme, int64_t state) {
    // Rows are matched by pointer, not by programme id, and only the first match is used. Only a
    // cell the table returns for that row is repainted.
    for (size_t row = 0; row < channels_.size(); ++row) {
        if (channels_[row] != programme)
            continue;
        auto cell = tableView_->cellForRowAtIndexPath({0, int(row)});
        if (auto bill = std::dynamic_pointer_cast<PlayBillTableViewCell>(cell))
            bill->billView()->setReserveStatus(state);
        else if (auto sports = std::dynamic_pointer_cast<SportsTableViewCell>(cell))
            sports->billView()->setReserveStatus(state);
        return;
    }
}
