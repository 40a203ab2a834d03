/*
 * Checks the depth-bounded JSON reader and the writer. parseJson must refuse text nested past its
 * bound and report that through its flag. dumpJson must write any depth, even one far past what
 * per-level recursion survives, exactly as the library's own compact dump does. jsonDepth is the
 * yardstick for both.
 */
#include "platform/rt/Json.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds depth copies of open, then inside, then depth copies of close; nested(2) gives "[[0]]".
std::string nested(int depth, const std::string& open = "[", const std::string& close = "]",
                   const std::string& inside = "0") {
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += open;
    text += inside;
    for (int i = 0; i < depth; ++i)
        text += close;
    return text;
}

// A value `depth` arrays deep, built without copying (a copy would itself walk every level).
rt::Json deepArray(int depth) {
    rt::Json root = rt::Json::array();
    rt::Json* at = &root;
    for (int i = 1; i < depth; ++i) {
        at->push_back(rt::Json::array());
        // Holding a pointer into the last element avoids copying; it stays valid because later
        // pushes go only into that inner array, never into the one holding it.
        at = &at->back();
    }
    at->push_back(7);
    return root;
}

TEST(JsonTest, TextNestedDeeperThanTheBoundIsNotRead) {
    struct Case {
        std::string name;
        std::string text;
        bool read;
    };
    // The bound of 512 is inclusive: 512 levels read, 513 do not. The reply case is two objects
    // plus 598 arrays, 600 levels; the last-element case is 1 plus 512, 513.
    const Case cases[] = {
        {"arrays 512 deep", nested(512), true},
        {"arrays 513 deep", nested(513), false},
        {"objects 512 deep", nested(512, "{\"a\":", "}"), true},
        {"objects 513 deep", nested(513, "{\"a\":", "}"), false},
        {"a reply 600 deep", "{\"code\":0,\"data\":{\"banner\":[],\"x\":" + nested(598) + "}}", false},
        {"50,000 deep, as a hostile server sends it", nested(50000), false},
        {"deep only inside its last element", "[1,{\"a\":[2]}," + nested(512) + "]", false},
        {"brackets inside a text are not levels", "[\"" + std::string(2000, '[') + "\"]", true},
        {"many shallow values side by side",
         "[" +
             [] {
                 std::string many;
                 for (int i = 0; i < 5000; ++i)
                     many += "[[1]],";
                 return many;
             }() +
             "[[1]]]",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts true, so a successful read must clear it.
        bool tooDeep = true;
        auto value = rt::parseJson(c.text, rt::kMaxJsonDepthLevels, &tooDeep);
        EXPECT_EQ(value.has_value(), c.read);
        EXPECT_EQ(tooDeep, !c.read);
        if (value) {
            EXPECT_LE(rt::jsonDepth(*value), rt::kMaxJsonDepthLevels);
        }
    }
    // Text that is not JSON is not "too deep"; a bound of the caller's own is kept the same way.
    bool tooDeep = true;
    // Truncated text fails with the flag false, so callers can tell broken text from text too
    // deep.
    EXPECT_FALSE(rt::parseJson("[1,", rt::kMaxJsonDepthLevels, &tooDeep));
    EXPECT_FALSE(tooDeep);
    // A bound of 514 lets 514 levels through, while a bound of 2 rejects 3 levels.
    EXPECT_TRUE(rt::parseJson(nested(514), rt::kMaxJsonDepthLevels + 2));
    EXPECT_FALSE(rt::parseJson(nested(3), 2));
    EXPECT_EQ(rt::parseJson("{\"a\":[1,{\"b\":null}],\"c\":\"中\"}"),
              (rt::Json{{"a", {1, {{"b", nullptr}}}}, {"c", "中"}}));
}

TEST(JsonTest, DumpWritesAnyDepthAndTheLibrarysOwnTextForTheRest) {
    // Far deeper than any stack takes one frame a level.
    const int depth = 200000;
    rt::Json deep = deepArray(depth);
    EXPECT_EQ(rt::jsonDepth(deep), depth);
    EXPECT_EQ(rt::dumpJson(deep), nested(depth, "[", "]", "7"));

    const rt::Json values[] = {
        nullptr,
        true,
        -12,
        uint64_t(18446744073709551615ull),
        2.5,
        1e300,
        "a \"quoted\" \\ text\n\t\x01 中文",
        std::string("bad \xC3 UTF-8"),
        rt::Json::array(),
        rt::Json::object(),
        {{"b", {1, 2, {{"z", rt::Json::array()}}}}, {"a", rt::Json::object()}, {"", "empty key"}, {"k\"\n", 0}},
        rt::Json::array({rt::Json::array({rt::Json::object()}), nullptr, "x"}),
    };
    for (const auto& v : values)
        EXPECT_EQ(rt::dumpJson(v), v.dump(-1, ' ', false, rt::Json::error_handler_t::replace)) << v.type_name();
    EXPECT_EQ(rt::jsonDepth(rt::Json(3)), 0);
    EXPECT_EQ(rt::jsonDepth(rt::Json::array()), 1);
    // Scalars count 0 and each array or object adds one level: object, array, array, array gives
    // 4.
    EXPECT_EQ(rt::jsonDepth(rt::Json{{"a", {1, {2, {3}}}}, {"b", 1}}), 4);
}

} // namespace
