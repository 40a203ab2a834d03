/*
 * Runs the ombratv command once for each bad argument or settings file and checks that each run is
 * refused the same way. Each refusal must exit with status 2 and print exactly one line that
 * starts with "ombratv: " and holds the expected text. SetUp builds a temporary folder with one
 * fixture for each kind of failure, and TearDown restores write permission before deleting it. All
 * cases are started together, each as its own process, and their results are collected afterwards.
 * Snapshots of the folder taken before and after must match, which shows that no refused run
 * created, removed or resized anything.
 */
#include "OmbratvProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Bad input to the ombratv command: every case is refused with one line naming what is wrong and exit status 2,
// before anything starts, so nothing is written anywhere.
class OmbratvBadInputTest : public ::testing::Test {
protected:
    // Each fixture below is named by at least one case row in the test, so renaming one means
    // changing the matching rows.
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "ombratv-bad-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, so tmpl then holds the path of the folder
        // it created.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        std::ofstream(dir / "afile") << "not a folder";
        fs::create_directories(dir / "afolder");
        std::ofstream(dir / "badport.conf") << "# the server\napp-server = 127.0.0.1:70000\n";
        std::ofstream(dir / "secret.conf") << "share-app-key\n";
        // A default settings file that is a folder, in a configuration home of its own.
        fs::create_directories(dir / "folder-config" / "ombratv" / "ombratv.conf");
        std::ofstream(dir / "locked.conf") << "map-key = x\n";
        // With no permission bits the file can't be read, except by root, so its row is marked
        // refusedByPermissions.
        fs::permissions(dir / "locked.conf", fs::perms::none);
        fs::create_directories(dir / "locked");
        // Read and exec without write let the folder be listed but not written into, so creating a
        // file or subfolder in it fails.
        fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overloads report failures in ec instead of throwing, so cleanup can't
        // throw out of TearDown.
        fs::permissions(dir / "locked", fs::perms::owner_all, ec);
        fs::remove_all(dir, ec);
    }

    // Every path under the test's folder, with each file's size.
    std::set<std::string> snapshot() const {
        std::set<std::string> out;
        // Folders end with "/" and files end with their size, for example ".../afile 12", so a
        // new, removed or resized entry changes the set.
        for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it)
            out.insert(it->path().string() + (it->is_regular_file() ? " " + std::to_string(it->file_size()) : "/"));
        return out;
    }

    // The per-test temporary folder; every fixture path and every HOME and XDG variable given to
    // the command points inside it.
    fs::path dir;
};

// A run counts only if it exits with 2, prints one prefixed line containing the row's text, and
// leaves the folder unchanged.
TEST_F(OmbratvBadInputTest, EachIsOneLineAndExitTwoBeforeAnythingStarts) {
    const std::string d = dir.string();
    struct Case {
        std::vector<std::string> args;
        std::string said;                  // what the line must hold
        bool refusedByPermissions = false; // root passes permission bits, so these rows need another user
        // Names the subfolder of dir used as XDG_CONFIG_HOME; only the "folder-config" row points
        // it at a folder whose default settings file is a directory.
        const char* configHome = "config";
    };
    std::vector<Case> cases = {
        // The settings file.
        {{"--config", d + "/missing.conf"}, "cannot read " + d + "/missing.conf: no such file"},
        {{"--config", d + "/afolder"}, "cannot read " + d + "/afolder: it is a folder"},
        {{"--config", d + "/locked.conf"}, "cannot read " + d + "/locked.conf: Permission denied", true},
        {{}, "cannot read " + d + "/folder-config/ombratv/ombratv.conf: it is a folder", false, "folder-config"},
        {{"--config", d + "/badport.conf"}, d + "/badport.conf: line 2: app-server: port 70000 is outside 1-65535"},
        {{"--config", d + "/secret.conf"}, d + "/secret.conf: line 1: expected \"key = value\""},
        {{"--config"}, "--config needs a file"},
        {{"--config", ""}, "--config needs a file"},
        // The data and cache folders.
        {{"--data-dir", d + "/afile/sub"}, "cannot write to " + d + "/afile/sub: Not a directory"},
        {{"--data-dir", d + "/afile"}, "cannot write to " + d + "/afile: Not a directory"},
        {{"--data-dir", d + "/locked"}, "cannot write to " + d + "/locked: Permission denied", true},
        {{"--data-dir", d + "/locked/data"}, "cannot write to " + d + "/locked/data: Permission denied", true},
        {{"--data-dir", ""}, "--data-dir: a folder expected, got nothing"},
        {{"--data-dir", "~nobody/data"}, "--data-dir: \"~nobody/data\": only \"~/\" is understood as the home folder"},
        {{"--cache-dir", d + "/afile/cache"}, "cannot write to " + d + "/afile/cache: Not a directory"},
        // The servers.
        {{"--app-server", "127.0.0.1:70000"}, "--app-server: port 70000 is outside 1-65535"},
        {{"--app-server", "127.0.0.1:0"}, "--app-server: port 0 is outside 1-65535"},
        {{"--app-server", "127.0.0.1:notaport"}, "--app-server: port \"notaport\" is not a number"},
        {{"--app-server", "http://127.0.0.1:8090"}, "--app-server: HOST:PORT expected, got \"http://127.0.0.1:8090\""},
        {{"--stream-server", "::1"}, "--stream-server: HOST:PORT expected, got \"::1\" (an IPv6 address goes in"},
        {{"--stream-server", "[::1"}, "--stream-server: HOST:PORT expected, got \"[::1\""},
        {{"--stream-server", "127.0.0.1:65536"}, "--stream-server: port 65536 is outside 1-65535"},
        // The window and the scripted run.
        {{"--scale", "nan"}, "--scale: a number expected, got \"nan\""},
        {{"--scale", "9"}, "--scale: 9 is outside 0.5-4"},
        {{"--scale", "1.5x"}, "--scale: a number expected, got \"1.5x\""},
        {{"--size", "0x0"}, "--size: 0x0 is outside 100-4000 points a side"},
        {{"--size", "wide"}, "--size: WIDTHxHEIGHT expected, got \"wide\""},
        {{"--size", "667x375"}, "--size: 667x375 is wider than tall"},
        {{"--size", "4000x4000", "--scale", "4"},
         "--size 4000x4000 at scale 4 is a picture of 16000x16000 pixels, more than 4096 a side"},
        {{"--after", "abc"}, "--after: a number of seconds expected, got \"abc\""},
        {{"--after", "-1"}, "--after: -1 seconds is before the start"},
        {{"--after", "1e400"}, "--after: \"1e400\" seconds is too far off"},
        {{"--tap", "10,10@-1"}, "--tap: X,Y@SECONDS expected (points, seconds after the start), got \"10,10@-1\""},
        {{"--pan", "1,2@1"}, "--pan: X1,Y1,X2,Y2@SECONDS expected"},
        {{"--screenshot", ""}, "--screenshot: a file expected, got nothing"},
        {{"--screenshot", d + "/afile/shot.png"}, "--screenshot: cannot write to " + d + "/afile: Not a directory"},
        {{"--screenshot", d + "/afolder"}, "--screenshot: " + d + "/afolder is a folder"},
        {{"--screenshot", d + "/locked/shot.png"},
         "--screenshot: cannot write to " + d + "/locked: Permission denied",
         true},
        // The options themselves.
        {{"--bogus"}, "unknown option \"--bogus\" (ombratv --help lists the options)"},
        {{"stray"}, "unknown option \"stray\""},
        {{"--app-server"}, "--app-server needs a value (ombratv --help lists the options)"},
    };
    // A folder no one may write in, root included: sysfs takes no new files.
    if (fs::is_directory("/sys/kernel")) {
        // These rows have no refusedByPermissions flag because they must fail even for root.
        cases.push_back({{"--data-dir", "/sys/kernel"}, "cannot write to /sys/kernel: Permission denied"});
        cases.push_back(
            {{"--screenshot", "/sys/kernel/shot.png"}, "--screenshot: cannot write to /sys/kernel: Permission denied"});
    }

    // Under root, permission bits don't stop access, so the rows that depend on them are skipped.
    const bool root = ::geteuid() == 0;
    // Taken before any process starts, so any file a refused run leaves behind shows up in the
    // final comparison.
    const auto before = snapshot();
    // The cases run side by side, each is its own process with its own console file.
    struct Run {
        // Points into cases, which is not changed after this loop begins, so the pointer stays
        // valid.
        const Case* c;
        std::string label;
        fs::path console;
        std::unique_ptr<OmbratvProcess> command;
    };
    std::vector<Run> runs;
    for (const auto& c : cases) {
        if (c.refusedByPermissions && root)
            continue;
        // The console file goes in the system temp folder rather than dir, so it never appears in
        // the snapshot. Its name holds the pid and run index, so parallel runs and test binaries
        // never share a file.
        Run run{&c,
                {},
                fs::temp_directory_path() /
                    ("ombratv-bad-" + std::to_string(::getpid()) + "-" + std::to_string(runs.size())),
                nullptr};
        for (const auto& a : c.args)
            run.label += "[" + a + "] ";
        // A good data folder and cache folder come first, so each case's own value is the one that counts.
        std::vector<std::string> args = {"--headless", "--data-dir", d + "/data", "--cache-dir", d + "/cache"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // HOME and the XDG folders all point under dir, so any default path the command falls back
        // on is still covered by the snapshot.
        run.command = std::make_unique<OmbratvProcess>(
            args,
            std::vector<std::pair<std::string, const char*>>{{"HOME", d.c_str()},
                                                             {"XDG_CONFIG_HOME", (dir / c.configHome).c_str()},
                                                             {"XDG_DATA_HOME", (dir / "share").c_str()},
                                                             {"XDG_CACHE_HOME", (dir / "cache-home").c_str()}},
            run.console);
        ASSERT_TRUE(run.command->started());
        runs.push_back(std::move(run));
    }
    for (auto& run : runs) {
        // The streamed message gives the meaning of waitForExit's special values: -1 means still
        // running and -2 means ended by a signal.
        EXPECT_EQ(run.command->waitForExit(), 2) << run.label << "(-1: still running, -2: ended by a signal)";
        const std::string said = run.command->console();
        // Removed right after reading, so the temp folder doesn't keep one console file per case.
        fs::remove(run.console);
        // Counting newlines checks that the refusal is exactly one finished line.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << run.label << said;
        // rfind starting at position 0 can only match at the start, so this checks the line begins
        // with "ombratv: ".
        EXPECT_EQ(said.rfind("ombratv: ", 0), 0u) << run.label << said;
        // A substring check lets a row give only the start of a long message, as the IPv6 row
        // does.
        EXPECT_NE(said.find(run.c->said), std::string::npos)
            << run.label << "\n  said: " << said << "  wanted: " << run.c->said;
    }
    // Equal sets show that no run created, removed or resized anything under dir.
    EXPECT_EQ(snapshot(), before) << "a refused start wrote something";
}

} // namespace
