/*
 * Shows one programme's reservation and changes it. create loads the view, and viewDidLoad starts
 * getReserveData. showReserveData then fills the labels, the rolling count and the button, whose
 * selected state mirrors the local table. didReserve posts the change to the server; on
 * acceptance, reserveLocalData writes or deletes the row off the main thread and then returns to
 * the main queue, where the button, the reminders, a ReservationChanges notice and the opener's
 * didBlock follow. The flags loaded_, reserving_, reloadOnAppear_ and reportPending_ together
 * decide when the page reloads, when it follows changes made elsewhere and when it tells its
 * opener.
 */
#include "mine/ReserveDetailViewController.h"

#include "core/db/DBHelper.h"
#include "core/db/ReservationChanges.h"
#include "core/model/ModelMapper.h"
#include "core/net/OrvRequestService.h"
#include "core/net/OrvServerSettings.h"
#include "core/ui/BaseLabel.h"
#include "core/ui/PelDataStatusView.h"
#include "core/util/AppState.h"
#include "core/util/Utils.h"
#include "platform/net/HttpTask.h"
#include "platform/rt/Log.h"
#include "platform/rt/MainLoop.h"
#include "platform/rt/WeakCallback.h"
#include "platform/ui/Button.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RollingDigitsLabel.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StatusBar.h"

#include <algorithm>

namespace {

constexpr const char* kNetworkFailed = "网络连接失败";
constexpr const char* kReserveFailed = "预约失败";
constexpr const char* kCancelFailed = "取消失败";
constexpr const char* kShareCaption = "分享给小伙伴";
constexpr const char* kDefaultShareTitle = "OmbraTV";
// Indexed by the share button's tag, 0 to 3, which onClickShareBtn also passes on as the share
// target.
constexpr const char* kShareImages[4] = {"share_wechatTime", "share_wechat", "share_sina", "share_qq"};

double unit() {
    return ui::Screen::bounds().width() / 320.0;
}

// The gaps of the lower panel are shorter on the 640 x 960-pixel screen.
double gapCut() {
    // Points times scale gives pixels: a 320 × 480 screen at scale 2 is 640 × 960, so the cut is
    // 15 and a gap of 35 units becomes 20.
    auto size = ui::Screen::bounds().size;
    double scale = ui::Screen::scale();
    return size.width * scale == 640 && size.height * scale == 960 ? 15 : 0;
}

std::string textMember(const rt::Json& object, const char* key) {
    // Stays empty when the object is not an object or lacks the key.
    std::string text;
    if (object.is_object())
        if (auto it = object.find(key); it != object.end())
            ModelMapper::convert(*it, text);
    return text;
}

// The two sides of a match as the reservations list reads them back.
std::string matchSidesText(const std::vector<SportsModel>& sides) {
    // With no sides the result is an empty object, with one side only the a_ keys are set, and any
    // side past the second is left out.
    rt::Json object = rt::Json::object();
    if (!sides.empty()) {
        object["a_logo"] = sides[0].team_logo;
        object["a_name"] = sides[0].team_name;
    }
    if (sides.size() >= 2) {
        object["b_logo"] = sides[1].team_logo;
        object["b_name"] = sides[1].team_name;
    }
    // Indented by two spaces; the replace handler keeps the dump from failing on text that is not
    // valid UTF-8.
    return object.dump(2, ' ', false, rt::Json::error_handler_t::replace);
}

// Writes or deletes the local row of an accepted change, then hands the result to the main queue: the page
// (when it is still there) updates its button, the reminders are rebuilt from the table in any case, and the
// state the programme ends in is settled.
void reserveLocalData(std::weak_ptr<ReserveDetailViewController> weak, ReserveModel model, int64_t channelId,
                      int64_t pgId, int64_t preType, bool wasReserved,
                      std::function<void(std::shared_ptr<ReserveDetailViewController>, bool)> onPage,
                      std::function<void(bool reserved)> settled) {
    // Everything the write needs is captured by value, with only a weak reference to the page, so
    // the write runs and reports back even after the page has gone.
    rt::postToGlobal([weak, model = std::move(model), channelId, pgId, preType, wasReserved, onPage = std::move(onPage),
                      settled = std::move(settled)] {
        auto& db = DBHelper::sharedDBManage();
        // The row is keyed by the channel and start-time texts, so a cancel deletes exactly the
        // pair that the insert wrote.
        std::string channelText = DBHelper::textOfChannelId(channelId);
        std::string startText = DBHelper::textOfStartTime(model.pg_playtime);
        bool ok = false;
        if (wasReserved) {
            ok = db.bookDeleteWithId(channelText, startText);
        } else {
            // A programme reserved meanwhile from elsewhere keeps its one row: the store writes nothing then.
            std::string picture = model.pg_addtype == 1 ? model.pg_picurl : matchSidesText(model.pg_extend);
            // An addtype of 0 is stored as "1", and any other value is stored as it stands, e.g. 2
            // gives "2".
            std::string type = std::to_string(model.pg_addtype == 0 ? 1 : model.pg_addtype);
            ok = db.bookInsert(channelText, picture, model.channel_name.value_or(""), DBHelper::textOfChannelId(pgId),
                               startText, model.pg_name.value_or(""), model.pg_subtitle.value_or(""), type,
                               std::to_string(preType), Utils::dayKeyFromDate(model.pg_playtime));
        }
        // Back on the main queue, where the page, the reminders and the notices are touched.
        rt::postToMain([weak, ok, channelId, start = model.pg_playtime, wasReserved, onPage, settled] {
            auto page = weak.lock();
            // onPage runs only while the page lives; it clears the progress notice and, on
            // success, flips the button.
            if (page)
                onPage(page, ok);
            if (!ok) {
                OMBRA_LOG("local reservation write failed");
                // Without a page, the failure goes to a global notice; a living page shows its own
                // through onPage.
                if (!page)
                    Utils::showTextHudString(wasReserved ? kCancelFailed : kReserveFailed);
            } else {
                // Only a successful write rebuilds the reminders and tells other screens; the
                // notice carries the new state, the opposite of wasReserved.
                AppState::shared().rebuildReminders();
                ReservationChanges::post({channelId, start, !wasReserved});
            }
            // Told after the write, so an opener that reads the table again finds it changed.
            settled(ok ? !wasReserved : wasReserved);
        });
    });
}

} // namespace

std::shared_ptr<ReserveDetailViewController> ReserveDetailViewController::create(int64_t channelId, int64_t pgId,
                                                                                 int64_t preType) {
    // Touching view() runs viewDidLoad, so the first load starts before the page is pushed. The
    // page is already held by a shared_ptr here, which shared_from_this in viewDidLoad needs.
    auto page = std::make_shared<ReserveDetailViewController>(channelId, pgId, preType);
    page->view();
    return page;
}

ReserveDetailViewController::ReserveDetailViewController(int64_t channelId, int64_t pgId, int64_t preType)
    : channel_id_(channelId), pg_id_(pgId), preType_(preType) {}

ReserveDetailViewController::~ReserveDetailViewController() {
    // Stops the change notices to this page and cancels a load still running. A reserve request is
    // not kept in request_, so it carries on.
    ReservationChanges::stopObserving(this);
    if (request_)
        request_->cancel();
}

void ReserveDetailViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    auto root = view();
    root->setBackgroundColor(ui::Color::fromHex("#1b1b1b"));

    // The view starts hidden. A failed load later sets its state to 1, and a reply without a
    // programme sets it to 2.
    dataStatusView_ = PelDataStatusView::createOver(root);
    dataStatusView_->setHidden(true);

    getReserveData();
    auto self = std::static_pointer_cast<ReserveDetailViewController>(shared_from_this());
    dataStatusView_->setRetryBlcok(rt::weakCallback(self, [](auto page) {
        // The view returns to state 0 before the fresh load starts.
        page->dataStatusView_->setState(0);
        page->getReserveData();
    }));
    // Change notices for any reservation reach reservationChanged from now on, until the
    // destructor stops them.
    ReservationChanges::observe<ReserveDetailViewController>(
        self, [](ReserveDetailViewController& page, const ReservationChanges::Change& change) {
            page.reservationChanged(change);
        });

    // Above the status view, so the back button works over an error.
    buildControls();
}

void ReserveDetailViewController::buildControls() {
    // u scales every size by the screen width, while r shortens only the vertical gaps in the
    // lower panel.
    const double u = unit();
    const double r = gapCut();
    auto root = view();
    auto self = std::static_pointer_cast<ReserveDetailViewController>(shared_from_this());

    backButton_ = ui::Button::create(ui::ButtonType::Custom);
    backButton_->setImage(ui::Image::named("return_icon"), ui::StateNormal);
    backButton_->addTarget(
        self, rt::weakCallback(self, [](auto page, ui::Control& sender) { page->backViewController(sender); }),
        ui::TouchUpInside);
    root->addSubview(backButton_);
    backButton_->makeConstraints([&](ui::ConstraintMaker& make) {
        // The offset is fixed at 20 rather than scaled, because the navigation bar is hidden while
        // this page shows.
        make.top().equalTo(root).offset(20);
        make.left().equalTo(root);
        make.size().equalTo(ui::Size{45 * u, 35 * u});
    });

    nameLabel_ = BaseLabel::create();
    nameLabel_->setFont(ui::Font::named("Helvetica", 19 * u));
    nameLabel_->setTextColor(ui::Color::white());
    nameLabel_->setNumberOfLines(2);
    nameLabel_->setTextAlignment(ui::TextAlignment::Center);
    root->addSubview(nameLabel_);
    nameLabel_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(root).offset(70 * u);
        make.left().equalTo(root).offset(10);
        make.right().equalTo(root).offset(-10);
        make.height().equalTo(50 * u);
    });

    timeLabel_ = BaseLabel::create();
    timeLabel_->setFont(ui::Font::named("Helvetica", 13.5 * u));
    timeLabel_->setTextColor(ui::Color::fromHex("8fc31f"));
    timeLabel_->setTextAlignment(ui::TextAlignment::Center);
    root->addSubview(timeLabel_);
    timeLabel_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(nameLabel_, ui::LayoutAttribute::Bottom).offset(10 * u);
        make.left().equalTo(root).offset(10);
        make.right().equalTo(root).offset(-10);
        make.height().equalTo(17 * u);
    });

    bottomView_ = std::make_shared<ui::View>();
    bottomView_->setBackgroundColor(ui::Color::fromHex("#2a2a2a"));
    // Hidden until a programme has loaded, so a failed or empty load shows no count, reserve
    // button or share row.
    bottomView_->setHidden(true);
    root->addSubview(bottomView_);
    bottomView_->makeConstraints([&](ui::ConstraintMaker& make) {
        // The panel starts 200 units down and runs to the bottom; on a 320-wide screen that is 200
        // points.
        make.top().equalTo(root).offset(200 * u);
        make.left().right().bottom().equalTo(root);
    });
    const auto& bottom = bottomView_;

    animatedView_ = std::make_shared<ui::RollingDigitsLabel>();
    animatedView_->setFont(ui::Font::named("Helvetica", 35 * u));
    animatedView_->setTextColor(ui::Color::fromHex("#2f90e6"));
    animatedView_->setMinimumDigits(6);
    bottom->addSubview(animatedView_);
    animatedView_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(bottom).offset((35 - r) * u);
        make.centerX().equalTo(bottom);
        make.size().equalTo(ui::Size{235 * u, 46 * u});
    });

    reserveBtn_ = ui::Button::create(ui::ButtonType::Custom);
    reserveBtn_->setCornerRadius(18 * u);
    reserveBtn_->titleLabel()->setFont(ui::Font::named("Helvetica", 17 * u));
    // The normal titles mean reservable and the selected titles mean reserved. setReserved
    // switches the selected state together with the background colour.
    reserveBtn_->setTitle(kReserveTitle, ui::StateNormal);
    reserveBtn_->setTitleColor(ui::Color::white(), ui::StateNormal);
    reserveBtn_->setTitle(kCancelTitle, ui::StateSelected);
    reserveBtn_->setTitleColor(ui::Color::fromHex("#050505"), ui::StateSelected);
    reserveBtn_->setBackgroundColor(ui::Color::fromHex(kReservableColor));
    reserveBtn_->addTarget(self,
                           rt::weakCallback(self, [](auto page, ui::Control& sender) { page->didReserve(sender); }),
                           ui::TouchUpInside);
    bottom->addSubview(reserveBtn_);
    reserveBtn_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(animatedView_, ui::LayoutAttribute::Bottom).offset((36 - r) * u);
        make.centerX().equalTo(bottom);
        make.size().equalTo(ui::Size{235 * u, 36 * u});
    });

    auto caption = std::make_shared<ui::Label>();
    caption->setText(kShareCaption);
    caption->setFont(ui::Font::named("Helvetica", 14 * u));
    caption->setTextColor(ui::Color::fromHex("#969696"));
    caption->setTextAlignment(ui::TextAlignment::Center);
    bottom->addSubview(caption);
    caption->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(reserveBtn_, ui::LayoutAttribute::Bottom).offset((65 - r) * u);
        make.left().right().equalTo(bottom);
        make.height().equalTo(17 * u);
    });

    shareRow_ = std::make_shared<ui::View>();
    bottom->addSubview(shareRow_);
    shareRow_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(caption, ui::LayoutAttribute::Bottom).offset((30 - r) * u);
        make.centerX().equalTo(bottom);
        make.size().equalTo(ui::Size{280 * u, 45 * u});
    });
    std::vector<std::shared_ptr<ui::View>> row;
    // Tags 0 to 3 match kShareImages and serve as the share target read by onClickShareBtn.
    for (int tag = 0; tag < 4; ++tag) {
        auto btn = ui::Button::create(ui::ButtonType::Custom);
        btn->setImage(ui::Image::named(kShareImages[tag]), ui::StateNormal);
        btn->setTag(tag);
        btn->addTarget(self,
                       rt::weakCallback(self, [](auto page, ui::Control& sender) { page->onClickShareBtn(sender); }),
                       ui::TouchUpInside);
        shareRow_->addSubview(btn);
        btn->makeConstraints([&](ui::ConstraintMaker& make) {
            make.centerY().equalTo(shareRow_);
            make.height().equalTo(44 * u);
        });
        shareButtons_[tag] = btn;
        row.push_back(btn);
    }
    ui::ConstraintMaker::distribute(row, ui::LayoutAxis::Horizontal, 21, 0, 0);
}

const std::shared_ptr<ui::Button>& ReserveDetailViewController::shareButton(int tag) const {
    static const std::shared_ptr<ui::Button> none;
    // An out-of-range tag returns a reference to a static empty pointer, since a reference to a
    // temporary could not be returned.
    return tag >= 0 && tag < 4 ? shareButtons_[tag] : none;
}

void ReserveDetailViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    // Kept weakly so that viewDidDisappear still reaches the stack after a pop, when
    // navigationController() may no longer lead to it.
    stack_ = navigationController();
    if (auto nav = stack_.lock())
        nav->setNavigationBarHidden(true, true);
    ui::StatusBar::setStyle(ui::StatusBarStyle::LightContent);
    // A load that viewDidDisappear cut off restarts here, from the start.
    if (reloadOnAppear_) {
        reloadOnAppear_ = false;
        getReserveData();
    } else if (loaded_ && !reserving_) {
        // The programme may have been reserved or cancelled elsewhere while the page was covered.
        setReserved(isReservedLocally());
    }
}

void ReserveDetailViewController::viewDidDisappear(bool animated) {
    BaseViewController::viewDidDisappear(animated);
    // Only a load that is still running is cancelled; a finished load keeps its data and needs no
    // reload.
    if (request_ && !request_->isFinished()) {
        // Covered or left in the middle of the load: nothing stays under the spinner, and the page loads again
        // when it is shown again.
        request_->cancel();
        hideProgressHud();
        reloadOnAppear_ = true;
    }
    // A page that never learnt the state has nothing to tell: the opener keeps what it shows. A change still on
    // its way is told once its local write has finished.
    if (reserving_)
        reportPending_ = true;
    else if (didBlock && loaded_)
        didBlock(reserveBtn_->isSelected());
    // The stack gets its bar back, unless another detail page is what it shows now (one pushed over this page,
    // or the one this page was popped back to). A popped page is no longer on its stack by now.
    auto nav = stack_.lock();
    // With a detail page on top, the bar stays hidden and the status bar stays light, so the
    // settings from that page's viewWillAppear stand.
    if (nav && std::dynamic_pointer_cast<ReserveDetailViewController>(nav->topViewController()))
        return;
    if (nav)
        nav->setNavigationBarHidden(false, true);
    ui::StatusBar::setStyle(ui::StatusBarStyle::Default);
}

bool ReserveDetailViewController::isReservedLocally() const {
    // Without a loaded model there is no start time, so the programme reads as not reserved.
    // Otherwise a row for this channel and start time means reserved.
    return reservedata_ && DBHelper::sharedDBManage().bookExist(DBHelper::textOfChannelId(channel_id_),
                                                                DBHelper::textOfStartTime(reservedata_->pg_playtime));
}

void ReserveDetailViewController::reservationChanged(const ReservationChanges::Change& change) {
    // A page without the state, or with its own change on the way, learns the state from its own path.
    if (!loaded_ || reserving_ || !change.concerns(channel_id_, reservedata_->pg_playtime))
        return;
    // The table decides, not the notice's flag, so several notices in a row end in whatever the
    // table holds.
    const bool reserved = isReservedLocally();
    // When nothing visible changes, the opener is not told again.
    if (reserved == reserveBtn_->isSelected())
        return;
    setReserved(reserved);
    if (didBlock)
        didBlock(reserved);
}

void ReserveDetailViewController::changeSettled(bool reserved) {
    // Cleared first so the button takes taps again, whatever follows.
    reserving_ = false;
    // Only a page that disappeared in the middle of a change tells the opener here; a page still
    // open tells it when it disappears.
    if (!reportPending_)
        return;
    reportPending_ = false;
    if (didBlock)
        didBlock(reserved);
}

void ReserveDetailViewController::showProgressKeepingTheWayBack() {
    showProgressHud();
    // The bar is hidden, so the page's own back button is the way out while the notice is up.
    if (backButton_)
        view()->bringSubviewToFront(backButton_.get());
}

void ReserveDetailViewController::getReserveData() {
    // Shown before the request; showReserveData or the failure callback hides it.
    showProgressKeepingTheWayBack();
    rt::Json params = {{"channel_id", channel_id_}, {"mix_id", pg_id_}, {"pre_type", preType_}};
    auto self = std::static_pointer_cast<ReserveDetailViewController>(shared_from_this());
    // At most one load runs at a time. The failure callback of a cancelled load returns without
    // touching the notice or the status view.
    if (request_)
        request_->cancel();
    request_ = OrvRequestService::requestWithCommand(
        "get_programe_predate", params,
        rt::weakCallback(self, [](auto page, const rt::Json& reply) { page->showReserveData(reply); }),
        rt::weakCallback(self, [](auto page, const OrvRequestError& error) {
            if (error.cancelled())
                return;
            page->hideProgressHud();
            // State 1 marks a failed request; showReserveData uses 2 for a reply that has no
            // programme.
            page->dataStatusView_->setState(1);
        }));
}

void ReserveDetailViewController::showReserveData(const rt::Json& reply) {
    hideProgressHud();
    const rt::Json* data = nullptr;
    // A programme is taken only when data is an object carrying pg_playtime; a reply of
    // {"data":{}}, for example, goes to state 2.
    if (reply.is_object())
        if (auto it = reply.find("data"); it != reply.end() && it->is_object() && it->contains("pg_playtime"))
            data = &*it;
    // A null model from the mapper is treated the same as missing data.
    auto model = data ? ModelMapper::makeShared<ReserveModel>(*data) : nullptr;
    if (!model) {
        OMBRA_LOG("no programme: {}", textMember(reply, "msg"));
        dataStatusView_->setState(2);
        return;
    }
    reservedata_ = model;
    // Falls back to the subtitle when the name is absent, and to empty text when both are absent.
    nameLabel_->setText(model->pg_name ? *model->pg_name : model->pg_subtitle.value_or(""));
    timeLabel_->setText(Utils::stringTimeFromDate("MM月dd日 EE HH:mm", model->pg_playtime));
    // The button is set from the table before loaded_ turns true, so viewWillAppear and
    // reservationChanged follow the table only once the model and labels exist.
    setReserved(isReservedLocally());
    loaded_ = true;
    bottomView_->setHidden(false);
    // A negative count from the server shows as 0.
    animatedView_->setValue(std::max<int64_t>(0, model->count));
    animatedView_->startAnimation();
}

void ReserveDetailViewController::setReserved(bool reserved) {
    reserveBtn_->setBackgroundColor(ui::Color::fromHex(reserved ? kReservedColor : kReservableColor));
    reserveBtn_->setSelected(reserved);
}

void ReserveDetailViewController::didReserve(ui::Control&) {
    // One change at a time, also across screens: a second tap before the local write has finished would make a
    // second row.
    if (reserving_ || !reservedata_ || !ReservationChanges::begin(channel_id_, reservedata_->pg_playtime))
        return;
    // Set only after begin succeeds. Every path below ends through settled, which calls
    // ReservationChanges::end and, on a living page, clears this flag.
    reserving_ = true;
    // The selected state is the one being left: pre_status "1" asks for a cancel and "0" for a
    // reserve.
    bool wasReserved = reserveBtn_->isSelected();
    rt::Json params = {{"channel_id", channel_id_},
                       {"mix_id", pg_id_},
                       {"pre_type", std::to_string(preType_)},
                       {"pre_status", wasReserved ? "1" : "0"},
                       {"mem_id", "0"}};
    showProgressKeepingTheWayBack();
    std::weak_ptr<ReserveDetailViewController> weak =
        std::static_pointer_cast<ReserveDetailViewController>(shared_from_this());
    // Copied out so the callbacks can still write the row after the page has gone.
    ReserveModel model = *reservedata_;
    int64_t channelId = channel_id_, pgId = pg_id_, preType = preType_;
    // The change's task is not the page's to cancel: once the server has it, its answer must reach the local
    // table even when the page has gone, and so must the opener hear of the state it ends in.
    auto told = didBlock;
    // Releases the cross-screen lock first. A living page settles itself; otherwise the opener's
    // block, copied at tap time, is told directly.
    auto settled = [weak, told, channelId, start = model.pg_playtime](bool reserved) {
        ReservationChanges::end(channelId, start);
        if (auto page = weak.lock())
            page->changeSettled(reserved);
        else if (told)
            told(reserved);
    };
    OrvRequestService::requestWithCommand(
        "post_user_predate", params,
        [weak, model, channelId, pgId, preType, wasReserved, settled](const rt::Json& reply) {
            auto page = weak.lock();
            // A nonzero code means the server refused the change: nothing is written and the state
            // stays as it was.
            if (ModelMapper::replyCode(reply) != 0) {
                if (page)
                    page->reserveRefused(reply);
                settled(wasReserved);
                return;
            }
            if (page) {
                // The count moves by one at once, before the local write, e.g. 41 becomes 42 on a
                // reserve; a cancel never takes it below 0.
                int64_t count = page->animatedView_->value() + (wasReserved ? -1 : 1);
                page->animatedView_->setValue(std::max<int64_t>(0, count));
                page->animatedView_->startAnimation();
            }
            reserveLocalData(
                weak, model, channelId, pgId, preType, wasReserved,
                [wasReserved](auto page, bool ok) {
                    page->hideProgressHud();
                    if (!ok) {
                        page->showTextHudString(wasReserved ? kCancelFailed : kReserveFailed);
                        return;
                    }
                    // The button flips only after the local write succeeds, so it never shows a
                    // state that the table lacks.
                    page->setReserved(!wasReserved);
                },
                settled);
        },
        [weak, wasReserved, settled](const OrvRequestError& error) {
            // A failed or cancelled request settles in the old state; a cancellation shows no
            // notice.
            if (auto page = weak.lock()) {
                page->hideProgressHud();
                if (!error.cancelled())
                    page->showTextHudString(kNetworkFailed);
            }
            settled(wasReserved);
        });
}

void ReserveDetailViewController::reserveRefused(const rt::Json& reply) {
    hideProgressHud();
    // Only an object with a readable code is an answer to a change; anything else counts as a failed connection.
    if (!ModelMapper::replyCode(reply)) {
        showTextHudString(kNetworkFailed);
        return;
    }
    // Shows the server's msg, which is empty text when the reply has none.
    showTextHudString(textMember(reply, "msg"));
}

void ReserveDetailViewController::onClickShareBtn(ui::Control& sender) {
    const ReserveModel* model = reservedata_.get();
    // The server's share values win; otherwise the default title and the current server's download
    // link are used.
    std::string title = model && model->share_title ? *model->share_title : kDefaultShareTitle;
    std::string link = model && model->share_url ? *model->share_url : OrvServerSettings::current().shareDownloadUrl();
    // A negative tag is clamped to 0 before the unsigned cast.
    Utils::jumpSharePlatform(unsigned(std::max(0, sender.tag())), title, shareText(), link, ui::Image::named("logo"),
                             nullptr);
}

std::string ReserveDetailViewController::shareText() const {
    const ReserveModel* model = reservedata_.get();
    if (model && model->share_content)
        return *model->share_content;
    // A value that is missing reads as nothing, never as a placeholder.
    std::string channel = model ? model->channel_name.value_or("") : "";
    std::string when = model ? Utils::stringTimeFromDate("EE HH:mm", model->pg_playtime) : "";
    std::string name = model ? model->pg_name.value_or("") : "";
    // With no model, all three parts are empty and the text ends in two blanks.
    return "约吗？反正我和xxx个小伙伴都约了" + channel + " " + when + " " + name;
}

void ReserveDetailViewController::backViewController(ui::Control&) {
    // Pops through the current stack; viewDidDisappear then decides whether the bar comes back.
    if (auto nav = navigationController())
        nav->popViewController(true);
}
