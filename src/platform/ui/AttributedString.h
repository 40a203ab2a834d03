#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

#include <optional>
#include <string>
#include <vector>

namespace ui {

// The attributes of a run of text; unset ones fall back to the drawing view's own font and colour.
struct TextAttributes {
    TextAttributes() = default;
    TextAttributes(std::optional<Font> font, std::optional<Color> foregroundColor = {})
        : font(std::move(font)), foregroundColor(foregroundColor) {}

    std::optional<Font> font;
    std::optional<Color> foregroundColor;
    std::optional<Color> backgroundColor;
    std::optional<double> kern;
    // Paragraph style: extra points between the lines of the paragraphs the run is in. Lines are spaced
    // per text, so the largest spacing of any run applies to the whole text.
    std::optional<double> lineSpacing;
    friend bool operator==(const TextAttributes&, const TextAttributes&) = default;

    // These attributes with every attribute that `over` sets taking its place.
    TextAttributes mergedWith(const TextAttributes& over) const;
};

// Text made of runs, each with its own attributes. Run boundaries are byte offsets into the UTF-8 text.
class AttributedString {
public:
    struct Run {
        size_t start = 0;
        size_t length = 0;
        TextAttributes attributes;
        friend bool operator==(const Run&, const Run&) = default;
    };

    AttributedString() = default;
    explicit AttributedString(std::string text, TextAttributes attributes = {});

    void append(const std::string& text, const TextAttributes& attributes = {});
    void append(const AttributedString& other);
    // Sets attributes over [start, start + length) (bytes), merged over what the runs there hold.
    void addAttributes(const TextAttributes& attributes, size_t start, size_t length);

    const std::string& string() const { return text_; }
    const std::vector<Run>& runs() const { return runs_; }
    bool empty() const { return text_.empty(); }
    // The attributes at a byte offset.
    TextAttributes attributesAt(size_t offset) const;
    friend bool operator==(const AttributedString&, const AttributedString&) = default;

private:
    void splitAt(size_t offset);
    std::string text_;
    std::vector<Run> runs_;
};

} // namespace ui
