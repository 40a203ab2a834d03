#include "platform/web/WebLineBreaks.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <memory>
#include <string>

namespace web {

namespace {

// Chinese is the language pages are read in; its rules keep every closing mark off a line's start.
icu::BreakIterator* lineBreaker() {
    thread_local std::unique_ptr<icu::BreakIterator> breaker = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createLineInstance(icu::Locale::getSimplifiedChinese(), status));
        if (U_FAILURE(status))
            made.reset();
        return made;
    }();
    return breaker.get();
}

bool isBlank(UChar32 c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Calls `each(start, end)` for every stretch of `s` between two places a line may break, in order. Without a
// break iterator (ICU's data missing), the whole of `s` is one stretch.
template <typename Each> void eachStretch(std::string_view s, Each&& each) {
    icu::BreakIterator* breaker = lineBreaker();
    UErrorCode status = U_ZERO_ERROR;
    UText* text = breaker ? utext_openUTF8(nullptr, s.data(), static_cast<int64_t>(s.size()), &status) : nullptr;
    if (text)
        breaker->setText(text, status);
    if (!text || U_FAILURE(status)) {
        if (text)
            utext_close(text);
        each(size_t(0), s.size());
        return;
    }
    int32_t start = breaker->first();
    for (int32_t end = breaker->next(); end != icu::BreakIterator::DONE; start = end, end = breaker->next())
        each(static_cast<size_t>(start), static_cast<size_t>(end));
    // The iterator keeps only a shallow copy of the text, which the next run replaces.
    utext_close(text);
}

} // namespace

void splitAtLineBreaks(std::string_view s, size_t longestWord, const std::function<void(const char*)>& onWord,
                       const std::function<void(const char*)>& onSpace) {
    std::string word;
    size_t letters = 0;
    auto flush = [&] {
        if (!word.empty())
            onWord(word.c_str());
        word.clear();
        letters = 0;
    };
    eachStretch(s, [&](size_t start, size_t end) {
        // A stretch is a word and the blanks after it. Blanks inside one (before a closing mark, which stays
        // with the word even after a space) are part of the word; a line breaks only after the last.
        size_t wordEnd = end;
        while (wordEnd > start && isBlank(static_cast<unsigned char>(s[wordEnd - 1])))
            --wordEnd;
        size_t i = start;
        while (i < wordEnd && isBlank(static_cast<unsigned char>(s[i]))) {
            const char space[2] = {s[i], 0};
            onSpace(space);
            ++i;
        }
        bool blank = false;
        while (i < wordEnd) {
            const size_t from = i;
            UChar32 c;
            U8_NEXT(s.data(), i, wordEnd, c);
            if (isBlank(c)) {
                blank = true;
                continue;
            }
            if (blank)
                word.push_back(' ');
            blank = false;
            word.append(s.substr(from, i - from));
            if (++letters >= longestWord)
                flush();
        }
        flush();
        for (i = wordEnd; i < end; ++i) {
            const char space[2] = {s[i], 0};
            onSpace(space);
        }
    });
}

bool mayBreakBetween(std::string_view before, std::string_view after) {
    // A few characters either side are all the rules look at.
    constexpr int32_t kContext = 8;
    int32_t from = static_cast<int32_t>(before.size());
    for (int32_t k = 0; k < kContext && from > 0; ++k)
        U8_BACK_1(reinterpret_cast<const uint8_t*>(before.data()), 0, from);
    int32_t upTo = 0;
    for (int32_t k = 0; k < kContext && upTo < static_cast<int32_t>(after.size()); ++k)
        U8_FWD_1(after.data(), upTo, static_cast<int32_t>(after.size()));
    std::string joined(before.substr(static_cast<size_t>(from)));
    const size_t at = joined.size();
    joined.append(after.substr(0, static_cast<size_t>(upTo)));
    if (at == 0 || at == joined.size())
        return true;
    bool breaks = false;
    eachStretch(joined, [&](size_t start, size_t) { breaks = breaks || start == at; });
    return breaks;
}

} // namespace web
