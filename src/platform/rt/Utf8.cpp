#include "platform/rt/Utf8.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace rt {

size_t wellFormedUtf8Prefix(std::string_view bytes) {
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t at = 0;
    while (at < bytes.size()) {
        // ICU's walk takes a 32-bit length: a longer text is read in stretches, each begun at a character.
        const size_t left = bytes.size() - at;
        const int32_t length = int32_t(std::min(left, size_t(std::numeric_limits<int32_t>::max())));
        int32_t i = 0, start = 0;
        UChar32 c = 0;
        while (i < length && c >= 0) {
            start = i;
            U8_NEXT(s + at, i, length, c);
        }
        if (c >= 0) {
            at += size_t(length);
        } else if (size_t(length) < left && length - start < U8_MAX_LENGTH) {
            at += size_t(start); // cut by the stretch's end, not by the text's: read it again in the next
        } else {
            return at + size_t(start);
        }
    }
    return at;
}

size_t utf8Cut(std::string_view text, size_t limit) {
    if (limit >= text.size())
        return text.size();
    // A character is at most four bytes: only the last three before the cut can belong to one it would split.
    const size_t from = limit > 3 ? limit - 3 : 0;
    const auto* tail = reinterpret_cast<const uint8_t*>(text.data()) + from;
    int32_t length = int32_t(limit - from);
    U8_TRUNCATE_IF_INCOMPLETE(tail, 0, length);
    return from + size_t(length);
}

} // namespace rt
