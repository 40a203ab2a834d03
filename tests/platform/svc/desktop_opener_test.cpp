#include "SvcFixture.h"

#include "platform/rt/GlobalQueue.h"
#include "platform/rt/Log.h"
#include "platform/rt/MainLoop.h"
#include "platform/svc/DesktopOpener.h"
#include "support/ConsoleText.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A descriptor of this program that an opener must not get; high enough that no shell uses it for itself.
constexpr int kOwnDescriptor = 117;

// The state letter of a process in /proc ('Z' for one ended and not reaped), or 0 once it is gone.
char stateOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return 0;
    auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
}

// The desktop's opener is a stand-in first on PATH: a script that writes down its process id and whether it got
// one of this program's descriptors, then does what its address asks: "fail" ends with status 3, "killed" ends
// by a signal, "hang" stays until the test lets it go, anything else ends with 0.
class DesktopOpenerTest : public SvcTest {
protected:
    void SetUp() override {
        SvcTest::SetUp();
        wasLogging = rt::logEnabled();
        rt::setLogEnabled(true);
        fs::create_directories(root / "bin");
        std::ofstream(root / "bin" / "xdg-open")
            << "#!/bin/sh\n"
            << "echo $$ >> '" << (root / "pids").string() << "'\n"
            << "if [ -e /proc/$$/fd/" << kOwnDescriptor << " ]; then echo \"$1\" >> '" << (root / "inherited").string()
            << "'; fi\n"
            << "case \"$1\" in\n"
            << "  *hang*) while [ ! -e '" << go().string() << "' ]; do sleep 0.05; done; exit 0;;\n"
            << "  *fail*) exit 3;;\n"
            << "  *killed*) kill -9 $$;;\n"
            << "esac\n"
            << "exit 0\n";
        ::chmod((root / "bin" / "xdg-open").c_str(), 0755);
        const char* path = std::getenv("PATH");
        oldPath = path ? path : "/usr/bin:/bin";
        ::setenv("PATH", ((root / "bin").string() + ":" + oldPath).c_str(), 1);
        // A pipe as an application's connections are: open, and not marked to close in a started program.
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        ASSERT_EQ(::dup2(ends[0], kOwnDescriptor), kOwnDescriptor);
        ::close(ends[0]);
        writeEnd = ends[1];
    }

    void TearDown() override {
        std::ofstream(go()) << "";
        for (pid_t pid : pids())
            for (int i = 0; i < 200 && stateOf(pid) != 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::close(kOwnDescriptor);
        ::close(writeEnd);
        ::setenv("PATH", oldPath.c_str(), 1);
        rt::setLogEnabled(wasLogging);
        SvcTest::TearDown();
    }

    fs::path go() const { return root / "go"; }

    std::vector<pid_t> pids() const {
        std::vector<pid_t> found;
        std::istringstream in(fileBytes(root / "pids"));
        for (pid_t pid; in >> pid;)
            found.push_back(pid);
        return found;
    }

    // Opens each target; the answers arrive in answers, by target.
    void open(const std::vector<std::string>& targets) {
        for (const auto& target : targets)
            svc::DesktopOpener::open(target, [this, target](bool taken) { answers[target] = taken; });
    }

    std::map<std::string, bool> answers;
    std::string oldPath;
    int writeEnd = -1;
    bool wasLogging = true;
};

// How the opener ended says whether it took the target, in one console line each; it gets none of this
// program's descriptors, and it is reaped.
TEST_F(DesktopOpenerTest, TheOpenersEndSaysWhetherItTookTheTarget) {
    struct Case {
        std::string target;
        bool taken;
        std::string said;
        bool started;
    };
    const std::vector<Case> cases = {
        {"https://a.example/ok", true, "opened https://a.example/ok with xdg-open", true},
        {"https://a.example/fail", false, "xdg-open did not open https://a.example/fail (exit status 3)", true},
        {"https://a.example/killed", false, "xdg-open did not open https://a.example/killed (ended by signal 9)", true},
        {"--help", false, "--help was not opened: it is not an address or a file", false},
    };
    ::testing::internal::CaptureStderr();
    for (const auto& c : cases)
        open({c.target});
    const bool all = loop.runUntil([&] { return answers.size() == cases.size(); }, 10);
    const std::string console = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(all) << console;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(answers[c.target], c.taken);
        EXPECT_EQ(linesWith(console, c.target).size(), 1u) << console;
        EXPECT_EQ(linesWith(console, c.said).size(), 1u) << console;
    }
    EXPECT_EQ(fileBytes(root / "inherited"), "") << "an opener got this program's descriptor";
    const auto started = pids();
    EXPECT_EQ(started.size(), 3u);
    for (pid_t pid : started)
        EXPECT_EQ(stateOf(pid), 0) << "opener " << pid << " was not reaped";
}

// Openers that stay (a browser they started runs in front) hold no thread that other work waits for: work
// posted after them runs at once. Each is answered as having taken its target once its time to answer is up,
// and is reaped when it ends later, with no further line.
TEST_F(DesktopOpenerTest, OpenersThatStayHoldNoSharedThreadAndAreReapedWhenTheyEnd) {
    std::vector<std::string> targets;
    for (int i = 0; i < 16; ++i)
        targets.push_back("https://a.example/hang/" + std::to_string(i));
    ::testing::internal::CaptureStderr();
    open(targets);
    std::atomic<bool> ran{false};
    rt::postToGlobal([&ran] { ran = true; });
    const bool ranSoon = loop.runUntil([&] { return ran.load(); }, 10);
    const bool unansweredThen = answers.empty();
    const bool answered = loop.runUntil([&] { return answers.size() == targets.size(); }, 20);
    loop.runUntil([&] { return pids().size() == targets.size(); }, 10);
    const auto started = pids();
    std::vector<char> statesThen;
    for (pid_t pid : started)
        statesThen.push_back(stateOf(pid));
    std::ofstream(go()) << "";
    const bool reaped = loop.runUntil(
        [&] {
            for (pid_t pid : started)
                if (stateOf(pid) != 0)
                    return false;
            return true;
        },
        10);
    const std::string console = ::testing::internal::GetCapturedStderr();

    EXPECT_TRUE(ranSoon) << "other work waited for the openers";
    EXPECT_TRUE(unansweredThen) << "the work ran only once the openers were answered";
    ASSERT_TRUE(answered) << console;
    for (const auto& target : targets) {
        EXPECT_TRUE(answers[target]) << target;
        EXPECT_EQ(linesWith(console, "opened " + target + " with xdg-open (still running)").size(), 1u) << console;
    }
    EXPECT_EQ(linesWith(console, "/hang/").size(), targets.size()) << "one line each:\n" << console;
    ASSERT_EQ(started.size(), targets.size());
    for (char state : statesThen)
        EXPECT_NE(state, 'Z') << "answered openers still run";
    EXPECT_TRUE(reaped) << "an opener that ended late was left unreaped";
    EXPECT_EQ(fileBytes(root / "inherited"), "");
}

TEST(DesktopOpenerShownTest, ATargetIsShownEscapedAndCutWhereACharacterEnds) {
    std::string chinese;
    for (int i = 0; i < 67; ++i)
        chinese += "中";
    const std::string a199(199, 'a');
    struct Case {
        const char* what;
        std::string target;
        std::string shown;
    } cases[] = {
        {"controls escaped", "https://a.example/x\n\x7f", "https://a.example/x\\x0a\\x7f"},
        {"200 bytes whole", std::string(200, 'a'), std::string(200, 'a')},
        {"201 bytes cut", std::string(201, 'a'), std::string(200, 'a') + "..."},
        {"cut before the character the bound splits", chinese, chinese.substr(0, 198) + "..."},
        {"cut before a lead byte at the bound", a199 + "中", a199 + "..."},
        // Bytes that are no characters are not walked back over: only a sequence that could still go on is cut.
        {"stray continuation bytes", std::string(201, '\x80'), std::string(200, '\x80') + "..."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(svc::DesktopOpener::shown(c.target), c.shown) << c.what;
}

} // namespace
