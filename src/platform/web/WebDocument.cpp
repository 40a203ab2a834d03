#include "platform/web/WebDocument.h"

#include "platform/rt/Log.h"
#include "platform/web/WebDefaultStyleSheet.h"
#include "platform/web/WebMarkupPrepass.h"
#include "platform/web/engine/WebDocumentContainer.h"
#include "platform/web/engine/WebElement.h"
#include "platform/web/engine/WebJoinedWord.h"

#include <cairo.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>
#include <tuple>
#include <unordered_set>

namespace web {

using namespace ui;

namespace {

std::once_flag stylesLoaded;
// Never freed: a worker may still be laying out a page while the program exits.
litehtml::context& pageContext() {
    static auto* context = new litehtml::context;
    std::call_once(stylesLoaded, [] { context->load_master_stylesheet(kDefaultStyleSheet); });
    return *context;
}

bool isBlock(litehtml::style_display d) {
    return d != litehtml::display_inline && d != litehtml::display_inline_block && d != litehtml::display_inline_text &&
           d != litehtml::display_inline_table && d != litehtml::display_table_cell;
}

// The page's readable text, without recursion: a hostile page may nest as deep as the parser lets it.
std::string readableText(const litehtml::element::ptr& root) {
    std::string out;
    bool pendingSpace = false, pendingBreak = false;
    auto emit = [&](const std::string& chunk) {
        const auto n = static_cast<int32_t>(chunk.size());
        for (int32_t i = 0; i < n;) {
            const int32_t start = i;
            UChar32 c;
            U8_NEXT(chunk.data(), i, n, c);
            if (c == 0xA0 || (c >= 0 && c < 0x80 && std::isspace(c))) {
                pendingSpace = true;
                continue;
            }
            if (!out.empty()) {
                if (pendingBreak)
                    out.push_back('\n');
                else if (pendingSpace)
                    out.push_back(' ');
            }
            pendingBreak = pendingSpace = false;
            out.append(chunk, static_cast<size_t>(start), static_cast<size_t>(i - start)); // as it came, if ill-formed
        }
    };
    struct Step {
        litehtml::element::ptr element;
        size_t next = 0;
    };
    std::vector<Step> stack;
    stack.push_back({root});
    while (!stack.empty()) {
        Step& top = stack.back();
        const auto& el = top.element;
        if (top.next == 0) {
            if (el->get_display() == litehtml::display_none) {
                stack.pop_back();
                continue;
            }
            if (isBlock(el->get_display()))
                pendingBreak = true;
            else if (el->get_display() == litehtml::display_table_cell)
                pendingSpace = true;
            if (el->get_children_count() == 0) {
                litehtml::tstring t;
                el->get_text(t);
                emit(t);
            }
        }
        if (top.next < el->get_children_count()) {
            auto child = el->get_child(static_cast<int>(top.next++));
            stack.push_back({child});
            continue;
        }
        if (isBlock(el->get_display()))
            pendingBreak = true;
        else if (el->get_display() == litehtml::display_table_cell)
            pendingSpace = true;
        stack.pop_back();
    }
    return out;
}

// The grid litehtml 0.6 keeps for each table, which it does not hand out.
struct TableGrid : litehtml::html_tag {
    static litehtml::table_grid* of(litehtml::html_tag& table) { return (table.*(&TableGrid::m_grid)).get(); }
};

// Ends each cell's row span at the end of its row group, as HTML's table model does: the engine (litehtml 0.6)
// lets a span run on into the next group, which pushes that group's cells out of their columns. True when a span
// was cut.
bool spansWithinGroups(litehtml::html_tag& table) {
    bool cut = false;
    for (const auto& group : table.children()) {
        const char* name = group->get_tagName();
        if (!name || (std::string_view(name) != "thead" && std::string_view(name) != "tbody" &&
                      std::string_view(name) != "tfoot"))
            continue;
        std::vector<litehtml::element::ptr> rows;
        for (size_t i = 0, n = group->get_children_count(); i < n; ++i)
            if (auto row = group->get_child(static_cast<int>(i));
                row->get_tagName() && std::string_view(row->get_tagName()) == "tr")
                rows.push_back(std::move(row));
        for (size_t r = 0; r < rows.size(); ++r) {
            const long left = static_cast<long>(rows.size() - r);
            for (size_t i = 0, n = rows[r]->get_children_count(); i < n; ++i) {
                auto cell = rows[r]->get_child(static_cast<int>(i));
                const char* span = cell->get_attr("rowspan");
                if (span && std::strtol(span, nullptr, 10) > left) {
                    cell->set_attr("rowspan", std::to_string(left).c_str());
                    cut = true;
                }
            }
        }
    }
    return cut;
}

// Each table's row groups as HTML's table model has them: its footer row groups after its other rows (the engine
// lays every group out in the order it comes, and a footer written before the body, as HTML 4 had it, still belongs
// at the table's end), and no row span past its group.
void rowGroupsInOrder(const litehtml::element::ptr& root) {
    std::vector<litehtml::element::ptr> open{root};
    while (!open.empty()) {
        auto el = std::move(open.back());
        open.pop_back();
        const char* tag = el->get_tagName();
        auto table = std::dynamic_pointer_cast<litehtml::html_tag>(el);
        if (table && tag && std::string_view(tag) == "table") {
            auto& parts = table->children();
            auto isFooter = [](const litehtml::element::ptr& part) {
                const char* name = part->get_tagName();
                return name && std::string_view(name) == "tfoot";
            };
            auto firstFooter = std::find_if(parts.begin(), parts.end(), isFooter);
            bool moved = std::find_if_not(firstFooter, parts.end(), isFooter) != parts.end();
            if (moved)
                std::stable_partition(parts.begin(), parts.end(), [&](const auto& part) { return !isFooter(part); });
            if (spansWithinGroups(*table) || moved) {
                // The table's grid, made when it was parsed, again; making it adds the captions to those it
                // holds, so they go first.
                if (auto* grid = TableGrid::of(*table))
                    grid->captions().clear();
                table->init();
            }
        }
        for (size_t i = 0, n = el->get_children_count(); i < n; ++i)
            open.push_back(el->get_child(static_cast<int>(i)));
    }
}

// Marks the block boxes that lie wholly outside `area` as skipped, so drawing does not walk down into them:
// the engine visits every box of the page on each draw otherwise. Adds the boxes marked to `culled`, to unmark
// after. The blocks in `words` hold nothing but words, so they are not looked into.
void cullOutside(const litehtml::element::ptr& root, const litehtml::position& area,
                 const std::unordered_set<const litehtml::element*>& words,
                 std::vector<litehtml::element::ptr>& culled) {
    std::vector<litehtml::element::ptr> open{root};
    while (!open.empty()) {
        auto el = std::move(open.back());
        open.pop_back();
        size_t count = words.count(el.get()) ? 0 : el->get_children_count();
        for (size_t i = 0; i < count; ++i) {
            auto child = el->get_child(static_cast<int>(i));
            if (!child || child->skip())
                continue;
            auto display = child->get_display();
            bool block = display == litehtml::display_block || display == litehtml::display_list_item ||
                         display == litehtml::display_table;
            if (!block || child->is_positioned() || child->get_float() != litehtml::float_none)
                continue;
            litehtml::position box = child->get_placement();
            if (box.bottom() < area.top() || box.top() > area.bottom()) {
                culled.push_back(std::move(child));
                culled.back()->skip(true);
            } else {
                open.push_back(std::move(child));
            }
        }
    }
}

// A block holding this many words or more is handed to the engine a slice at a time when drawn.
constexpr size_t kLongRun = 512;

// The blocks that hold long runs of words and nothing else. Drawing, the engine walks every child of a block it
// reaches, so one paragraph of millions of words would cost the same at any scroll; their words lie in line
// order, so the ones near the visible part are found by halving.
std::vector<std::shared_ptr<litehtml::html_tag>> longRuns(const litehtml::element::ptr& root) {
    std::vector<std::shared_ptr<litehtml::html_tag>> runs;
    std::vector<litehtml::element::ptr> open{root};
    while (!open.empty()) {
        auto el = std::move(open.back());
        open.pop_back();
        size_t count = el->get_children_count();
        bool words = count >= kLongRun;
        for (size_t i = 0; i < count; ++i) {
            auto child = el->get_child(static_cast<int>(i));
            if (child->get_display() != litehtml::display_inline_text)
                words = false;
            if (child->get_children_count() > 0)
                open.push_back(std::move(child));
        }
        if (auto tag = std::dynamic_pointer_cast<litehtml::html_tag>(el); words && tag)
            runs.push_back(std::move(tag));
    }
    return runs;
}

// How many elements the parsed page holds, and how deep the deepest sits.
std::pair<size_t, size_t> treeShape(const litehtml::element::ptr& root) {
    size_t count = 0, deepest = 0;
    std::vector<std::pair<litehtml::element::ptr, size_t>> open{{root, 1}};
    while (!open.empty()) {
        auto [el, depth] = std::move(open.back());
        open.pop_back();
        ++count;
        deepest = std::max(deepest, depth);
        size_t children = el->get_children_count();
        for (size_t i = 0; i < children; ++i)
            open.emplace_back(el->get_child(static_cast<int>(i)), depth + 1);
    }
    return {count, deepest};
}

// The page as the parser would read it: a NUL is U+FFFD, so the engine, which reads up to a NUL, reads it all.
std::string withoutNul(std::string_view page) {
    std::string out;
    out.reserve(page.size());
    for (size_t i = 0; i < page.size();) {
        size_t nul = page.find('\0', i);
        if (nul == std::string_view::npos)
            nul = page.size();
        out.append(page.substr(i, nul - i));
        if (nul < page.size())
            out.append("\xEF\xBF\xBD");
        i = nul + 1;
    }
    return out;
}

std::string collapsed(const std::string& s) {
    std::string out;
    bool space = false;
    for (char c : s) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            space = !out.empty();
            continue;
        }
        if (space)
            out.push_back(' ');
        space = false;
        out.push_back(c);
    }
    return out;
}

} // namespace

struct WebDocument::Impl {
    std::unique_ptr<WebDocumentContainer> container;
    litehtml::document::ptr document;
    double layoutWidth = 0;
    double scale = 1;
    std::string title;
    std::string text;
    bool needsPictureSizes = false;
    bool cut = false;
    bool cutAtBoxes = false;
    size_t boxes = 0;
    size_t gridSlots = 0;
    size_t elements = 0;
    size_t depth = 0;
    std::map<std::string, Size> frameSizes;
    std::shared_ptr<const std::atomic<bool>> cancelled;
    std::vector<std::shared_ptr<litehtml::html_tag>> longRuns;
    std::vector<std::weak_ptr<WebJoinedWord>> joinedWords; // their first parts
    std::unordered_set<const litehtml::element*> longRunSet;

    void laidOutAt(int width) {
        for (const auto& joined : joinedWords)
            if (auto first = joined.lock())
                first->placeParts();
        layoutWidth = width;
        int laidOut = document->width();
        scale = laidOut > width ? std::max(0.25, double(width) / laidOut) : 1;
        frameSizes = container->frameSizes();
    }

    ~Impl() {
        // The document's fonts go back to the container, so it goes first, after what holds its elements.
        longRuns.clear();
        document.reset();
    }
};

namespace {
std::atomic<size_t> alivePages{0};
std::atomic<size_t> mostAlivePages{0};
} // namespace

WebDocument::WebDocument() : impl_(std::make_unique<Impl>()) {
    size_t now = ++alivePages;
    size_t most = mostAlivePages.load();
    while (now > most && !mostAlivePages.compare_exchange_weak(most, now)) {
    }
}

WebDocument::~WebDocument() {
    impl_.reset();
    --alivePages;
}

size_t WebDocument::alive() {
    return alivePages.load();
}

size_t WebDocument::mostAlive() {
    return mostAlivePages.load();
}

void WebDocument::forgetMostAlive() {
    mostAlivePages.store(alivePages.load());
}

std::shared_ptr<WebDocument> WebDocument::make(const std::string& utf8, const Options& options) {
    std::shared_ptr<WebDocument> page(new WebDocument());
    Impl& d = *page->impl_;
    int width = std::max(1, static_cast<int>(std::floor(options.width)));
    int height = std::max(1, static_cast<int>(std::floor(options.height)));
    d.cancelled = options.cancelled;
    d.container = std::make_unique<WebDocumentContainer>(options.baseURL, width, height, options.pictureSizes,
                                                         options.cancelled.get());
    auto stopped = [&] { return d.cancelled && d.cancelled->load(); };
    try {
        const size_t maxBytes = std::min(options.maxBytes, rt::kMaxPageLaidOutBytes);
        // A frame given part of its page's bytes takes tags in proportion, as dense as a full page of 1 MiB.
        const size_t maxTags = std::clamp<size_t>(
            static_cast<size_t>(double(rt::kMaxPageTags) * double(maxBytes) / double(size_t(1) << 20)), 1000,
            rt::kMaxPageTags);
        // Only the page's start is laid out: cut before a tag where one is near, else between two characters.
        size_t at = utf8.size();
        if (at > maxBytes) {
            at = utf8.rfind('<', maxBytes);
            if (at == std::string::npos || maxBytes - at > 4096) {
                int32_t boundary = static_cast<int32_t>(maxBytes);
                U8_SET_CP_START(reinterpret_cast<const uint8_t*>(utf8.data()), 0, boundary);
                at = static_cast<size_t>(boundary);
            }
            d.cut = true;
        }
        d.container->setMaxStyleRuleChecks(std::min(options.maxStyleRuleChecks, rt::kMaxPageStyleRuleChecks));
        WebMarkupPrepass::Bounds bounds;
        bounds.maxTags = maxTags;
        bounds.maxBoxes = std::min(options.maxBoxes, rt::kMaxPageBoxes);
        bounds.maxGridSlots = rt::kMaxPageGridSlots;
        bounds.boxPool = options.boxPool.get();
        auto bounded = WebMarkupPrepass::run(withoutNul(std::string_view(utf8).substr(0, at)), bounds);
        d.boxes = bounded.boxes;
        d.cutAtBoxes = bounded.cutAtBoxes;
        d.gridSlots = bounded.gridSlots;
        if (bounded.dropped > 0)
            OMBRA_LOG("page of {} bytes: {} tags left out, too deep, too many, reopened too often or past the "
                      "tables' grid",
                      at, bounded.dropped);
        if (stopped())
            return nullptr;
        d.document = litehtml::document::createFromUTF8(bounded.markup.c_str(), d.container.get(), &pageContext());
        if (!d.document || stopped())
            return nullptr;
        d.joinedWords = WebJoinedWord::joinAcrossElements(d.document->root());
        rowGroupsInOrder(d.document->root());
        if (const auto& rules = d.container->styleRules(); rules.cutRules() > 0)
            OMBRA_LOG("page style sheets: {} rules kept, {} more cut past {} rule checks (rules times elements); {} "
                      "that match no element left out",
                      rules.keptRules(), rules.cutRules(),
                      std::min(options.maxStyleRuleChecks, rt::kMaxPageStyleRuleChecks),
                      rules.readRules() - rules.keptRules() - rules.cutRules());
        std::tie(d.elements, d.depth) = treeShape(d.document->root());
        d.container->setInterruptible(true);
        d.document->render(width);
        d.container->setInterruptible(false);
        if (stopped())
            return nullptr;
        d.laidOutAt(width);
        d.longRuns = longRuns(d.document->root());
        for (const auto& run : d.longRuns)
            d.longRunSet.insert(run.get());
        d.title = collapsed(d.container->caption());
        d.text = readableText(d.document->root());
        for (const auto& img : d.document->root()->select_all("img")) {
            const char* src = img->get_attr("src");
            if (!src || !*src || d.container->resolve(src).empty())
                continue;
            if (!img->get_attr("width") || !img->get_attr("height")) {
                d.needsPictureSizes = true;
                break;
            }
        }
        if (stopped())
            return nullptr;
    } catch (const WebDocumentContainer::Cancelled&) {
        return nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
    return page;
}

bool WebDocument::layOutAgain(const Options& options) {
    Impl& d = *impl_;
    if (!d.document)
        return false;
    int width = std::max(1, static_cast<int>(std::floor(options.width)));
    int height = std::max(1, static_cast<int>(std::floor(options.height)));
    const bool newWidth = width != static_cast<int>(d.layoutWidth);
    d.cancelled = options.cancelled;
    d.container->prepareLayout(width, height, options.pictureSizes, options.cancelled.get());
    try {
        d.container->setInterruptible(true);
        if (newWidth)
            d.document->media_changed(); // the viewport's width may choose other rules
        d.document->render(width);
        d.container->setInterruptible(false);
    } catch (const WebDocumentContainer::Cancelled&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
    if (d.cancelled && d.cancelled->load())
        return false;
    d.laidOutAt(width);
    return true;
}

double WebDocument::layoutWidth() const {
    return impl_->layoutWidth;
}

double WebDocument::scale() const {
    return impl_->scale;
}

Size WebDocument::contentSize() const {
    if (!impl_->document)
        return {0, 0};
    return {std::min(double(impl_->document->width()) * impl_->scale, impl_->layoutWidth),
            impl_->document->height() * impl_->scale};
}

const std::string& WebDocument::title() const {
    return impl_->title;
}

const std::string& WebDocument::text() const {
    return impl_->text;
}

const std::vector<std::string>& WebDocument::pictureURLs() const {
    return impl_->container->pictures();
}

const std::vector<std::string>& WebDocument::frameURLs() const {
    return impl_->container->frames();
}

Size WebDocument::frameSize(const std::string& url) const {
    auto it = impl_->frameSizes.find(url);
    return it == impl_->frameSizes.end() ? Size{300, 150} : it->second;
}

const std::vector<std::string>& WebDocument::refusedURLs() const {
    return impl_->container->refused();
}

bool WebDocument::isCut() const {
    return impl_->cut;
}

size_t WebDocument::boxes() const {
    return impl_->boxes;
}

bool WebDocument::isCutAtBoxes() const {
    return impl_->cutAtBoxes;
}

size_t WebDocument::gridSlots() const {
    return impl_->gridSlots;
}

size_t WebDocument::elementCount() const {
    return impl_->elements;
}

size_t WebDocument::depth() const {
    return impl_->depth;
}

bool WebDocument::needsPictureSizes() const {
    return impl_->needsPictureSizes;
}

std::string WebDocument::linkAt(Point point) const {
    if (!impl_->document)
        return {};
    int x = static_cast<int>(std::floor(point.x / impl_->scale));
    int y = static_cast<int>(std::floor(point.y / impl_->scale));
    auto root = impl_->document->root();
    if (!root)
        return {};
    for (auto el = root->get_element_by_point(x, y, x, y); el; el = el->parent()) {
        const char* tag = el->get_tagName();
        if (tag && std::string_view(tag) == "a") {
            const char* href = el->get_attr("href");
            return href ? impl_->container->resolve(href) : std::string();
        }
    }
    return {};
}

std::vector<WebDocument::Line> WebDocument::lines() const {
    std::vector<Line> lines;
    if (!impl_->document)
        return lines;
    const double s = impl_->scale;
    bool open = false; // the last line still takes words
    std::string marker;
    auto endLine = [&] {
        if (open)
            while (!lines.back().text.empty() && lines.back().text.back() == ' ')
                lines.back().text.pop_back();
        open = false;
    };
    auto word = [&](const litehtml::element::ptr& el) {
        litehtml::tstring text;
        el->get_text(text);
        litehtml::position at = el->get_placement();
        Rect box{at.x * s, at.y * s, at.width * s, at.height * s};
        if (open) {
            Rect& line = lines.back().box;
            // A word below the line's middle starts the next line.
            if (box.y() >= line.y() + line.height() / 2 || box.y() + box.height() <= line.y() + line.height() / 2)
                endLine();
        }
        if (el->is_white_space()) {
            if (open && !lines.back().text.empty() && lines.back().text.back() != ' ')
                lines.back().text.push_back(' ');
            return;
        }
        if (!open) {
            lines.push_back({std::move(marker), box});
            marker.clear();
            open = true;
        } else {
            Rect& line = lines.back().box;
            double top = std::min(line.y(), box.y()), bottom = std::max(line.maxY(), box.maxY());
            double left = std::min(line.x(), box.x()), right = std::max(line.maxX(), box.maxX());
            line = Rect{left, top, right - left, bottom - top};
        }
        lines.back().text += text;
    };
    // Without recursion: a hostile page may nest as deep as the parser lets it.
    struct Step {
        litehtml::element::ptr element;
        size_t next = 0;
    };
    std::vector<Step> steps{{impl_->document->root()}};
    while (!steps.empty()) {
        Step& top = steps.back();
        const bool inlineBox = top.element->get_display() == litehtml::display_inline;
        if (top.next == 0 && !inlineBox) {
            endLine();
            // The marker the item draws: spelled by the engine, else by the container for the engine.
            auto* item = dynamic_cast<WebElement<litehtml::html_tag>*>(top.element.get());
            if (item && top.element->get_display() == litehtml::display_list_item) {
                std::string spelled = item->spelledMarker();
                const char* index = top.element->get_attr("list_index");
                if (spelled.empty() && item->listStyleType() >= litehtml::list_style_type_armenian && index)
                    spelled = WebDocumentContainer::markerText(item->listStyleType(), std::atoi(index));
                if (!spelled.empty())
                    marker = spelled + " ";
            }
        }
        if (top.next < top.element->get_children_count()) {
            auto child = top.element->get_child(static_cast<int>(top.next++));
            if (!child || child->get_display() == litehtml::display_none)
                continue;
            if (child->get_children_count() > 0)
                steps.push_back({std::move(child)});
            else if (dynamic_cast<litehtml::el_text*>(child.get()))
                word(child);
            continue;
        }
        if (!inlineBox)
            endLine();
        steps.pop_back();
    }
    endLine();
    return lines;
}

double WebDocument::anchorTop(const std::string& fragment) const {
    if (!impl_->document || fragment.empty())
        return -1;
    // Without recursion, the first in the page's order: a hostile page may nest as deep as the parser lets it.
    std::vector<litehtml::element::ptr> open{impl_->document->root()};
    while (!open.empty()) {
        auto el = std::move(open.back());
        open.pop_back();
        const char* id = el->get_attr("id");
        const char* tag = el->get_tagName();
        const char* name = tag && std::string_view(tag) == "a" ? el->get_attr("name") : nullptr;
        if ((id && fragment == id) || (name && fragment == name))
            return el->get_placement().y * impl_->scale;
        for (size_t i = el->get_children_count(); i-- > 0;)
            open.push_back(el->get_child(static_cast<int>(i)));
    }
    return -1;
}

// The edits one draw makes to the engine's own tree, undone when it goes, however the draw ends. They rely on
// litehtml 0.6: html_tag::children() hands out the vector the engine draws from, and a box marked skip() is
// neither drawn nor walked into.
namespace {

struct EngineTreeEdits {
    std::vector<litehtml::element::ptr> culled;
    std::vector<std::pair<litehtml::html_tag*, litehtml::elements_vector>> sliced; // each run's words, set aside

    // Each long run of words gives the engine only its words near `near`.
    void sliceLongRuns(const std::vector<std::shared_ptr<litehtml::html_tag>>& runs, const litehtml::position& near) {
        for (const auto& run : runs) {
            auto& words = run->children();
            auto first = std::partition_point(words.begin(), words.end(), [&](const litehtml::element::ptr& w) {
                return w->get_placement().bottom() < near.top();
            });
            auto last = std::partition_point(first, words.end(), [&](const litehtml::element::ptr& w) {
                return w->get_placement().top() <= near.bottom();
            });
            if (first == words.begin() && last == words.end())
                continue;
            litehtml::elements_vector shown(first, last);
            sliced.emplace_back(run.get(), std::move(shown));
            words.swap(sliced.back().second);
        }
    }

    ~EngineTreeEdits() {
        for (auto& [run, all] : sliced)
            run->children().swap(all);
        for (auto& el : culled)
            el->skip(false);
    }
};

} // namespace

void WebDocument::draw(cairo_t* cr, const Rect& visible, const WebPictures& fetched) {
    if (!impl_->document)
        return;
    double s = impl_->scale;
    cairo_save(cr);
    cairo_scale(cr, s, s);
    impl_->container->beginDrawing(cr, &fetched);
    litehtml::position clip(
        static_cast<int>(std::floor(visible.x() / s)), static_cast<int>(std::floor(visible.y() / s)),
        static_cast<int>(std::ceil(visible.width() / s)) + 1, static_cast<int>(std::ceil(visible.height() / s)) + 1);
    // Boxes a little outside the visible part still draw, for what overflows its box (shadows, margins).
    litehtml::position near(clip.x, clip.y - 200, clip.width, clip.height + 400);
    // Whatever the engine's draw does, even throw, the page's tree is whole again after it.
    EngineTreeEdits edits;
    cullOutside(impl_->document->root(), near, impl_->longRunSet, edits.culled);
    edits.sliceLongRuns(impl_->longRuns, near);
    impl_->document->draw(reinterpret_cast<litehtml::uint_ptr>(cr), 0, 0, &clip);
    impl_->container->endDrawing();
    cairo_restore(cr);
}

} // namespace web
