#include "core/net/DaxDes.h"
#include "platform/rt/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The same hostile bytes go to every reader of outside text: the replies' decoder (with its ASCII fast path in
// front) and the shared rule that the local playlist server and the rest read with.
TEST(Utf8Test, EveryValidatorGivesOneAnswerOnHostileBytes) {
    const struct {
        const char* name;
        std::string bytes;
        size_t wellFormed; // bytes of the well-formed prefix
    } cases[] = {
        {"empty", "", 0},
        {"ASCII with a NUL", std::string("a\0b", 3), 3},
        {"Chinese", "\xE4\xB8\xAD\xE6\x96\x87", 6},
        {"four bytes", "\xF0\x9F\x87\xA8", 4},
        {"U+FFFF", "\xEF\xBF\xBF", 3},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", 4},
        {"overlong NUL in two", "\xC0\x80", 0},
        {"overlong NUL in three", "\xE0\x80\x80", 0},
        {"overlong slash in four", "\xF0\x80\x80\xAF", 0},
        {"overlong in two, C1", "a\xC1\xBF", 1},
        {"first surrogate", "\xED\xA0\x80", 0},
        {"last surrogate", "\xED\xBF\xBF", 0},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 0},
        {"F5 lead", "\xF5\x80\x80\x80", 0},
        {"five bytes", "\xF8\x88\x80\x80\x80", 0},
        {"FF", "\xFF", 0},
        {"stray continuation", "ab\xBF", 2},
        {"cut two", "a\xC3", 1},
        {"cut three", "a\xE4\xB8", 1},
        {"cut four", "\xF0\x9F\x87", 0},
        {"lead then ASCII",
         "\xE4"
         "a\xB8",
         0},
        {"surrogate after eight ASCII", "12345678\xED\xA0\x80", 8},
        {"overlong after sixteen ASCII", "1234567812345678\xE0\x80\x80", 16},
        {"bad byte in the second eight", "12345678abcdefg\xFF", 15},
        {"good after eight ASCII", "12345678\xE4\xB8\xAD", 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool whole = c.wellFormed == c.bytes.size();
        EXPECT_EQ(rt::wellFormedUtf8Prefix(c.bytes), c.wellFormed);
        EXPECT_EQ(rt::isUtf8(c.bytes), whole);
        EXPECT_EQ(DaxDes::isUtf8(c.bytes), whole);
    }
}

TEST(Utf8Test, ACutSplitsNoCharacter) {
    const std::string text = "a\xE4\xB8\xAD"
                             "b\xF0\x9F\x87\xA8";
    const size_t cuts[] = {0, 1, 1, 1, 4, 5, 5, 5, 5, 9, 9};
    for (size_t limit = 0; limit < std::size(cuts); ++limit)
        EXPECT_EQ(rt::utf8Cut(text, limit), cuts[limit]) << limit;
    // Stray continuation bytes belong to no character: a cut among them stays where it is.
    EXPECT_EQ(rt::utf8Cut("\x80\x80\x80\x80\x80", 4), 4u);
}

} // namespace
