/*
 * Stores text as one string with a list of runs, each covering a byte range with its own
 * attributes. Appending adds runs at the end, and addAttributes splits runs at the range edges so
 * that whole runs can take the merged attributes. Runs stay in order of start and never overlap,
 * and text appended without attributes still gets a run of its own.
 */
#include "platform/ui/AttributedString.h"

namespace ui {

// Only fields that over sets replace; a field over leaves unset never clears one here.
TextAttributes TextAttributes::mergedWith(const TextAttributes& over) const {
    TextAttributes r = *this;
    if (over.font)
        r.font = over.font;
    if (over.foregroundColor)
        r.foregroundColor = over.foregroundColor;
    if (over.backgroundColor)
        r.backgroundColor = over.backgroundColor;
    if (over.kern)
        r.kern = over.kern;
    if (over.lineSpacing)
        r.lineSpacing = over.lineSpacing;
    return r;
}

AttributedString::AttributedString(std::string text, TextAttributes attributes) : text_(std::move(text)) {
    // Empty text gets no run, so attributesAt on it returns default attributes.
    if (!text_.empty())
        runs_.push_back({0, text_.size(), std::move(attributes)});
}

void AttributedString::append(const std::string& text, const TextAttributes& attributes) {
    if (text.empty())
        return;
    runs_.push_back({text_.size(), text.size(), attributes});
    text_ += text;
}

void AttributedString::append(const AttributedString& other) {
    size_t base = text_.size();
    text_ += other.text_;
    for (auto run : other.runs_) {
        run.start += base;
        runs_.push_back(std::move(run));
    }
}

// Splits only a run that strictly contains offset, so an offset on a boundary or past the end
// changes nothing; a run [0,10) split at 4 becomes [0,4) and [4,10) with the same attributes.
void AttributedString::splitAt(size_t offset) {
    for (size_t i = 0; i < runs_.size(); ++i) {
        Run& r = runs_[i];
        if (offset > r.start && offset < r.start + r.length) {
            Run tail{offset, r.start + r.length - offset, r.attributes};
            r.length = offset - r.start;
            runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(tail));
            return;
        }
    }
}

void AttributedString::addAttributes(const TextAttributes& attributes, size_t start, size_t length) {
    if (start >= text_.size() || length == 0)
        return;
    // For 10 bytes of text, start 7 and length 5: end clamps to 10, the split at 10 falls on a
    // boundary and does nothing, and only runs inside [7,10) are merged.
    size_t end = std::min(text_.size(), start + length);
    splitAt(start);
    splitAt(end);
    // After both splits no run straddles start or end, so each run is either wholly inside and
    // updated or left untouched.
    for (auto& r : runs_)
        if (r.start >= start && r.start + r.length <= end)
            r.attributes = r.attributes.mergedWith(attributes);
}

TextAttributes AttributedString::attributesAt(size_t offset) const {
    for (const auto& r : runs_)
        if (offset >= r.start && offset < r.start + r.length)
            return r.attributes;
    return {};
}

} // namespace ui
