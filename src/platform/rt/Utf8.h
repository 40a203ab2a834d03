#pragma once

#include <cstddef>
#include <string_view>

namespace rt {

// UTF-8 as ICU reads it, so every reader of outside text agrees: an overlong form, a surrogate, a value past
// U+10FFFF, a stray continuation byte or a sequence cut short is not UTF-8.

// How many leading bytes are whole, well-formed UTF-8.
size_t wellFormedUtf8Prefix(std::string_view bytes);
inline bool isUtf8(std::string_view bytes) {
    return wellFormedUtf8Prefix(bytes) == bytes.size();
}
// The longest prefix of at most `limit` bytes that does not end inside a character: a cut there splits none.
size_t utf8Cut(std::string_view text, size_t limit);

} // namespace rt
