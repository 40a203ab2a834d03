/*
 * Checks how ModelMapper reads parsed JSON into the app's model structs. Its scalar conversions
 * are lenient: numbers, numeric text and yes/no words all convert, and a conversion that fails
 * leaves its target untouched. The two reply-code readers are stricter and differ only where no
 * usable code is present. The make, makeShared and makeList family builds models only from
 * dictionaries: absent or null members keep their defaults, and unusable list elements are
 * skipped. The local json helper turns each literal into the rt::Json value these calls take.
 */
#include "core/model/AppInfoModel.h"
#include "core/model/BannerModel.h"
#include "core/model/BillModel.h"
#include "core/model/ChannelModel.h"
#include "core/model/EPGModel.h"
#include "core/model/ModelMapper.h"
#include "core/model/NotificationModel.h"
#include "core/model/RouteModel.h"

#include <gtest/gtest.h>

namespace {

// Every literal passed here is well-formed JSON, so the parse result is dereferenced directly.
rt::Json json(const char* text) {
    return *rt::parseJson(text);
}

TEST(ModelMapperTest, LenientConversions) {
    // Each optional is the expected result of converting to that type; nullopt means convert must
    // report failure.
    struct Case {
        const char* value;
        std::optional<int64_t> integer;
        std::optional<double> real;
        std::optional<bool> yes;
        std::optional<std::string> text;
    };
    // Worked cases: "9007199254740993" is exact as an int64, but the nearest double is
    // 9007199254740992.0 because a double keeps 53 bits of mantissa. 3.9 truncates to 3. 1e300
    // fails as an integer but stays a double. Whole doubles print without a fraction
    // ("1468000000"), while large ones use exponent form ("1e+300"). Arrays and objects fail every
    // conversion, including text.
    const Case cases[] = {
        {R"("12")", 12, 12.0, true, "12"},
        {R"("1468000000.000000")", 1468000000, 1468000000.0, true, "1468000000.000000"},
        {R"(" -7 ")", -7, -7.0, true, " -7 "},
        {R"("9007199254740993")", 9007199254740993LL, 9007199254740992.0, true, "9007199254740993"},
        {R"(3.9)", 3, 3.9, true, "3.9"},
        {R"(12)", 12, 12.0, true, "12"},
        {R"(0)", 0, 0.0, false, "0"},
        {R"(1468000000.0)", 1468000000, 1468000000.0, true, "1468000000"},
        {R"(true)", 1, 1.0, true, "1"},
        {R"("YES")", 1, 1.0, true, "YES"},
        {R"("True")", 1, 1.0, true, "True"},
        {R"("no")", 0, 0.0, false, "no"},
        {R"("FALSE")", 0, 0.0, false, "FALSE"},
        {R"("abc")", std::nullopt, std::nullopt, std::nullopt, "abc"},
        {R"("12abc")", std::nullopt, std::nullopt, std::nullopt, "12abc"},
        {R"("")", std::nullopt, std::nullopt, std::nullopt, ""},
        {R"(1e300)", std::nullopt, 1e300, true, "1e+300"},
        {R"([1])", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {R"({"a":1})", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        rt::Json v = json(c.value);
        // The sentinel values show whether a failed conversion wrote to its target; only the
        // integer target is checked for this.
        int64_t i = -99;
        double d = -99;
        bool b = false;
        std::string s = "untouched";
        // convert returns whether it succeeded, and the ternary folds success and value into one
        // optional so a single EXPECT_EQ checks both.
        EXPECT_EQ(ModelMapper::convert(v, i) ? std::optional<int64_t>(i) : std::nullopt, c.integer);
        EXPECT_EQ(ModelMapper::convert(v, d) ? std::optional<double>(d) : std::nullopt, c.real);
        EXPECT_EQ(ModelMapper::convert(v, b) ? std::optional<bool>(b) : std::nullopt, c.yes);
        EXPECT_EQ(ModelMapper::convert(v, s) ? std::optional<std::string>(s) : std::nullopt, c.text);
        if (!c.integer) {
            EXPECT_EQ(i, -99) << "a failed conversion leaves the value alone";
        }
    }
}

// How the screens read a reply's "code" and "total_count": the member converts as a model field would.
TEST(ModelMapperTest, IntegerMemberOfAReply) {
    // integerMember gives nullopt for an absent, null or non-numeric member, and for anything that
    // is not a dictionary (an array, a string, null).
    const struct {
        rt::Json object;
        std::optional<int64_t> code;
    } cases[] = {
        {{{"code", 0}}, 0},
        {{{"code", "3"}}, 3},
        {{{"code", 2.0}}, 2},
        {{{"code", "x"}}, std::nullopt},
        {{{"code", nullptr}}, std::nullopt},
        {{{"msg", "ok"}}, std::nullopt},
        {rt::Json::array({0}), std::nullopt},
        {"code", std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModelMapper::integerMember(c.object, "code"), c.code) << c.object;
}

// One reading of a reply's "code" for every screen; only screens that show a list read an absent code as 0.
TEST(ModelMapperTest, ReplyCodeReadsNumbersAndDecimalTextsOnly) {
    const std::optional<int64_t> none;
    // These readers are stricter than convert: " 0", "0.5", 0.5, true and "yes" all fail, although
    // convert accepts " -7 " and "YES". "99999999999999999999" overflows int64 and also fails. The
    // two readers differ only when no code is present (absent, null, or a reply that is not an
    // object), where shownReplyCode gives 0.
    const struct {
        rt::Json reply;
        std::optional<int64_t> code;  // a screen that changes something
        std::optional<int64_t> shown; // a screen that only shows
    } cases[] = {
        {{{"code", 0}}, 0, 0},
        {{{"code", "0"}}, 0, 0},
        {{{"code", "-2"}}, -2, -2},
        {{{"code", 7}, {"msg", "满"}}, 7, 7},
        {{{"code", 2.0}}, 2, 2},
        {{{"code", 0.5}}, none, none},
        {{{"code", "0.5"}}, none, none},
        {{{"code", " 0"}}, none, none},
        {{{"code", ""}}, none, none},
        {{{"code", "x"}}, none, none},
        {{{"code", true}}, none, none},
        {{{"code", "yes"}}, none, none},
        {{{"code", rt::Json::array({0})}}, none, none},
        {{{"code", "99999999999999999999"}}, none, none},
        {{{"code", nullptr}}, none, 0},
        {{{"msg", "ok"}}, none, 0},
        {rt::Json::object(), none, 0},
        {rt::Json::array({0}), none, 0},
        {5, none, 0},
        {nullptr, none, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ModelMapper::replyCode(c.reply), c.code) << c.reply;
        EXPECT_EQ(ModelMapper::shownReplyCode(c.reply), c.shown) << c.reply;
    }
}

TEST(ModelMapperTest, ProgrammeFillsFromTextsAndLeavesDefaultsForNullAndMissing) {
    // Traced: "12" becomes 12, the decimal text "1468000000.000000" becomes a double, and 77
    // becomes "77". pg_extend keeps only its dictionary elements, and the server's channel_state 3
    // is ignored.
    auto bill = ModelMapper::make<BillModel>(json(R"({
        "channel_id": "12", "channel_name": "CCTV-5", "pg_id": 900, "pg_name": "决赛",
        "pg_playtime": "1468000000.000000", "pg_endtime": 1468003600,
        "pg_picurl": null, "pg_addtype": "2", "pg_subtitle": 77,
        "pg_extend": [{"team_logo": "http://a", "team_name": "甲"}, "not a team", {"team_name": "乙"}],
        "channel_state": 3, "unknown_key": "ignored"})"));
    ASSERT_TRUE(bill.has_value());
    EXPECT_EQ(bill->channel_id, 12);
    EXPECT_EQ(bill->channel_name, "CCTV-5");
    EXPECT_EQ(bill->pg_id, 900);
    EXPECT_DOUBLE_EQ(bill->pg_playtime, 1468000000.0);
    EXPECT_DOUBLE_EQ(bill->pg_endtime, 1468003600.0);
    EXPECT_EQ(bill->pg_picurl, "") << "null leaves the default";
    EXPECT_EQ(bill->pg_addtype, 2);
    EXPECT_EQ(bill->pre_type, 0) << "missing leaves the default";
    EXPECT_EQ(bill->pg_subtitle, "77") << "a number gives its text";
    // The string element "not a team" is skipped, which is why the second entry is the one named
    // 乙.
    ASSERT_EQ(bill->pg_extend.size(), 2u);
    EXPECT_EQ(bill->pg_extend[0].team_logo, "http://a");
    EXPECT_EQ(bill->pg_extend[0].team_name, "甲");
    EXPECT_EQ(bill->pg_extend[1].team_name, "乙");
    EXPECT_EQ(bill->channel_state, 0) << "the state is computed, never taken from the server";
}

TEST(ModelMapperTest, EachSharedModelFillsFromItsDictionary) {
    // Numeric texts such as "41" and "2" fill integer fields the same way real numbers do.
    auto route = ModelMapper::make<RouteModel>(json(R"({"channel_id": 3, "channel_route_id": "41",
        "channel_route_type": 5, "channel_route_url": "cctv5hd", "channel_route_name": "线路1",
        "channel_route_zoom": "2"})"));
    ASSERT_TRUE(route);
    EXPECT_EQ(route->channel_route_id, 41);
    EXPECT_EQ(route->channel_route_type, 5);
    EXPECT_EQ(route->channel_route_url, "cctv5hd");
    EXPECT_EQ(route->channel_route_zoom, 2);

    // "YES" reads as true, and the number 1.1 fills a text field as "1.1".
    auto info = ModelMapper::make<AppInfoModel>(json(R"({"download_url": "http://d", "force_grade": "YES",
        "min_version": 1.1, "notice": "更新", "target_version": "1.3.0"})"));
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->force_grade);
    EXPECT_EQ(info->min_version, "1.1");
    EXPECT_EQ(info->target_version, "1.3.0");

    // The nested "aps" member has no matching field and is ignored; link_url is absent, so it
    // stays empty.
    auto note = ModelMapper::make<NotificationModel>(json(R"({"pushType": "4", "channel_id": 8,
        "programe_id": "31", "name": "晚间新闻", "aps": {"badge": 1}})"));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->pushType, 4);
    EXPECT_EQ(note->programe_id, 31);
    EXPECT_EQ(note->link_url, "");

    auto epg = ModelMapper::make<EPGModel>(json(R"({"channel_id": 1, "epg_id": "5", "epg_name": "早间",
        "epg_playtime": 1700000000.5, "epg_endtime": "1700003600"})"));
    ASSERT_TRUE(epg);
    EXPECT_DOUBLE_EQ(epg->epg_playtime, 1700000000.5);
    EXPECT_DOUBLE_EQ(epg->epg_endtime, 1700003600.0);

    auto channel = ModelMapper::make<ChannelModel>(json(R"({"channel_id": "9", "channel_name": "体育",
        "channel_picurl": "http://c", "live": "比赛", "live_picurl": null})"));
    ASSERT_TRUE(channel);
    EXPECT_EQ(channel->channel_id, 9);
    EXPECT_EQ(channel->live, "比赛");

    // The text "false" reads as false, and slide_type keeps its default of 0 because the
    // dictionary has no such key.
    auto banner = ModelMapper::make<BannerModel>(json(R"({"slide_link": "http://w", "received": "false",
        "slide_showtime": "5", "pg_playtime": "1468000000.000000"})"));
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->slide_type, 0) << "no action for a banner without a type";
    EXPECT_FALSE(banner->received);
    EXPECT_EQ(banner->slide_showtime, 5);
    EXPECT_DOUBLE_EQ(banner->pg_playtime, 1468000000.0);
}

TEST(ModelMapperTest, OnlyDictionariesMakeModels) {
    // Any top-level value that is not a dictionary gives no model, even an array holding one.
    for (const char* text : {"null", "[]", "\"text\"", "12", "[{\"channel_id\": 1}]"})
        EXPECT_FALSE(ModelMapper::make<ChannelModel>(json(text)).has_value()) << text;
    EXPECT_EQ(ModelMapper::makeShared<ChannelModel>(json("3")), nullptr);

    // Elements 2 and null are dropped, so index 1 is the dictionary with "4". By contrast,
    // makeList given a lone dictionary instead of an array yields an empty list.
    auto list = ModelMapper::makeSharedList<ChannelModel>(json(R"([{"channel_id": 1}, 2, null, {"channel_id": "4"}])"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]->channel_id, 4);
    EXPECT_TRUE(ModelMapper::makeList<ChannelModel>(json(R"({"channel_id": 1})")).empty());
}

} // namespace
