/*
 * Checks how log lines are named and escaped. linesOf captures console output while a function
 * runs and splits it into lines. The first test logs from member functions, closures nested in
 * them, a template, a free function, a functor, a namespace-scope closure and a stored
 * std::function, and expects each prefix to name the operation holding the code. The second feeds
 * logName compiler-spelled signatures directly, and the third checks that escapeControls and
 * OMBRA_LOG keep outside text to one line.
 */
#include "platform/rt/Log.h"

#include "support/ConsoleText.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Console lines written while fn runs.
std::vector<std::string> linesOf(const std::function<void()>& fn) {
    std::vector<std::string> lines;
    std::istringstream in(consoleTextWhile(fn));
    // getline drops each newline, so the collected lines hold text only.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A closure at namespace scope has no holding function.
const auto looseClosure = [] { OMBRA_LOG("loose {}", 1); };

void freeOperation() {
    OMBRA_LOG("free");
}

struct Functor {
    void operator()() const { OMBRA_LOG("functor"); }
};

class Reporter {
public:
    void report(int n) {
        OMBRA_LOG("member {}", n);
        auto later = [n] { OMBRA_LOG("closure {}", n); };
        later();
        auto generic = [](auto value) {
            auto inner = [&] { OMBRA_LOG("nested {}", value); };
            inner();
        };
        generic(std::string("x"));
    }
    // Expected as Reporter::each, without the template argument.
    template <class T> static void each(const std::vector<T>& items) {
        for (const auto& item : items)
            [&] { OMBRA_LOG("templated {}", item); }();
    }
};

// Closures take the name of the function that holds them, however deep, generic or stored;
// Functor's call operator is named by its class alone.
TEST(LogTest, EveryLineIsNamedAfterTheOperationThatHoldsIt) {
    auto lines = linesOf([] {
        Reporter().report(7);
        Reporter::each(std::vector<int>{3});
        freeOperation();
        Functor{}();
        looseClosure();
        std::function<void()> stored = [] { OMBRA_LOG("stored"); };
        stored();
    });
    const std::vector<std::string> expected = {
        "Reporter::report: member 7", "Reporter::report: closure 7",
        "Reporter::report: nested x", "Reporter::each: templated 3",
        "freeOperation: free",        "Functor: functor",
        "log_test: loose 1",          "LogTest_EveryLineIsNamedAfterTheOperationThatHoldsIt_Test::TestBody: stored",
    };
    EXPECT_EQ(lines, expected);
    // No line may carry the operator() of a closure or functor.
    for (const auto& line : lines)
        EXPECT_EQ(line.find("operator()"), std::string::npos) << line;
}

TEST(LogTest, NamesFromBothCompilersSpellings) {
    struct Case {
        const char* spelled;
        const char* name;
    };
    const Case cases[] = {
        // clang
        {"static int AppLauncher::run(const AppSettings &)", "AppLauncher::run"},
        {"auto AdViewController::getConfiguration()::(anonymous class)::operator()(const rt::Json &) const",
         "AdViewController::getConfiguration"},
        {"auto ns::C::m(int)::(anonymous class)::operator()(int)::(anonymous class)::operator()() const", "C::m"},
        {"std::map<int, int> ns::C::r(const std::string &)", "C::r"},
        {"auto (anonymous namespace)::load(std::function<void ()>)::(anonymous class)::operator()() const", "load"},
        {"auto (anonymous namespace)::(anonymous class)::operator()() const", "Source"},
        {"void net::HttpServer::Session::read()", "Session::read"},
        {"void F::operator()() const", "F"},
        {"F::~F()", "F::~F"},
        // g++
        {"AdViewController::getConfiguration()::<lambda(const rt::Json&)>", "AdViewController::getConfiguration"},
        {"ns::C::t<std::__cxx11::basic_string<char> >(std::__cxx11::basic_string<char>)::<lambda()>", "C::t"},
        {"{anonymous}::load(std::function<void()>)::<lambda()>", "load"},
        {"{anonymous}::<lambda()>", "Source"},
        {"std::function<void()> ns::make(int)", "ns::make"},
    };
    // Each spelling is read with Source.cpp as the file. The cases expect only the last class and
    // the operation kept for members, but the namespace kept for a free function (ns::make).
    // Return types, parameters and template arguments are dropped, and a closure with no holding
    // function is named after the file stem.
    for (const auto& c : cases)
        EXPECT_EQ(rt::logName(c.spelled, "src/platform/net/Source.cpp"), c.name) << c.spelled;
}

TEST(LogTest, ControlCharactersFromOutsideAreWrittenEscapedOnTheirOwnLine) {
    struct Case {
        std::string text;
        const char* written;
    } cases[] = {
        {"plain words, 中文 and ünïcode", "plain words, 中文 and ünïcode"},
        {"id=x\nOrvRequestService::requestWithCommand: forged", "id=x\\nOrvRequestService::requestWithCommand: forged"},
        {"a\r\nb\tc", "a\\r\\nb\\tc"},
        {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"del\x7f", "del\\x7f"},
        {"csi\xc2\x9bm and nel\xc2\x85", "csi\\u009bm and nel\\u0085"}, // the 8-bit controls, as UTF-8
        {"\x9bm bare", "\\x9bm bare"},                                  // and as bare bytes
        {"cut \xe4\xb8", "cut \\xe4\\xb8"},                             // a sequence cut short
        {"overlong \xc0\xaf and \xe0\x80\xaf", "overlong \\xc0\\xaf and \\xe0\\x80\\xaf"},
        {"cut \xe4\xb8"
         "x and \xf0\x9f\x98"
         "y",
         "cut \\xe4\\xb8x and \\xf0\\x9f\\x98y"},                // cut mid-line
        {"long \xf0\x80\x80\xaf", "long \\xf0\\x80\\x80\\xaf"},  // overlong in four bytes
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"}, // no character
        {"past U+10FFFF \xf4\x90\x80\x80", "past U+10FFFF \\xf4\\x90\\x80\\x80"},
        {"emoji \xf0\x9f\x98\x80 whole", "emoji \xf0\x9f\x98\x80 whole"},
        {"nbsp\xc2\xa0ok", "nbsp\xc2\xa0ok"},
        // What turns the rest of a line around or hides it: direction marks, embeddings, overrides, isolates,
        // the line and paragraph separators, and invisible format characters.
        {"user \xe2\x80\xaetxt.exe", "user \\u202etxt.exe"},
        {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad", "\\u202a\\u202b\\u202c\\u202d"},
        {"\xe2\x81\xa6"
         "a\xe2\x81\xa7"
         "b\xe2\x81\xa8"
         "c\xe2\x81\xa9",
         "\\u2066a\\u2067b\\u2068c\\u2069"},
        {"one\xe2\x80\xa8two\xe2\x80\xa9three", "one\\u2028two\\u2029three"},
        {"\xe2\x80\x8eltr \xe2\x80\x8frtl \xd8\x9c"
         "alm",
         "\\u200eltr \\u200frtl \\u061calm"},
        {"zero\xe2\x80\x8bwidth\xef\xbb\xbf"
         "bom",
         "zero\\u200bwidth\\ufeffbom"},
        {"مرحبا — right to left by itself", "مرحبا — right to left by itself"}, // no mark: kept as it is
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(rt::escapeControls(c.text), c.written);
        auto lines = linesOf([&] { OMBRA_LOG("said {}", c.text); });
        // Exactly one line: an escaped newline cannot start a second line that reads as another
        // operation's entry.
        ASSERT_EQ(lines.size(), 1u);
        // The lambda is held by the test body, so its generated class name and TestBody form the
        // prefix.
        EXPECT_EQ(lines[0], std::string("LogTest_ControlCharactersFromOutsideAreWrittenEscapedOnTheirOwnLine_Test::"
                                        "TestBody: said ") +
                                c.written);
    }
}

} // namespace
