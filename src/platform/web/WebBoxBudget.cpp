#include "platform/web/WebBoxBudget.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>

namespace web {

namespace {

// Words longer than this are laid out in pieces: each piece is a box (the container cuts at more than this).
constexpr size_t kWordBytesPerBox = 32;

bool isSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// ASCII marks a line may break after, whatever follows.
bool breaksAfter(unsigned char c) {
    return c == '-' || c == '/' || c == '|' || c == '!' || c == '?' || c == '}' || c == ']' || c == ')';
}

// Characters a line may break around: Thai and Lao (broken by words), Hangul, Chinese and Japanese onward, and
// every mark, symbol and space beyond ASCII (line breaking's rules break around many of them).
bool isOwnBox(UChar32 c) {
    if ((c >= 0x0E00 && c <= 0x0EFF) || (c >= 0x1100 && c <= 0x11FF) || c >= 0x2E80)
        return true;
    const auto type = u_charType(c);
    return !u_isalnum(c) && type != U_NON_SPACING_MARK && type != U_COMBINING_SPACING_MARK && type != U_ENCLOSING_MARK;
}

// The character at `i` and its length in bytes. A byte that starts no well-formed character reads as U+FFFD, which
// is a box of its own, so the count never falls short.
UChar32 codePointAt(std::string_view s, size_t i, size_t& length) {
    int32_t next = static_cast<int32_t>(i);
    UChar32 c;
    U8_NEXT_OR_FFFD(s.data(), next, static_cast<int32_t>(s.size()), c);
    length = static_cast<size_t>(next) - i;
    return c;
}

// Where an attribute's name and value lie in a start tag (value empty when it has none).
struct Attribute {
    std::string_view name;
    size_t valueAt = 0;
    size_t valueLength = 0;
};

std::vector<Attribute> attributesOf(std::string_view tag) {
    std::vector<Attribute> found;
    size_t i = 1;
    while (i < tag.size() && !isSpace(tag[i]) && tag[i] != '/' && tag[i] != '>')
        ++i; // the tag's name
    const size_t n = tag.size();
    while (i < n) {
        while (i < n && (isSpace(tag[i]) || tag[i] == '/'))
            ++i;
        if (i >= n || tag[i] == '>')
            break;
        size_t start = i++; // a first "=" belongs to the name
        while (i < n && !isSpace(tag[i]) && tag[i] != '/' && tag[i] != '>' && tag[i] != '=')
            ++i;
        Attribute a{tag.substr(start, i - start)};
        while (i < n && isSpace(tag[i]))
            ++i;
        if (i < n && tag[i] == '=') {
            ++i;
            while (i < n && isSpace(tag[i]))
                ++i;
            if (i < n && (tag[i] == '"' || tag[i] == '\'')) {
                char quote = tag[i++];
                size_t end = tag.find(quote, i);
                end = end == std::string_view::npos ? n : end;
                a.valueAt = i;
                a.valueLength = end - i;
                i = std::min(n, end + 1);
            } else {
                a.valueAt = i;
                while (i < n && !isSpace(tag[i]) && tag[i] != '>')
                    ++i;
                a.valueLength = i - a.valueAt;
            }
        }
        found.push_back(a);
    }
    return found;
}

bool namedAs(std::string_view name, std::string_view lower) {
    return name.size() == lower.size() && std::equal(name.begin(), name.end(), lower.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

} // namespace

WebBoxBudget::WebBoxBudget(size_t maxBoxes, size_t maxGridSlots, std::atomic<size_t>* pool)
    : maxBoxes_(maxBoxes), maxGridSlots_(maxGridSlots), pool_(pool), limit_(pool ? 0 : maxBoxes) {
    for (size_t i = 0; i < kParserElements; ++i)
        take();
}

WebBoxBudget::~WebBoxBudget() {
    if (pool_)
        pool_->fetch_add(limit_ - boxes_);
}

// A few boxes at a time, so pages laid out at once take from the pool as they go.
bool WebBoxBudget::fromPool() {
    constexpr size_t kChunk = 4096;
    if (!pool_ || limit_ >= maxBoxes_)
        return false;
    size_t left = pool_->load();
    size_t chunk;
    do {
        chunk = std::min({left, kChunk, maxBoxes_ - limit_});
        if (chunk == 0)
            return false;
    } while (!pool_->compare_exchange_weak(left, left - chunk));
    limit_ += chunk;
    return true;
}

bool WebBoxBudget::take() {
    if (spent_ || (boxes_ >= limit_ && !fromPool()))
        return !(spent_ = true);
    ++boxes_;
    return true;
}

size_t WebBoxBudget::takeText(std::string_view text) {
    size_t wordBytes = 0; // of the word the text is in, 0 between words
    for (size_t i = 0; i < text.size();) {
        size_t length = 1;
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // An entity may stand for a space or a character of its own.
        const bool entity = c == '&' && i + 1 < text.size() && (text[i + 1] == '#' || std::isalpha(text[i + 1]));
        bool box;
        if (isSpace(c) || breaksAfter(c) || entity) {
            box = true;
            wordBytes = entity ? 1 : 0; // what follows a break starts a box of its own
        } else if (c >= 0x80 && isOwnBox(codePointAt(text, i, length))) {
            box = true;
            wordBytes = 0;
        } else {
            box = wordBytes % kWordBytesPerBox == 0;
            wordBytes += length;
        }
        if (box && !take())
            return i;
        i += length;
    }
    return text.size();
}

long WebBoxBudget::spanValue(std::string_view value, long most) {
    size_t i = 0;
    while (i < value.size() && isSpace(value[i]))
        ++i;
    if (i < value.size() && value[i] == '+')
        ++i;
    long n = 0;
    bool digits = false;
    for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); ++i) {
        digits = true;
        n = std::min(most, n * 10 + (value[i] - '0'));
    }
    return digits ? std::clamp(n, 1L, most) : 1;
}

void WebBoxBudget::tableOpened() {
    tables_.emplace_back();
}

void WebBoxBudget::tableClosed() {
    if (!tables_.empty())
        tables_.pop_back();
}

void WebBoxBudget::rowEnded() {
    if (!tables_.empty())
        tables_.back().inRow = false;
}

bool WebBoxBudget::grow(Table& table, size_t rows, size_t columns) {
    const size_t slots = rows * columns;
    if (slots <= table.charged)
        return true;
    const size_t more = slots - table.charged;
    if (table.full || more > maxGridSlots_ - gridSlots_) {
        table.full = true;
        return false;
    }
    for (size_t k = (gridSlots_ + more) / kGridSlotsPerBox - gridSlots_ / kGridSlotsPerBox; k > 0; --k)
        if (!take()) {
            table.full = true;
            return false;
        }
    gridSlots_ += more;
    table.charged = slots;
    return true;
}

bool WebBoxBudget::rowOpened() {
    if (tables_.empty())
        return true;
    Table& t = tables_.back();
    // Cells of rows above that span into this one take its first columns in the engine's grid.
    const size_t index = t.rows;
    while (!t.spansEnd.empty() && t.spansEnd.begin()->first < index) {
        t.spanned -= t.spansEnd.begin()->second;
        t.spansEnd.erase(t.spansEnd.begin());
    }
    if (!grow(t, t.rows + 1, std::max(t.widest, t.spanned)))
        return false;
    take(); // a row group the parser may add around it
    ++t.rows;
    t.row = t.spanned;
    t.widest = std::max(t.widest, t.row);
    t.inRow = true;
    return true;
}

std::optional<std::string> WebBoxBudget::cell(std::string_view tag) {
    std::string clamped(tag);
    long colspan = 1, rowspan = 1;
    // Rewritten from the end, so the places found stay right.
    auto attributes = attributesOf(tag);
    for (auto a = attributes.rbegin(); a != attributes.rend(); ++a) {
        const bool col = namedAs(a->name, "colspan"), row = namedAs(a->name, "rowspan");
        if (!col && !row)
            continue;
        std::string_view value = tag.substr(a->valueAt, a->valueLength);
        long span = spanValue(value, col ? rt::kMaxTableColspan : rt::kMaxTableRowspan);
        // The first of a name is the one the parser keeps.
        (col ? colspan : rowspan) = span;
        std::string canonical = std::to_string(span);
        if (a->valueLength == 0 && a->valueAt == 0)
            continue; // no value: the engine reads 1
        if (value != canonical)
            clamped.replace(a->valueAt, a->valueLength, canonical);
    }
    if (tables_.empty())
        return clamped;
    Table& t = tables_.back();
    if (t.full || (!t.inRow && !(take() && rowOpened()))) // the row the parser adds around it
        return std::nullopt;
    const size_t width = static_cast<size_t>(colspan);
    if (!grow(t, t.rows, std::max(t.widest, t.row + width)))
        return std::nullopt;
    t.row += width;
    t.widest = std::max(t.widest, t.row);
    if (rowspan > 1) {
        t.spansEnd[t.rows - 1 + static_cast<size_t>(rowspan) - 1] += width;
        t.spanned += width;
    }
    return clamped;
}

} // namespace web
