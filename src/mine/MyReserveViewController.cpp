/*
 * Shows the reservations stored on the phone as a table, with one Section per day, row cells
 * chosen by reservation type, and a timeline drawn by a background line plus a line segment in
 * each header. getReseverData reads the table through readSections on a background queue. It then
 * posts the sections to the main thread, where they replace reserves_, and the table view,
 * timeline and status view update together. The main-thread step uses lineView_ and
 * dataStatusView_, so it needs viewDidLoad to have created them first. Rereads come from the
 * status view's retry, from ReservationChanges notifications, and from a cancellation on the
 * detail page. Each reread wholly replaces reserves_, so the last answer to arrive wins. Each
 * callback holds the page only weakly and does nothing once the page is gone.
 */
#include "mine/MyReserveViewController.h"

#include "core/db/DBHelper.h"
#include "core/db/ReservationChanges.h"
#include "core/ui/BaseLabel.h"
#include "core/ui/PelDataStatusView.h"
#include "core/util/Utils.h"
#include "mine/ReserveBillCell.h"
#include "mine/ReserveDetailViewController.h"
#include "mine/ReserveEPGCell.h"
#include "mine/ReserveSportsCell.h"
#include "platform/rt/MainLoop.h"
#include "platform/rt/WeakCallback.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"

namespace {
// 58 points on a 320-point screen.
constexpr double kRowHeightDivisor = 5.5172;

// Screen width over 320, used to scale the header fonts. On a 375-point screen it is 1.171875, so
// the 11.5-point text becomes about 13.5.
double unit() {
    return ui::Screen::bounds().width() / 320;
}
} // namespace

// Text that fails to parse or is not a JSON object gives no sides. Each side is added only if its
// logo key is present, and its name is optional, so the result has zero, one or two entries, with
// side a always before side b. For example, an object with only b_logo and b_name gives one side.
std::vector<SportsModel> MyReserveViewController::sidesOfStoredMatch(const std::string& stored) {
    std::vector<SportsModel> sides;
    auto parsed = rt::parseJson(stored);
    if (!parsed || !parsed->is_object())
        return sides;
    const rt::Json& match = *parsed;
    auto side = [&](const char* logoKey, const char* nameKey) {
        if (!match.contains(logoKey))
            return;
        SportsModel team;
        ModelMapper::convert(match[logoKey], team.team_logo);
        if (match.contains(nameKey))
            ModelMapper::convert(match[nameKey], team.team_name);
        sides.push_back(std::move(team));
    };
    side("a_logo", "a_name");
    side("b_logo", "b_name");
    return sides;
}

// "Today" is decided by comparing day keys, not by a 24-hour distance. A start just after midnight
// today counts as today; one late last night does not.
std::string MyReserveViewController::sectionTitle(double start) {
    const std::string today = Utils::dayKeyFromDate(Utils::currentTime());
    if (Utils::dayKeyFromDate(start) == today)
        return Utils::stringTimeFromDate("今天 MM.dd", start);
    return Utils::stringTimeFromDate("EE MM.dd", start);
}

// Sections follow the order of the day list from the database, and rows follow the order
// checkDateBooks returns. A row that does not map to a BillModel is skipped. The title comes from
// the first row that maps. A day in which no row maps is dropped, so no section is ever empty and
// every kept section has a title.
std::vector<MyReserveViewController::Section> MyReserveViewController::readSections() {
    std::vector<Section> sections;
    auto& db = DBHelper::sharedDBManage();
    for (const std::string& day : db.chaeckBookDateGroupData()) {
        Section section;
        for (const rt::Json& row : db.checkDateBooks(day)) {
            auto bill = ModelMapper::make<BillModel>(row);
            if (!bill)
                continue;
            if (section.bills.empty())
                section.title = sectionTitle(bill->pg_playtime);
            // For a sports reservation (pg_addtype 2), pg_picurl holds the match as JSON. It is
            // turned into the sides in pg_extend, and pg_picurl is left empty for those rows.
            if (bill->pg_addtype == 2) {
                bill->pg_extend = sidesOfStoredMatch(bill->pg_picurl);
                bill->pg_picurl.clear();
            }
            section.bills.push_back(std::move(*bill));
        }
        if (!section.bills.empty())
            sections.push_back(std::move(section));
    }
    return sections;
}

// Created lazily, once, at the view's bounds. The data source and delegate are handed over as
// weak_ptrs, so the table does not own this controller.
const std::shared_ptr<ui::TableView>& MyReserveViewController::tableView() {
    if (!tableView_) {
        ui::Rect frame = view()->bounds();
        tableView_ = std::make_shared<ui::TableView>(frame, ui::TableViewStyle::Plain);
        auto self = std::static_pointer_cast<MyReserveViewController>(sharedController());
        tableView_->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
        tableView_->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self));
        tableView_->setSectionHeaderHeight(kHeaderHeight);
        tableView_->setSectionFooterHeight(0);
        tableView_->setShowsVerticalScrollIndicator(false);
        tableView_->setBackgroundColor(ui::Color::clear());
        tableView_->setTableFooterView(std::make_shared<ui::View>());
        // The left inset of 27 lines up with the header label's x and with the cells' left margin,
        // which places it right of the timeline at x = 14.
        tableView_->setSeparatorInset({0, 27, 0, 15});
    }
    return tableView_;
}

void MyReserveViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setNavigationTitle(kTitle);
    auto root = view();
    root->setBackgroundColor(ui::Color::white());

    // Behind the table, so the timeline runs on below the last row.
    lineView_ = std::make_shared<ui::ImageView>(ui::Image::named("reserve_line"));
    // The line is 2 wide at x = 14, the same place as the line in each header, so the two join
    // into one timeline. It stays hidden until a read returns rows.
    lineView_->setFrame({14, 0, 2, root->height()});
    lineView_->setAutoresizingMask(ui::FlexibleHeight);
    lineView_->setHidden(true);
    root->addSubview(lineView_);

    auto table = tableView();
    root->addSubview(table);
    // The table is added after the line, so it is drawn above it. Its clear background is what
    // lets the line show through.
    table->makeConstraints([&](ui::ConstraintMaker& make) { make.edges().equalTo(root); });

    dataStatusView_ = PelDataStatusView::createOver(root);

    // The list starts empty until the first background read posts its result.
    reserves_.clear();
    getReseverData();

    auto self = std::static_pointer_cast<MyReserveViewController>(sharedController());
    // A retry puts the status view back to state 0, the value also used when rows exist, and then
    // reads again.
    dataStatusView_->setRetryBlcok(rt::weakCallback(self, [](auto page) {
        page->dataStatusView_->setState(0);
        page->getReseverData();
    }));
    // A reservation made or cancelled anywhere, also by a page whose answer came after it was left, shows here
    // as soon as the table has it.
    ReservationChanges::observe<MyReserveViewController>(
        self, [](MyReserveViewController& page, const ReservationChanges::Change&) { page.getReseverData(); });
}

// Registration went through self, so it is ended here with the same object.
MyReserveViewController::~MyReserveViewController() {
    ReservationChanges::stopObserving(this);
}

void MyReserveViewController::getReseverData() {
    // The progress HUD is hidden only in the main-thread step. If the page is gone by then, the
    // step returns early and never touches the HUD.
    showProgressHud();
    std::weak_ptr<MyReserveViewController> weak = std::static_pointer_cast<MyReserveViewController>(sharedController());
    rt::postToGlobal([weak] {
        auto sections = readSections();
        // The sections are moved into the main-thread closure, so the result crosses threads
        // without a copy.
        rt::postToMain([weak, sections = std::move(sections)]() mutable {
            auto page = weak.lock();
            if (!page)
                return;
            page->reserves_ = std::move(sections);
            page->hideProgressHud();
            // The timeline and the empty state follow the same test: with no sections, the line is
            // hidden and the status view shows state 2.
            page->lineView_->setHidden(page->reserves_.empty());
            page->tableView()->reloadData();
            // Rows that came back, however they came, take the place of an earlier "暂无数据~".
            page->dataStatusView_->setState(page->reserves_.empty() ? 2 : 0);
        });
    });
}

// Both the section and the row are bounds-checked, and any negative index gives nullptr. The
// returned pointer points into reserves_ and stays valid only until the next read replaces it.
const BillModel* MyReserveViewController::billAt(const ui::IndexPath& path) const {
    if (path.section < 0 || size_t(path.section) >= reserves_.size())
        return nullptr;
    const auto& bills = reserves_[size_t(path.section)].bills;
    if (path.row < 0 || size_t(path.row) >= bills.size())
        return nullptr;
    return &bills[size_t(path.row)];
}

int MyReserveViewController::numberOfSectionsInTableView(ui::TableView&) {
    return int(reserves_.size());
}

int MyReserveViewController::numberOfRowsInSection(ui::TableView&, int section) {
    if (section < 0 || size_t(section) >= reserves_.size())
        return 0;
    return int(reserves_[size_t(section)].bills.size());
}

// On a 375-point screen a row is 375 / 5.5172, about 68 points.
double MyReserveViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return ui::Screen::bounds().width() / kRowHeightDivisor;
}

double MyReserveViewController::heightForHeaderInSection(ui::TableView&, int) {
    return kHeaderHeight;
}

double MyReserveViewController::heightForFooterInSection(ui::TableView&, int) {
    return 0;
}

// A header view is built only for a title longer than two characters, because the blue run below
// covers exactly the first two characters. The header height stays kHeaderHeight either way.
std::shared_ptr<ui::View> MyReserveViewController::viewForHeaderInSection(ui::TableView& table, int section) {
    if (section < 0 || size_t(section) >= reserves_.size())
        return nullptr;
    const std::string& title = reserves_[size_t(section)].title;
    if (ui::characterCount(title) <= 2)
        return nullptr;
    const double u = unit();
    auto header = std::make_shared<ui::View>(ui::Rect(0, 0, table.bounds().width(), kHeaderHeight));
    header->setBackgroundColor(ui::Color::white());
    auto line = std::make_shared<ui::ImageView>(ui::Image::named("reserve_line_title"));
    line->setFrame({14, 0, 2, kHeaderHeight});
    header->addSubview(line);

    auto label = BaseLabel::create(ui::Rect(27, 20, 200, 27));
    label->setBackgroundColor(ui::Color::clear());
    label->setFont(ui::Font::named("Helvetica", 11.5 * u));
    label->setTextColor(ui::Color::fromHex("#8e8e8e"));
    // The day's first two characters ("今天", or the weekday) stand out in blue.
    ui::AttributedString text(title);
    // The blue range is given in bytes, ending where the third character begins. For "今天 03.05" in
    // UTF-8 that is byte 6, since each of the first two characters takes three bytes.
    text.addAttributes(ui::TextAttributes(ui::Font::systemFont(13.5 * u), ui::Color::fromHex("#2f90e6")), 0,
                       ui::byteOffsetOfCharacter(title, 2));
    label->setAttributedText(std::move(text));
    header->addSubview(label);
    return header;
}

// pg_addtype 1 gets a bill cell and 2 gets a sports cell. Any other value, or a path outside
// reserves_, gets an EPG cell. A dequeued cell that is missing or fails the cast is replaced by a
// new one.
std::shared_ptr<ui::TableViewCell> MyReserveViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                  const ui::IndexPath& path) {
    const BillModel* bill = billAt(path);
    const int64_t type = bill ? bill->pg_addtype : 0;
    std::shared_ptr<ReserveCellBase> cell;
    if (type == 1) {
        cell = std::dynamic_pointer_cast<ReserveCellBase>(table.dequeueReusableCell(ReserveBillCell::kIdentifier));
        if (!cell)
            cell = std::make_shared<ReserveBillCell>();
    } else if (type == 2) {
        cell = std::dynamic_pointer_cast<ReserveCellBase>(table.dequeueReusableCell(ReserveSportsCell::kIdentifier));
        if (!cell)
            cell = std::make_shared<ReserveSportsCell>();
    } else {
        cell = std::dynamic_pointer_cast<ReserveCellBase>(table.dequeueReusableCell(ReserveEPGCell::kIdentifier));
        if (!cell)
            cell = std::make_shared<ReserveEPGCell>();
    }
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->setSeparatorInset({0, 27, 0, 15});
    cell->setLayoutMargins({0, 27, 0, 15});
    // A path outside reserves_ returns the cell without new bill data.
    if (bill)
        cell->setBillData(*bill);
    return cell;
}

// Opens the detail page for the tapped reservation. The page reads again only when the detail
// reports reserved == false, which is a cancellation; a reservation that stays leaves the list as
// it is. Without a navigation controller, nothing is pushed.
void MyReserveViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
    const BillModel* bill = billAt(path);
    if (!bill)
        return;
    auto detail = ReserveDetailViewController::create(bill->channel_id, bill->pg_id, bill->pre_type);
    std::weak_ptr<MyReserveViewController> weak = std::static_pointer_cast<MyReserveViewController>(sharedController());
    detail->setDidBlock([weak](bool reserved) {
        if (reserved)
            return;
        if (auto page = weak.lock())
            page->getReseverData();
    });
    if (auto nav = navigationController())
        nav->pushViewController(detail, true);
}
