#pragma once

// Where the lines of a page's text may break: Unicode's line breaking rules as ICU has them for Chinese, so no
// closing mark (，。、」） …) starts a line and no opening mark ends one. Each thread keeps one break iterator,
// made on its first use.

#include <cstddef>
#include <functional>
#include <string_view>

namespace web {

// Splits a run of text into the pieces a line may break between: each word, with the marks that stay with it, to
// `onWord`, and each blank character between words alone to `onSpace`. A word longer than `longestWord`
// characters is given in pieces of that length.
void splitAtLineBreaks(std::string_view utf8, size_t longestWord, const std::function<void(const char*)>& onWord,
                       const std::function<void(const char*)>& onSpace);

// True when a line may break where one run of a paragraph ends (`before`) and the next begins (`after`).
bool mayBreakBetween(std::string_view before, std::string_view after);

} // namespace web
