#include "OmbratvProcess.h"
#include "OmbratvServerTest.h"
#include "app/AdViewController.h"
#include "browse/HomeViewController.h"
#include "platform/device/Device.h"
#include "platform/net/HttpServer.h"
#include "platform/rt/Json.h"
#include "platform/rt/Limits.h"
#include "platform/store/KeyedArchive.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageCache.h"
#include "platform/web/WebPageProcess.h"
#include "support/ConsoleText.h"
#include "support/PageBytes.h"
#include "support/PictureBytes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// What a hostile server sends the ombratv command at its start: banner pictures that declare more pixels than
// any screen shows, and replies nested far deeper than any real one. The command refuses each with one line
// and keeps none of it, so the next start is as clean as the first.
class OmbratvHostileTest : public OmbratvServerTest {
protected:
    void SetUp() override {
        OmbratvServerTest::SetUp();
        pictures.setHandler([this](const net::HttpRequest& req, std::shared_ptr<net::HttpResponder> out) {
            std::lock_guard lock(mutex);
            ++hits[req.path];
            auto it = bodies.find(req.path);
            if (it == bodies.end() && req.path.rfind("/fat", 0) == 0 && req.path.ends_with(".png"))
                out->respond(200, {{"Content-Type", "image/png"}}, fat);
            else if (it == bodies.end())
                out->respond(404);
            else
                out->respond(200, {{"Content-Type", req.path.ends_with(".html") ? "text/html" : "image/png"}},
                             it->second);
        });
        ASSERT_TRUE(pictures.start());
        // The guide pages were seen by an earlier run, so the start goes on to the tabs and the home page.
        fs::path defaults = data() / "app" / "Library" / "Preferences" / "defaults.json";
        fs::create_directories(defaults.parent_path());
        std::ofstream(defaults) << rt::dumpJson(
            rt::Json{{AdViewController::kGuideVersionKey, device::Device::bundle().version.value_or("")}});
    }
    void TearDown() override {
        pictures.stop();
        OmbratvServerTest::TearDown();
    }

    fs::path data() const { return dir / "data"; }
    fs::path caches() const { return dir / "cache" / "ombratv"; }
    std::string pictureUrl(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(pictures.port()) + path;
    }
    int hitsOn(const std::string& path) {
        std::lock_guard lock(mutex);
        return hits[path];
    }

    // Started headless; a screenshot after the given seconds when a file is named, and the touches given.
    std::unique_ptr<OmbratvProcess> start(const std::string& console, const fs::path& shot = {}, double after = 0,
                                          const std::vector<std::string>& touches = {}) {
        const std::string home = dir.string(), cache = (dir / "cache").string();
        std::vector<std::string> args = {
            "--data-dir",      data().string(), "--app-server", "127.0.0.1:" + std::to_string(server.port()),
            "--stream-server", "127.0.0.1:9",   "--headless"};
        if (!shot.empty())
            args.insert(args.end(), {"--screenshot", shot.string(), "--after", std::to_string(after)});
        args.insert(args.end(), touches.begin(), touches.end());
        return std::make_unique<OmbratvProcess>(
            args,
            std::vector<std::pair<std::string, const char*>>{{"HOME", home.c_str()},
                                                             {"XDG_CONFIG_HOME", home.c_str()},
                                                             {"XDG_CACHE_HOME", cache.c_str()},
                                                             {"XDG_DATA_HOME", nullptr}},
            dir / console);
    }

    static std::string nested(int depth) {
        return std::string(size_t(depth), '[') + "0" + std::string(size_t(depth), ']');
    }

    net::HttpServer pictures;
    std::mutex mutex;
    std::map<std::string, int> hits;
    std::map<std::string, std::string> bodies;
    std::string fat; // what every picture "/fat….png" is
};

TEST_F(OmbratvHostileTest, BombBannerPicturesAndDeepRepliesAreRefusedInOneLineAndNothingOfThemIsKept) {
    using namespace picture_bytes;
    // A PNG that declares 20000x20000, and a GIF of 4097x4097 that a decoder would even fill (64 MB of one colour).
    bodies["/bomb.png"] = pngDeclaring(20000, 20000);
    bodies["/wide.gif"] = gifOf(4097, 4097);
    const std::string bomb = pictureUrl("/bomb.png"), wide = pictureUrl("/wide.gif");
    auto banner = [](const std::string& picture) {
        return rt::Json{
            {"slide_title", "周末体育大放送"}, {"slide_type", 1}, {"channel_id", 12}, {"slide_picture", picture}};
    };
    server.setReply("index", {{"code", 0}, {"msg", ""}, {"data", {{"slide", {banner(bomb), banner(wide)}}}}});
    // The remote configuration, 600 levels deep: asked at every start.
    server.setReplyText("get_text", "{\"code\":0,\"data\":{\"map\":" + nested(598) + "}}");

    const std::string refusedBomb = "refused the picture at " + bomb + ": 20000x20000 pixels";
    const std::string refusedWide = "refused the picture at " + wide + ": 4097x4097 pixels";
    const std::string deepText = "get_text: unreadable reply (status 200): The reply nests deeper than " +
                                 std::to_string(rt::kMaxJsonDepthLevels) + " levels.";
    const fs::path shot = dir / "home.png";
    {
        auto first = start("first.txt", shot, 2);
        ASSERT_TRUE(first->waitFor(
            [&] {
                const std::string said = first->console();
                return !linesWith(said, refusedBomb).empty() && !linesWith(said, refusedWide).empty() &&
                       !linesWith(said, deepText).empty() && !linesWith(said, "screenshot written").empty();
                // The screenshot waits for the home page to come to rest, which a busy machine makes late.
            },
            std::chrono::seconds(150)))
            << first->console();
        ASSERT_TRUE(first->running());
        ASSERT_EQ(first->stop(), 0) << first->console();
        const std::string said = first->console();
        EXPECT_EQ(linesWith(said, bomb).size(), 1u) << said;
        EXPECT_EQ(linesWith(said, wide).size(), 1u) << said;
        EXPECT_EQ(linesWith(said, deepText).size(), 1u) << said;
    }
    // Kept for a person to look at: the home page with the banner's placeholder.
    const char* out = std::getenv("OMBRA_TEST_BINARY_DIR");
    fs::path kept = fs::path(out ? out : ".") / "renders" / "app" / "ombratv_bomb_banner.png";
    fs::create_directories(kept.parent_path());
    fs::copy_file(shot, kept, fs::copy_options::overwrite_existing);
    EXPECT_EQ(hitsOn("/bomb.png"), 1) << "one fetch for every banner view of the address";
    EXPECT_EQ(hitsOn("/wide.gif"), 1);
    const fs::path pictureCache = caches() / ui::ImageCache::kFolderName;
    EXPECT_TRUE(!fs::exists(pictureCache) || fs::is_empty(pictureCache)) << "a refused picture was kept";
    EXPECT_FALSE(fs::exists(caches() / AdViewController::kConfigurationFile)) << "the deep configuration was kept";
    const std::string homeCache = fileBytes(caches() / HomeViewController::kCacheFile);
    ASSERT_FALSE(homeCache.empty()) << "the home page's reply is kept";

    // An earlier program kept the large picture as it came; the next start meets it in the picture cache, and the
    // home page's reply is now 600 levels deep.
    ui::ImageCache earlier(pictureCache);
    ASSERT_TRUE(earlier.storeOnDisk(wide, bodies["/wide.gif"]));
    server.setReplyText("index", "{\"code\":0,\"data\":{\"banner\":[],\"x\":" + nested(598) + "}}");
    const std::string deletedWide = "deleted the kept picture for " + wide + ": 4097x4097 pixels";
    const std::string deepIndex = "index: unreadable reply (status 200): The reply nests deeper than " +
                                  std::to_string(rt::kMaxJsonDepthLevels) + " levels.";
    {
        auto second = start("second.txt");
        ASSERT_TRUE(second->waitFor([&] {
            const std::string said = second->console();
            return !linesWith(said, deletedWide).empty() && !linesWith(said, refusedWide).empty() &&
                   !linesWith(said, refusedBomb).empty() && !linesWith(said, deepIndex).empty() &&
                   !linesWith(said, deepText).empty();
        })) << second->console();
        ASSERT_TRUE(second->running());
        ASSERT_EQ(second->stop(), 0) << second->console();
        const std::string said = second->console();
        EXPECT_EQ(linesWith(said, deletedWide).size(), 1u) << said;
        EXPECT_EQ(linesWith(said, deepIndex).size(), 1u) << said;
    }
    EXPECT_TRUE(fs::is_empty(pictureCache)) << "the kept picture that does not decode is gone";
    EXPECT_EQ(fileBytes(caches() / HomeViewController::kCacheFile), homeCache)
        << "the deep reply did not take the place of the last good one";
}

// The most memory the process has held so far (its VmHWM), in bytes.
uint64_t peakMemory(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoull(line.substr(6)) << 10;
    return 0;
}

// A banner picture of a few hundred kilobytes that declares one pixel and whose data inflates to half a gigabyte:
// a decoder that trusts the data takes all of it, and the next start would again.
TEST_F(OmbratvHostileTest, BannerPicturesThatInflatePastTheirSizeAreRefusedInOneLineAndNeverKept) {
    using namespace picture_bytes;
    bodies["/inflates.png"] = pngOfZeros(1, 1, 8, 0, false, uint64_t(512) << 20);
    const std::string bomb = pictureUrl("/inflates.png");
    auto banner = [&](const char* title) {
        return rt::Json{{"slide_title", title}, {"slide_type", 1}, {"channel_id", 12}, {"slide_picture", bomb}};
    };
    server.setReply("index",
                    {{"code", 0}, {"msg", ""}, {"data", {{"slide", {banner("周末体育"), banner("今晚直播")}}}}});
    const std::string refused =
        "refused the picture at " + bomb + ": a PNG whose image data inflates past the 2 bytes its 1x1 pixels take";
    const std::string deleted = "deleted the kept picture for " + bomb +
                                ": a PNG whose image data inflates past the 2 bytes its 1x1 pixels take";
    // Far above what the command holds without the pictures (about 110 MiB in this build), far below what decoding
    // one would take.
    const uint64_t bound = uint64_t(400) << 20;
    const fs::path pictureCache = caches() / ui::ImageCache::kFolderName;
    {
        auto first = start("first.txt");
        ASSERT_TRUE(first->waitFor([&] { return !linesWith(first->console(), refused).empty(); })) << first->console();
        const uint64_t peak = peakMemory(first->pid());
        ASSERT_EQ(first->stop(), 0) << first->console();
        EXPECT_LT(peak, bound) << (peak >> 20) << " MiB";
        EXPECT_EQ(linesWith(first->console(), bomb).size(), 1u) << first->console();
    }
    EXPECT_EQ(hitsOn("/inflates.png"), 1);
    EXPECT_TRUE(!fs::exists(pictureCache) || fs::is_empty(pictureCache)) << "the refused picture was kept";

    // An earlier program kept it as it came: the next start deletes it, asks once more and is refused again.
    ui::ImageCache earlier(pictureCache);
    ASSERT_TRUE(earlier.storeOnDisk(bomb, bodies["/inflates.png"]));
    {
        auto second = start("second.txt");
        ASSERT_TRUE(second->waitFor([&] {
            const std::string said = second->console();
            return !linesWith(said, deleted).empty() && !linesWith(said, refused).empty();
        })) << second->console();
        const uint64_t peak = peakMemory(second->pid());
        ASSERT_EQ(second->stop(), 0) << second->console();
        EXPECT_LT(peak, bound) << (peak >> 20) << " MiB";
        EXPECT_EQ(linesWith(second->console(), deleted).size(), 1u) << second->console();
        EXPECT_EQ(linesWith(second->console(), refused).size(), 1u) << second->console();
    }
    EXPECT_TRUE(fs::is_empty(pictureCache)) << "the kept picture that inflates past its size is gone";
}

// The processor time the process has had so far, in seconds.
double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the command's name, which is in parentheses and may hold anything.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

TEST_F(OmbratvHostileTest, AStopWhileALargePageIsLaidOutEndsTheRunCleanlyAndKeepsWhatItStored) {
    // A banner that opens a web page of as many words as a page may lay out: laying it out keeps its page helper
    // busy for longer than a stop may wait, and the stop ends the helper with the run.
    bodies["/page.html"] = "<html><body><p>" + page_bytes::oneLetterWords(4 << 20) + "</p></body></html>";
    server.setReply("index", {{"code", 0},
                              {"msg", ""},
                              {"data",
                               {{"slide",
                                 {{{"slide_title", "长页面"},
                                   {"slide_type", 3},
                                   {"slide_link", pictureUrl("/page.html")},
                                   {"slide_picture", ""}}}}}}});
    {
        auto first = start("first.txt", {}, 0, {"--tap", "187,150@2.5"});
        ASSERT_TRUE(first->waitFor([&] { return hitsOn("/page.html") > 0; })) << first->console();
        EXPECT_EQ(first->stop(), 0) << "(-1: still running, -2: ended by a signal)\n" << first->console();
        const std::string said = first->console();
        // One stop line: the clean one, or the watchdog's where a busy machine keeps the main loop past its grace.
        EXPECT_EQ(linesWith(said, "AppLauncher::run: stopped").size() + linesWith(said, "without finishing").size(), 1u)
            << said;
    }
    // What the run stored is there for the next one: the user id the server gave, sent with every request, and a
    // store that opens as it was left.
    server.clearRequests();
    server.setReply("index", {{"code", 0}, {"msg", ""}, {"data", {{"slide", rt::Json::array()}}}});
    auto second = start("second.txt");
    ASSERT_TRUE(second->waitFor([&] { return server.requestCount("index") > 0; })) << second->console();
    EXPECT_EQ(second->stop(), 0) << second->console();
    auto asked = server.lastRequest("index");
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->params.value("user_id", rt::Json()), rt::Json(99)) << asked->params.dump();
    EXPECT_TRUE(linesWith(second->console(), "unreadable").empty()) << second->console();
}

// A banner opens a short page whose Roman-numbered list starts at two thousand million: each marker is a number's
// length, so the page shows (the screenshot after the tap is written) and a SIGINT ends the run with status 0.
TEST_F(OmbratvHostileTest, ARomanListFarPastItsNumeralsShowsBehindABannerAndTheRunStops) {
    std::string page = "<html><body><ol style='list-style-type:upper-roman' start='2000000000'>";
    for (int i = 0; i < 30; ++i)
        page += "<li>第" + std::to_string(i) + "期开奖</li>";
    bodies["/roman.html"] = page + "</ol></body></html>";
    server.setReply("index", {{"code", 0},
                              {"msg", ""},
                              {"data",
                               {{"slide",
                                 {{{"slide_title", "开奖"},
                                   {"slide_type", 3},
                                   {"slide_link", pictureUrl("/roman.html")},
                                   {"slide_picture", ""}}}}}}});
    const fs::path shot = dir / "roman.png";
    auto run = start("roman.txt", shot, 5, {"--tap", "187,150@2.5"});
    ASSERT_TRUE(run->waitFor([&] { return hitsOn("/roman.html") > 0; })) << run->console();
    ASSERT_TRUE(run->waitFor([&] { return fs::exists(shot) && fs::file_size(shot) > 0; })) << run->console();
    EXPECT_EQ(run->stop(SIGINT), 0) << "(-1: still running, -2: ended by a signal)\n" << run->console();
    EXPECT_TRUE(linesWith(run->console(), "stopped without finishing").empty()) << run->console();
}

// The most memory the process has held so far, in MiB.
double peakMiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024;
    return 0;
}

// A banner opens a page of millions of one-letter words, with a picture that has no size of its own (its arrival
// lays the page out again) and a frame of millions more: the run holds no more than a bound above the same run
// with a small page, says in one line each what it cut and what frame it left out, and the next start is as good.
TEST_F(OmbratvHostileTest, AHostilePageBehindABannerStaysWithinItsMemoryAndSaysWhatItCut) {
    using page_bytes::oneLetterWords;
    bodies["/words.html"] = "<html><body><img src='/tall.png'><iframe src='/frame.html'></iframe><p>" +
                            oneLetterWords(size_t(4) << 20) + "</p></body></html>";
    bodies["/frame.html"] = "<html><body><p>" + oneLetterWords(size_t(4) << 20) + "</p></body></html>";
    bodies["/small.html"] = "<html><body><img src='/tall.png'><p>a small page</p></body></html>";
    bodies["/tall.png"] = ui::Image::solid(ui::Color::rgb(0.2, 0.5, 0.8), {300, 900})->pngData();
    auto bannerTo = [&](const std::string& page) {
        server.setReply("index", {{"code", 0},
                                  {"msg", ""},
                                  {"data",
                                   {{"slide",
                                     {{{"slide_title", "页面"},
                                       {"slide_type", 3},
                                       {"slide_link", pictureUrl(page)},
                                       {"slide_picture", ""}}}}}}});
    };
    const std::string cut = "boxes (words, spaces and tags): only its start is laid out";
    const std::string frameLeft = "the frame at " + pictureUrl("/frame.html") + " is not laid out";
    // The address sanitizer of a test build keeps what is freed for a while, which the program does not: the runs
    // measured here free at once.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string kept = sanitizer ? sanitizer : "";
    ::setenv("ASAN_OPTIONS",
             (kept + (kept.empty() ? "" : ":") + "quarantine_size_mb=0:thread_local_quarantine_size_kb=0").c_str(), 1);
    // Shows the page behind the banner until the process has done with it (its picture, once fetched, comes from
    // the cache); its peak memory.
    auto show = [&](const std::string& page, const std::string& console,
                    const std::function<bool(const std::string&)>& shown) {
        auto run = start(console, {}, 0, {"--tap", "187,150@2.5"});
        EXPECT_TRUE(run->waitFor([&] { return hitsOn(page) > 0 && shown(run->console()); }, std::chrono::seconds(180)))
            << run->console();
        // Done once a second passes with little work (laying out takes all of one).
        double before = -1, now = cpuSeconds(run->pid());
        for (int i = 0; i < 120 && run->running() && now - before > 0.3; ++i, now = cpuSeconds(run->pid())) {
            before = now;
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        const double peak = peakMiB(run->pid());
        EXPECT_TRUE(run->running()) << run->console();
        EXPECT_EQ(run->stop(), 0) << run->console();
        const std::string said = run->console();
        EXPECT_EQ(linesWith(said, "AppLauncher::run: stopped").size(), 1u) << said;
        EXPECT_EQ(hitsOn(page) > 0, true);
        return std::make_pair(peak, said);
    };
    bannerTo("/small.html");
    const double own =
        show("/small.html", "small.txt", [&](const std::string&) { return hitsOn("/tall.png") > 0; }).first;
    bannerTo("/words.html");
    for (const char* console : {"first.txt", "second.txt"}) {
        SCOPED_TRACE(console);
        auto [peak, said] =
            show("/words.html", console, [&](const std::string& said) { return !linesWith(said, frameLeft).empty(); });
        EXPECT_LE(peak, own + 512) << "the page took " << peak - own << " MiB";
        EXPECT_EQ(linesWith(said, cut).size(), 1u) << said;
        EXPECT_EQ(linesWith(said, frameLeft).size(), 1u) << said;
    }
    if (sanitizer)
        ::setenv("ASAN_OPTIONS", kept.c_str(), 1);
    else
        ::unsetenv("ASAN_OPTIONS");
}

// Pictures whose cost once fell on the command itself cost at most their picture decoder's helper: the command's
// peak stays within 512 MiB of what it holds with a small page, it stops within five seconds of SIGTERM, nothing
// of a refused picture is kept, and a second start on the same folders holds as well. Banners show `pictures`, or
// open `page` when one is given.
class OmbratvPictureHelperTest : public OmbratvHostileTest {
protected:
    void SetUp() override {
        OmbratvHostileTest::SetUp();
        bodies["/small.html"] = "<html><body><img src='/plain.png'><p>a small page</p></body></html>";
        bodies["/plain.png"] = ui::Image::solid(ui::Color::rgb(0.2, 0.5, 0.8), {300, 150})->pngData();
        // The sanitizer keeps what is freed for a while, which the program does not, and its leak check at the end
        // is no part of the program's stop.
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        kept = sanitizer ? std::optional<std::string>(sanitizer) : std::nullopt;
        ::setenv("ASAN_OPTIONS",
                 (kept.value_or("") + (kept ? ":" : "") +
                  "quarantine_size_mb=0:thread_local_quarantine_size_kb=0:detect_leaks=0")
                     .c_str(),
                 1);
    }
    void TearDown() override {
        if (kept)
            ::setenv("ASAN_OPTIONS", kept->c_str(), 1);
        else
            ::unsetenv("ASAN_OPTIONS");
        OmbratvHostileTest::TearDown();
    }

    void banners(const std::vector<std::string>& pictures, const std::string& page) {
        rt::Json slides = rt::Json::array();
        for (const auto& picture : pictures)
            slides.push_back({{"slide_title", "横幅"},
                              {"slide_type", page.empty() ? 1 : 3},
                              {"channel_id", 12},
                              {"slide_link", page.empty() ? "" : pictureUrl(page)},
                              {"slide_picture", pictureUrl(picture)}});
        server.setReply("index", {{"code", 0}, {"msg", ""}, {"data", {{"slide", slides}}}});
    }

    // One run until its console says all it should and it has little left to do; its peak in MiB, and what it
    // said.
    std::pair<double, std::string> run(const std::string& console, bool tap,
                                       const std::function<bool(const std::string&)>& done) {
        auto process =
            start(console, {}, 0, tap ? std::vector<std::string>{"--tap", "187,150@2.5"} : std::vector<std::string>{});
        EXPECT_TRUE(process->waitFor([&] { return done(process->console()); }, std::chrono::seconds(60)))
            << process->console();
        double before = -1, now = cpuSeconds(process->pid());
        for (int i = 0; i < 30 && process->running() && now - before > 0.3; ++i, now = cpuSeconds(process->pid())) {
            before = now;
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        const double peak = peakMiB(process->pid());
        EXPECT_TRUE(process->running()) << process->console();
        const auto stopping = std::chrono::steady_clock::now();
        EXPECT_EQ(process->stop(), 0) << process->console();
        EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(5));
        return {peak, process->console()};
    }

    void showWithinTheirHelpers(const std::vector<std::string>& pictures, const std::string& page,
                                const std::function<bool(const std::string&)>& done) {
        banners({"/plain.png"}, "/small.html");
        const double own = run("own.txt", true, [&](const std::string&) {
                               return hitsOn("/small.html") > 0 && hitsOn("/plain.png") > 0;
                           }).first;
        banners(pictures, page);
        for (const char* which : {"first", "second"}) {
            SCOPED_TRACE(which);
            auto [peak, said] = run(std::string(which) + ".txt", !page.empty(), done);
            EXPECT_LE(peak, own + 512) << "the pictures took " << peak - own << " MiB\n" << said;
            EXPECT_TRUE(done(said)) << said;
        }
    }

    std::string refusedLine(const std::string& path) const {
        return "refused the picture at " + pictureUrl(path) + ": a PNG of the CgBI variant";
    }
    bool keptOnDisk(const std::string& path) const {
        return fs::exists(ui::ImageCache(caches() / ui::ImageCache::kFolderName).pathFor(pictureUrl(path)));
    }

    std::optional<std::string> kept;
};

// A CgBI banner whose data a standard reader takes for nothing and the variant's reader for a gigabyte.
TEST_F(OmbratvPictureHelperTest, ACgbiBannerIsRefusedInOneLineAndCostsOnlyItsHelper) {
    bodies["/cgbi.png"] = picture_bytes::cgbiPolyglotPng(uint64_t(1) << 30);
    showWithinTheirHelpers({"/cgbi.png", "/cgbi.png"}, "", [&](const std::string& said) {
        return linesWith(said, refusedLine("/cgbi.png")).size() == 1 && !keptOnDisk("/cgbi.png");
    });
}

// The same at one address for each banner: four pictures of a gigabyte each, had the command decoded them.
TEST_F(OmbratvPictureHelperTest, ACgbiAddressForEachBannerIsRefusedInOneLineEachAndCostsOnlyItsHelpers) {
    const std::string cgbi = picture_bytes::cgbiPolyglotPng(uint64_t(1) << 30);
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i) {
        paths.push_back("/cgbi" + std::to_string(i) + ".png");
        bodies[paths.back()] = cgbi;
    }
    showWithinTheirHelpers(paths, "", [&](const std::string& said) {
        for (const auto& path : paths)
            if (linesWith(said, refusedLine(path)).size() != 1 || keptOnDisk(path))
                return false;
        return true;
    });
}

// A page of 64 pictures of one pixel each padded to 16 MiB: the page's bytes of files hold (one line says so) at
// each start, and what the two starts kept stays within what their pages may take and the picture cache's size.
TEST_F(OmbratvPictureHelperTest, APageOfPaddedPicturesKeepsWithinItsBytesOfFiles) {
    fat = picture_bytes::onePixelPngPaddedTo(rt::kMaxPictureFileBytes);
    std::string page = "<html><body>";
    for (int i = 0; i < 64; ++i)
        page += "<img src='/fat" + std::to_string(i) + ".png'>";
    bodies["/fat.html"] = page + "</body></html>";
    const std::string spent = "take more than " + rt::byteBoundText(rt::kMaxPagePictureFileBytes) + " of files";
    showWithinTheirHelpers({"/plain.png"}, "/fat.html",
                           [&](const std::string& said) { return linesWith(said, spent).size() == 1; });
    uint64_t keptBytes = 0;
    for (const auto& entry : fs::directory_iterator(caches() / ui::ImageCache::kFolderName))
        keptBytes += entry.file_size();
    EXPECT_LE(keptBytes, 2 * rt::kMaxPagePictureFileBytes + bodies["/plain.png"].size());
    EXPECT_LE(keptBytes, rt::kMaxPictureCacheBytes);
}

// The pages that once filled the program's memory or held it for minutes, each behind a banner, shown through the
// real command: the program's peak stays within 512 MiB of its own use (each page costs only its page helper), the
// page shows or says in one line that it could not be shown within 10 s of its fetch (a sanitizer build's helpers
// get its slowdown), a stop ends the run within 5 s, and the next start on the same data folder is as good.
struct HostilePage {
    const char* name;
    std::function<std::string()> page;
    bool link = false; // the page links to a second one of the same, which the run follows
    friend void PrintTo(const HostilePage& row, std::ostream* out) { *out << row.name; }
};

const HostilePage kHostilePages[] = {
    {"before_boxes", [] { return page_bytes::beforeBoxes(); }},
    {"css_cell_spans", [] { return page_bytes::cssCellSpans(); }},
    {"comma_parens", [] { return page_bytes::commaParens(size_t(4) << 20); }},
    {"font_families", [] { return page_bytes::fontFamilies(); }},
    {"link_between_large_pages",
     [] {
         return "<html><body style='margin:0'><a href='/second.html' style='display:block;height:400px'>next</a><p>" +
                page_bytes::oneLetterWords(size_t(4) << 20) + "</p></body></html>";
     },
     true},
    {"never_styled", [] { return page_bytes::nestedSelector(); }},
};

class OmbratvHostilePageTest : public OmbratvHostileTest, public ::testing::WithParamInterface<HostilePage> {};

// The page with a picture at its top that is fetched once the page is laid out: the sign that it showed.
std::string marked(std::string page, const std::string& marker) {
    const size_t body = page.find("<body");
    const size_t at = body == std::string::npos ? 0 : page.find('>', body) + 1;
    return page.insert(at, "<img src='" + marker + "' width=1 height=1>");
}

TEST_P(OmbratvHostilePageTest, APageBehindABannerCostsOnlyItsHelper) {
    const HostilePage& row = GetParam();
    const double slowdown = web::WebPageProcess::stepSeconds() / rt::kMaxPageHelperStepSeconds;
    const std::string marker = ui::Image::solid(ui::Color::gray(), {1, 1})->pngData();
    bodies["/small.html"] = marked("<html><body><p>a small page</p></body></html>", "/small.png");
    bodies["/small.png"] = marker;
    const std::string page = row.page();
    auto bannerTo = [&](const std::string& page) {
        server.setReply("index", {{"code", 0},
                                  {"msg", ""},
                                  {"data",
                                   {{"slide",
                                     {{{"slide_title", "页面"},
                                       {"slide_type", 3},
                                       {"slide_link", pictureUrl(page)},
                                       {"slide_picture", ""}}}}}}});
    };
    const std::string ended = "could not be shown: its helper";
    // The program's own use: the same run with a small page.
    bannerTo("/small.html");
    double own = 0;
    {
        auto run = start("small.txt", {}, 0, {"--tap", "187,150@2.5"});
        ASSERT_TRUE(run->waitFor([&] { return hitsOn("/small.png") > 0; })) << run->console();
        own = peakMiB(run->pid());
        ASSERT_EQ(run->stop(), 0) << run->console();
    }
    bannerTo("/page.html");
    std::vector<std::string> touches = {"--tap", "187,150@2.5"};
    // The link is tapped once the first page has had its time to show.
    if (row.link)
        touches.insert(touches.end(), {"--tap", "187,200@" + std::to_string(int(2.5 + 4 * slowdown))});
    {
        const std::string run = "first";
        // Markers of this run's own, which no picture cache holds yet.
        const std::string first = "/" + run + "-first.png", second = "/" + run + "-second.png";
        bodies["/page.html"] = marked(page, first);
        bodies["/second.html"] = marked(page, second);
        bodies[first] = bodies[second] = marker;
        const int pages = hitsOn("/page.html"), seconds = hitsOn("/second.html");
        auto command = start(run + ".txt", {}, 0, touches);
        ASSERT_TRUE(command->waitFor([&] { return hitsOn("/page.html") > pages; })) << command->console();
        const auto fetched = std::chrono::steady_clock::now();
        auto settled = [&](const std::string& shownMarker, size_t lines) {
            return hitsOn(shownMarker) > 0 || linesWith(command->console(), ended).size() >= lines;
        };
        ASSERT_TRUE(command->waitFor([&] { return settled(first, 1); }, std::chrono::seconds(100)))
            << command->console();
        const double taken = std::chrono::duration<double>(std::chrono::steady_clock::now() - fetched).count();
        EXPECT_LE(taken, 10 * slowdown) << "shown or said after " << taken << " s";
        if (row.link && hitsOn(first) > 0) {
            ASSERT_TRUE(command->waitFor([&] { return hitsOn("/second.html") > seconds; }, std::chrono::seconds(100)))
                << command->console();
            const auto followed = std::chrono::steady_clock::now();
            ASSERT_TRUE(command->waitFor([&] { return settled(second, 1); }, std::chrono::seconds(100)))
                << command->console();
            EXPECT_LE(std::chrono::duration<double>(std::chrono::steady_clock::now() - followed).count(),
                      10 * slowdown);
        }
        const double peak = peakMiB(command->pid());
        const auto stopping = std::chrono::steady_clock::now();
        EXPECT_EQ(command->stop(), 0) << command->console();
        EXPECT_LE(std::chrono::duration<double>(std::chrono::steady_clock::now() - stopping).count(), 5);
        EXPECT_LE(peak, own + 512) << "the page took " << peak - own << " MiB of the program's own";
        const std::string said = command->console();
        EXPECT_LE(linesWith(said, ended).size(), 1u) << said;
        EXPECT_EQ(linesWith(said, "AppLauncher::run: stopped").size(), 1u) << said;
        EXPECT_TRUE(linesWith(said, "unreadable").empty()) << said;
    }
    // The next start on the same data folder is as good.
    server.clearRequests();
    auto next = start("next.txt");
    ASSERT_TRUE(next->waitFor([&] { return server.requestCount("index") > 0; })) << next->console();
    const auto stopping = std::chrono::steady_clock::now();
    EXPECT_EQ(next->stop(), 0) << next->console();
    EXPECT_LE(std::chrono::duration<double>(std::chrono::steady_clock::now() - stopping).count(), 5);
    EXPECT_TRUE(linesWith(next->console(), "unreadable").empty()) << next->console();
}

INSTANTIATE_TEST_SUITE_P(Rows, OmbratvHostilePageTest, ::testing::ValuesIn(kHostilePages),
                         [](const ::testing::TestParamInfo<HostilePage>& info) { return info.param.name; });

} // namespace
