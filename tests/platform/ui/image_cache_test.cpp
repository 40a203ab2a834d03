/*
 * Tests the web image pipeline against a loopback HTTP server: downloads through WebImageManager,
 * the two-level ImageCache (memory plus a disk folder), the WebImage helpers that bind a load to a
 * view or button, and the PictureDecoder helpers with their byte and pixel bounds. The fixture's
 * SetUp empties the shared memory cache. Its TearDown cancels outstanding loads, waits for HTTP
 * tasks to drain and empties memory again, so no image in memory carries over between tests. Most
 * tests start a load and spin the test loop until a callback has fired. Per-path hit counts on the
 * server then show whether a result came from the network or from a cache.
 */
#include "support/AppTestEnvironment.h"

#include "platform/net/HttpServer.h"
#include "platform/net/HttpTask.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageCache.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PictureBudget.h"
#include "platform/ui/PictureDecoder.h"
#include "platform/ui/WebImage.h"
#include "platform/ui/WebImageManager.h"
#include "support/ConsoleText.h"
#include "support/PictureBytes.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using ui::ImageCacheType;

// A loopback picture server: /red.png and /blue.png are pictures, /slow.png (and any path starting "/slow")
// answers a picture after a pause, /text is not a picture, a path given in `bodies` answers those bytes,
// a path starting "/fat" answers `fat`, anything else is 404. It counts the requests per path.
class PictureServer {
public:
    // Red is a 4x4 image and blue a 6x6 one, so tests tell which was served by its size. diskSize
    // is compared against red.size(), which shows the cache stores the downloaded bytes as they
    // came.
    PictureServer() {
        red = ui::Image::solid(ui::Color::red(), {4, 4})->pngData();
        blue = ui::Image::solid(ui::Color::blue(), {6, 6})->pngData();
        // The handler can run off the test thread, so hits and bodies are only touched under the
        // mutex. The hit is counted before a reply is chosen, so 404s and refused pictures count
        // too.
        server.setHandler([this](const net::HttpRequest& req, std::shared_ptr<net::HttpResponder> out) {
            {
                std::lock_guard lock(mutex);
                ++hits[req.path];
            }
            // The body is copied out under the lock, so respond runs without holding the mutex.
            std::optional<std::string> body;
            {
                std::lock_guard lock(mutex);
                if (auto it = bodies.find(req.path); it != bodies.end())
                    body = it->second;
            }
            // Precedence is bytes given through serve first, then the "/fat" prefix, then the
            // fixed paths. rfind(prefix, 0) == 0 is a starts-with test. Until a test sets fat, a
            // /fat path answers 200 with an empty body.
            if (!body && req.path.rfind("/fat", 0) == 0)
                body = fat;
            if (body)
                out->respond(200, {{"Content-Type", "image/png"}}, *body);
            else if (req.path == "/red.png")
                out->respond(200, {{"Content-Type", "image/png"}}, red);
            else if (req.path == "/blue.png")
                out->respond(200, {{"Content-Type", "image/png"}}, blue);
            else if (req.path.rfind("/slow", 0) == 0) {
                // The pause keeps a /slow fetch in flight long enough for a test to start more
                // loads for the same address, or to cancel one, before the reply lands.
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                out->respond(200, {{"Content-Type", "image/png"}}, red);
            } else if (req.path == "/text")
                out->respond(200, {}, "hello");
            else
                out->respond(404);
        });
        // EXPECT rather than ASSERT, since a constructor cannot return early on a fatal failure. A
        // failed start is recorded and the test goes on.
        EXPECT_TRUE(server.start());
    }
    ~PictureServer() { server.stop(); }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(server.port()) + path;
    }
    // operator[] inserts zero for a path never requested, so such a path reads as 0 hits.
    int hitsOn(const std::string& path) {
        std::lock_guard lock(mutex);
        return hits[path];
    }
    // This may be called while the server runs; only requests that arrive afterwards see the new
    // bytes.
    void serve(const std::string& path, std::string bytes) {
        std::lock_guard lock(mutex);
        bodies[path] = std::move(bytes);
    }
    net::HttpServer server;
    std::string red, blue, fat;
    std::mutex mutex;
    std::map<std::string, int> hits;
    std::map<std::string, std::string> bodies;
};

class ImageCacheTest : public AppTestEnvironment {
protected:
    void SetUp() override {
        AppTestEnvironment::SetUp();
        ui::ImageCache::shared().clearMemory();
    }
    // Cancelling first means no pending callback can fire after the test's locals are gone. The
    // loop then waits, within its bound of 5, for every HTTP task to finish before memory is
    // emptied.
    void TearDown() override {
        ui::WebImageManager::shared().cancelAll();
        loop.runUntil([] { return net::HttpTask::runningCount() == 0; }, 5);
        ui::ImageCache::shared().clearMemory();
        AppTestEnvironment::TearDown();
    }
    // Holds what the last callback reported. calls lets a test check the callback fired exactly
    // once, and from stays None when the image came from the network.
    struct Outcome {
        int calls = 0;
        std::shared_ptr<ui::Image> image;
        ImageCacheType from = ImageCacheType::None;
        std::string error;
    };
    // The Outcome is shared with the callback, so a callback that fires after this returns still
    // writes to live memory. If the bound runs out, calls stays 0 and image stays null.
    std::shared_ptr<Outcome> load(ui::WebImageManager& manager, const std::string& url) {
        auto out = std::make_shared<Outcome>();
        manager.downloadImage(url, [out](std::shared_ptr<ui::Image> image, const std::string& error,
                                         ImageCacheType from, const std::string&) {
            ++out->calls;
            out->image = image;
            out->from = from;
            out->error = error;
        });
        loop.runUntil([out] { return out->calls > 0; }, 5);
        return out;
    }
    PictureServer pictures;
    ui::WebImageManager& manager = ui::WebImageManager::shared();
};

// The first load fetches, the second is the same object from memory with no new request, and a
// fresh cache on the same folder finds the file on disk.
TEST_F(ImageCacheTest, ASecondLoadComesFromMemoryAndANewProcessFindsItOnDisk) {
    auto first = load(manager, pictures.url("/red.png"));
    ASSERT_TRUE(first->image);
    EXPECT_EQ(first->from, ImageCacheType::None); // from the network
    EXPECT_EQ(first->image->size(), (ui::Size{4, 4}));

    auto second = load(manager, pictures.url("/red.png"));
    EXPECT_EQ(second->from, ImageCacheType::Memory);
    EXPECT_EQ(second->image, first->image);
    EXPECT_EQ(pictures.hitsOn("/red.png"), 1);
    EXPECT_EQ(manager.imageCache().diskCount(), 1u);
    EXPECT_EQ(manager.imageCache().diskSize(), pictures.red.size());

    // Another process: a fresh cache object on the same folder, with nothing in memory.
    ui::ImageCache again(manager.imageCache().folder());
    // The second manager reads through `again`, whose memory is empty, so the shared manager's
    // memory cannot answer and the hit must come from disk.
    ui::WebImageManager other(again);
    auto third = load(other, pictures.url("/red.png"));
    EXPECT_EQ(third->from, ImageCacheType::Disk);
    EXPECT_EQ(third->image->pixelAt(1, 1), ui::Color::red());
    EXPECT_EQ(pictures.hitsOn("/red.png"), 1);
}

TEST_F(ImageCacheTest, ClearingEmptiesMemoryAndDiskAndReportsSizeZero) {
    load(manager, pictures.url("/red.png"));
    load(manager, pictures.url("/blue.png"));
    auto& cache = manager.imageCache();
    EXPECT_EQ(cache.memoryCount(), 2u);
    EXPECT_GT(cache.diskSize(), 0u);

    bool cleared = false;
    cache.clearMemory();
    // clearDisk finishes asynchronously and reports through its callback, so the loop is spun
    // until it has run before sizes are checked.
    cache.clearDisk([&] { cleared = true; });
    loop.runUntil([&] { return cleared; }, 5);
    EXPECT_TRUE(cleared);
    EXPECT_EQ(cache.memoryCount(), 0u);
    EXPECT_EQ(cache.diskSize(), 0u);
    EXPECT_EQ(cache.diskCount(), 0u);
    auto again = load(manager, pictures.url("/red.png"));
    EXPECT_EQ(again->from, ImageCacheType::None);
    // With both levels empty, the reload goes to the network again, which makes the second hit.
    EXPECT_EQ(pictures.hitsOn("/red.png"), 2);
}

TEST_F(ImageCacheTest, AddressesThatAreNotWebOrNotPicturesKeepThePlaceholder) {
    auto placeholder = ui::Image::solid(ui::Color::gray(), {10, 10});
    struct Case {
        std::string url;
        bool reachesServer;
    };
    // The first three addresses are not http and must fail without a request. The last two reach
    // the server but get a 404 or a non-picture reply, hence exactly 2 hits in total below.
    const Case cases[] = {
        {"file:///etc/passwd", false},        {"ftp://127.0.0.1/red.png", false}, {"", false},
        {pictures.url("/missing.png"), true}, {pictures.url("/text"), true},
    };
    for (const auto& c : cases) {
        auto view = std::make_shared<ui::ImageView>();
        int calls = 0;
        std::string error;
        ui::WebImage::setImage(view, c.url, placeholder,
                               [&](std::shared_ptr<ui::Image> image, const std::string& e, ImageCacheType) {
                                   ++calls;
                                   error = e;
                                   EXPECT_EQ(image, nullptr);
                               });
        // The placeholder is set synchronously, before any callback, and it is still there after
        // the failure.
        EXPECT_EQ(view->image(), placeholder) << c.url;
        loop.runUntil([&] { return calls > 0; }, 5);
        EXPECT_EQ(calls, 1) << c.url;
        EXPECT_FALSE(error.empty()) << c.url;
        EXPECT_EQ(view->image(), placeholder) << c.url;
    }
    EXPECT_EQ(pictures.hitsOn("/missing.png") + pictures.hitsOn("/text"), 2);
    // Failed replies leave nothing on disk.
    EXPECT_EQ(manager.imageCache().diskCount(), 0u);
}

TEST_F(ImageCacheTest, ANewLoadIntoTheSameViewCancelsTheOlderOne) {
    auto placeholder = ui::Image::solid(ui::Color::gray(), {10, 10});
    auto view = std::make_shared<ui::ImageView>();
    int olderCalls = 0, newerCalls = 0;
    // Both loads target the same view, so the second replaces the first. The first one's 150 ms
    // reply must never reach its callback.
    ui::WebImage::setImage(view, pictures.url("/slow.png"), placeholder,
                           [&](std::shared_ptr<ui::Image>, const std::string&, ImageCacheType) { ++olderCalls; });
    ui::WebImage::setImage(view, pictures.url("/blue.png"), placeholder,
                           [&](std::shared_ptr<ui::Image>, const std::string&, ImageCacheType) { ++newerCalls; });
    loop.runUntil([&] { return newerCalls > 0; }, 5);
    ASSERT_TRUE(view->image());
    EXPECT_EQ(view->image()->size(), (ui::Size{6, 6}));
    // Let the slow reply arrive (or be cut off): the older load never speaks.
    loop.runUntil([] { return net::HttpTask::runningCount() == 0; }, 5);
    loop.runUntilIdle();
    EXPECT_EQ(olderCalls, 0);
    EXPECT_EQ(view->image()->size(), (ui::Size{6, 6}));
    // Neither the cancelled load nor the finished one is left registered.
    EXPECT_EQ(ui::WebImage::pendingCount(), 0u);

    // A view that is gone gets nothing; a button takes its background the same way.
    auto button = std::make_shared<ui::Button>();
    ui::WebImage::setBackgroundImage(button, pictures.url("/red.png"), ui::StateNormal, placeholder);
    EXPECT_EQ(button->backgroundImageForState(ui::StateNormal), placeholder);
    loop.runUntil([&] { return button->backgroundImageForState(ui::StateNormal) != placeholder; }, 5);
    EXPECT_EQ(button->backgroundImageForState(ui::StateNormal)->size(), (ui::Size{4, 4}));
}

TEST_F(ImageCacheTest, PicturesBeyondTheBoundsAreRefusedAndNeverKept) {
    using namespace picture_bytes;
    pictures.serve("/bomb.png", pngDeclaring(20000, 20000));
    pictures.serve("/wide.png", ui::Image::solid(ui::Color::gray(), {4097, 2})->pngData());
    // Bounds are checked on declared pixel size, on inflated data and on file length, so each case
    // trips a different bound.
    pictures.serve("/tall.gif", gifOf(2, 4097)); // would decode: its rows beyond the one pixel are filled
    // 64 KB that declare one pixel and inflate to 64 MiB: the decoder would take all of it.
    pictures.serve("/inflates.png", pngOfZeros(1, 1, 8, 0, false, size_t(64) << 20));
    // 65 KB that a standard decoder reads as no data and the CgBI variant's as 64 MiB.
    pictures.serve("/cgbi.png", cgbiPolyglotPng(size_t(64) << 20));
    // A download past 16 MiB stops there, whatever it holds.
    pictures.serve("/long.png", ui::Image::solid(ui::Color::gray(), {4, 4})->pngData() +
                                    std::string(rt::kMaxPictureFileBytes, '\0'));
    auto placeholder = ui::Image::solid(ui::Color::gray(), {10, 10});
    struct Case {
        std::string path;
        std::string says;
    };
    const Case cases[] = {
        {"/bomb.png", "20000x20000 pixels"},
        {"/wide.png", "4097x2 pixels"},
        {"/tall.gif", "2x4097 pixels"},
        {"/inflates.png", "inflates past the 2 bytes its 1x1 pixels take"},
        {"/long.png", rt::byteBoundText(rt::kMaxPictureFileBytes)},
        {"/cgbi.png", "a PNG of the CgBI variant"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The second attempt must fail again without a new request: the hit count below stays 1.
        // The refusal is remembered per address for the rest of the run.
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto view = std::make_shared<ui::ImageView>();
            int calls = 0;
            std::string error;
            ui::WebImage::setImage(view, pictures.url(c.path), placeholder,
                                   [&](std::shared_ptr<ui::Image> image, const std::string& e, ImageCacheType) {
                                       ++calls;
                                       error = e;
                                       EXPECT_EQ(image, nullptr);
                                   });
            ASSERT_TRUE(loop.runUntil([&] { return calls > 0; }, 10));
            EXPECT_EQ(view->image(), placeholder);
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
        }
        // Refused once, the address is not asked again in this run.
        EXPECT_EQ(pictures.hitsOn(c.path), 1);
    }
    loop.runUntil([] { return net::HttpTask::runningCount() == 0; }, 5);
    loop.runUntilIdle();
    // No refused picture may reach either cache level, even after every task has finished.
    EXPECT_EQ(manager.imageCache().diskCount(), 0u) << "a refused picture was kept";
    EXPECT_EQ(manager.imageCache().memoryCount(), 0u);
}

TEST_F(ImageCacheTest, LoadsOfOneAddressOnTheirWayShareOneFetchAndCancelOnlyThemselves) {
    auto placeholder = ui::Image::solid(ui::Color::gray(), {10, 10});
    std::vector<std::shared_ptr<ui::ImageView>> views;
    std::vector<int> calls(3, 0);
    for (int i = 0; i < 3; ++i) {
        views.push_back(std::make_shared<ui::ImageView>());
        ui::WebImage::setImage(
            views[i], pictures.url("/slow.png"), placeholder,
            [&calls, i](std::shared_ptr<ui::Image>, const std::string&, ImageCacheType) { ++calls[i]; });
    }
    int direct = 0;
    // A direct manager load of the same address joins the same fetch. direct counts only non-null
    // images, so a failed delivery would leave it at 0.
    auto op = manager.downloadImage(pictures.url("/slow.png"),
                                    [&](std::shared_ptr<ui::Image> image, const std::string&, ImageCacheType,
                                        const std::string&) { direct += image != nullptr; });
    // Only view 1's waiter is removed. The three others must still each get exactly one callback
    // from the single fetch.
    ui::WebImage::cancel(views[1].get()); // one waiter leaves; the fetch goes on for the others
    ASSERT_TRUE(loop.runUntil([&] { return calls[0] + calls[2] + direct == 3; }, 10));
    loop.runUntil([] { return net::HttpTask::runningCount() == 0; }, 5);
    loop.runUntilIdle();
    // Four waiters, one request: the fetch was shared.
    EXPECT_EQ(pictures.hitsOn("/slow.png"), 1);
    EXPECT_EQ(calls, (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(direct, 1);
    EXPECT_EQ(views[0]->image()->size(), (ui::Size{4, 4}));
    EXPECT_EQ(views[1]->image(), placeholder);
    // The same decoded image object is handed to every waiter.
    EXPECT_EQ(views[2]->image(), views[0]->image());
    EXPECT_EQ(manager.imageCache().diskCount(), 1u);

    // When every waiter leaves, the fetch stops and nobody hears of it; a later load starts afresh.
    int late = 0;
    // "/slow2.png" starts with "/slow", so its reply is delayed, and both waiters are in place
    // before it arrives.
    auto first = manager.downloadImage(pictures.url("/slow2.png"), [&](auto...) { ++late; });
    auto second = manager.downloadImage(pictures.url("/slow2.png"), [&](auto...) { ++late; });
    first->cancel();
    // One waiter remains, so the fetch keeps running. Removing the last one stops it without any
    // callback.
    EXPECT_TRUE(manager.isRunning());
    second->cancel();
    EXPECT_FALSE(manager.isRunning());
    loop.runUntil([] { return net::HttpTask::runningCount() == 0; }, 5);
    loop.runUntilIdle();
    EXPECT_EQ(late, 0);
    // A cancelled fetch is not remembered as a failure: the next load of the address starts over
    // and succeeds with one callback.
    auto again = load(manager, pictures.url("/slow2.png"));
    ASSERT_TRUE(again->image);
    EXPECT_EQ(again->calls, 1);
}

TEST_F(ImageCacheTest, AKeptFileThatGivesNoPictureIsDeleted) {
    using namespace picture_bytes;
    auto& cache = manager.imageCache();
    struct Case {
        std::string name;
        std::string bytes;
    };
    const Case cases[] = {
        {"a picture beyond the bounds", gifOf(4097, 4)},
        {"a JPEG of more scans than allowed", progressiveJpeg(64, 48, 100)},
        {"a format that is not taken", bmpDeclaring(2, 2)},
        {"a header declaring 20000x20000", pngDeclaring(20000, 20000)},
        {"a PNG of one pixel whose data inflates to 64 MiB", pngOfZeros(1, 1, 8, 0, false, size_t(64) << 20)},
        {"a PNG of the CgBI variant whose data inflates to 64 MiB", cgbiPolyglotPng(size_t(64) << 20)},
        {"bytes that are no picture", "garbage\x01\x02"},
        {"a file past the bound",
         ui::Image::solid(ui::Color::red(), {4, 4})->pngData() + std::string(rt::kMaxPictureFileBytes, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The offset of c in the array gives a distinct "/gone-N.png" per case. The server answers
        // those paths with 404, so any picture must come from the planted file.
        const std::string url = pictures.url("/gone-" + std::to_string(&c - cases) + ".png"); // the server says 404
        // The cache folder may not exist yet, and ofstream does not create directories.
        std::filesystem::create_directories(cache.folder());
        std::ofstream(cache.pathFor(url), std::ios::binary) << c.bytes;
        auto out = load(manager, url);
        EXPECT_EQ(out->calls, 1);
        EXPECT_EQ(out->image, nullptr);
        // A file on disk that yields no picture is deleted, not left to fail again.
        EXPECT_FALSE(std::filesystem::exists(cache.pathFor(url)));
    }
    // A good kept picture is still taken from disk.
    std::ofstream(cache.pathFor(pictures.url("/gone-kept.png")), std::ios::binary) << pictures.blue;
    auto kept = load(manager, pictures.url("/gone-kept.png"));
    ASSERT_TRUE(kept->image);
    EXPECT_EQ(kept->from, ImageCacheType::Disk);
    EXPECT_TRUE(std::filesystem::exists(cache.pathFor(pictures.url("/gone-kept.png"))));
}

// A picture that makes its decoder overrun its time or memory, or die, costs only that helper: the picture
// fails with one line that names it and the end, a kept copy is deleted, and the next picture decodes in a
// fresh helper. The test pictures carry a chunk that only a helper started for tests acts on.
TEST_F(ImageCacheTest, APictureThatOverrunsOrEndsItsHelperFailsInOneLineIsNotKeptAndTheNextDecodesAfresh) {
    auto& decoder = ui::PictureDecoder::shared();
    auto options = ui::PictureDecoder::Options::standard();
    // One helper, a 2 second limit and the given memory bounds make each misbehaving picture
    // overrun quickly. testChunks lets the helper act on the chunk that onePixelPngWith embeds.
    options.helpers = 1;
    options.seconds = 2;
    options.dataBytes = size_t(32) << 20;
    options.addressBytes = size_t(256) << 20;
    options.testChunks = true;
    decoder.setOptions(options);
    auto placeholder = ui::Image::solid(ui::Color::gray(), {10, 10});
    auto& cache = manager.imageCache();
    struct Case {
        std::string act;
        std::string says;
    };
    const Case cases[] = {
        {"sleep", "over its time"},
        {"fill", "over its memory"},
        {"crash", "its decoder ended on signal " + std::to_string(SIGABRT)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.act);
        const std::string bytes = picture_bytes::onePixelPngWith("omTs", c.act);
        pictures.serve("/" + c.act + ".png", bytes);
        const std::string url = pictures.url("/" + c.act + ".png"), kept = pictures.url("/kept-" + c.act + ".png");
        auto view = std::make_shared<ui::ImageView>();
        int calls = 0;
        std::string error;
        // Console output is captured only while the load runs, so the line count below covers just
        // this picture.
        const std::string said = consoleTextWhile([&] {
            ui::WebImage::setImage(view, url, placeholder,
                                   [&](std::shared_ptr<ui::Image> image, const std::string& e, ImageCacheType) {
                                       ++calls;
                                       error = e;
                                       EXPECT_EQ(image, nullptr);
                                   });
            ASSERT_TRUE(loop.runUntil([&] { return calls > 0; }, 30));
        });
        // A sleeping helper may be seen to end before its time is up on a busy machine, and is then killed as
        // any helper that failed: the picture fails in one line either way.
        auto saysItsEnd = [&](const std::string& text) {
            return text.find(c.says) != std::string::npos ||
                   (c.act == "sleep" && text.find("its decoder ended on signal 9") != std::string::npos);
        };
        EXPECT_EQ(view->image(), placeholder);
        EXPECT_TRUE(saysItsEnd(error)) << error;
        // The failure is reported in exactly one console line that names the address.
        ASSERT_EQ(linesWith(said, url).size(), 1u) << said;
        EXPECT_TRUE(saysItsEnd(linesWith(said, url)[0])) << said;
        EXPECT_FALSE(std::filesystem::exists(cache.pathFor(url))) << "the picture was kept";
        // The helper that overran or died must have been removed from the decoder.
        EXPECT_TRUE(decoder.helperIds().empty()) << "the helper that overran is still there";

        // A copy an earlier run kept is deleted, with its line.
        std::filesystem::create_directories(cache.folder());
        // The kept address answers 404, so loading it goes through the planted file and must
        // delete it with one line.
        std::ofstream(cache.pathFor(kept), std::ios::binary) << bytes;
        const std::string deleted = consoleTextWhile([&] { EXPECT_EQ(load(manager, kept)->image, nullptr); });
        auto deletedLines = linesWith(deleted, "deleted the kept picture for " + kept + ": ");
        ASSERT_EQ(deletedLines.size(), 1u) << deleted;
        EXPECT_TRUE(saysItsEnd(deletedLines[0])) << deleted;
        EXPECT_FALSE(std::filesystem::exists(cache.pathFor(kept)));

        const int started = decoder.helpersStarted();
        // The query makes each address distinct across iterations, so red is never answered from
        // memory and is decoded each time. The count must rise by exactly one, showing a newly
        // started helper.
        auto next = load(manager, pictures.url("/red.png?after-" + c.act));
        ASSERT_TRUE(next->image) << next->error;
        EXPECT_EQ(next->image->pixelAt(1, 1), ui::Color::red());
        EXPECT_EQ(decoder.helpersStarted(), started + 1) << "the next picture is decoded in a fresh helper";
    }
    // Restores the shared decoder's standard options so later tests are not bound by these limits.
    decoder.setOptions(ui::PictureDecoder::Options::standard());
}

// A page of 64 pictures of one pixel each padded to 16 MiB: its budget's bytes of files hold (three are fetched
// whole and kept, the others stop at what is left), one line says so, and no more than a few are on their way at
// once.
TEST_F(ImageCacheTest, APagesPicturesKeepWithinItsBytesOfFilesAndFewLoadAtOnce) {
    // Every "/fat" path now answers a file exactly at the per-file bound.
    pictures.fat = picture_bytes::onePixelPngPaddedTo(rt::kMaxPictureFileBytes);
    ASSERT_EQ(pictures.fat.size(), rt::kMaxPictureFileBytes);
    // All 64 loads share one budget, so the page bound covers their combined file bytes.
    auto budget = std::make_shared<ui::PictureBudget>(rt::kMaxPagePictureBytes, "the page");
    const int count = 64;
    int done = 0, shown = 0, mostAtOnce = 0;
    const std::string said = consoleTextWhile([&] {
        for (int i = 0; i < count; ++i)
            manager.downloadImage(
                pictures.url("/fat" + std::to_string(i) + ".png"),
                [&](std::shared_ptr<ui::Image> image, const std::string&, ImageCacheType, const std::string&) {
                    ++done;
                    shown += image != nullptr;
                },
                budget);
        ASSERT_TRUE(loop.runUntil(
            [&] {
                // The peak is sampled each time the loop checks the predicate, so it is a lower
                // bound on the true peak.
                mostAtOnce = std::max(mostAtOnce, manager.activeCount());
                return done == count;
            },
            120));
    });
    EXPECT_LE(mostAtOnce, rt::kMaxPictureLoadsAtOnce);
    // Integer division: only files that fit whole within the page bound are shown, three per the
    // comment above.
    EXPECT_EQ(shown, int(rt::kMaxPagePictureFileBytes / rt::kMaxPictureFileBytes));
    EXPECT_LE(manager.imageCache().diskSize(), rt::kMaxPagePictureFileBytes);
    // Refusals past the budget are reported in one line for the page, not one line per picture.
    EXPECT_EQ(linesWith(said, "take more than " + rt::byteBoundText(rt::kMaxPagePictureFileBytes) + " of files").size(),
              1u)
        << said;
    EXPECT_FALSE(manager.isRunning());
}

// The cache on disk holds its files within its size: past it, those used longest ago go first, and a file read
// back counts as used.
TEST_F(ImageCacheTest, TheCacheOnDiskKeepsWithinItsSizeDeletingTheFilesUsedLongestAgo) {
    // The shared cache uses the default bound. This test uses its own 3 MiB cache in a sibling
    // folder so the shared one is untouched.
    EXPECT_EQ(ui::ImageCache::shared().maxDiskBytes(), rt::kMaxPictureCacheBytes);
    const std::filesystem::path folder = ui::ImageCache::shared().folder().parent_path() / "bounded";
    ui::ImageCache cache(folder, 3 * rt::kMiB);
    // Three of these 1 MiB files fill the cache exactly. A fourth forces one eviction.
    const std::string picture = picture_bytes::onePixelPngPaddedTo(rt::kMiB);
    // Files written within one tick of the file system's clock have one time: each step waits for the next.
    const std::filesystem::path probe = folder.parent_path() / "probe";
    // Rewrites a probe file until its write time is past the given file's, so the next step gets a
    // strictly later time.
    auto laterThan = [&](const std::string& url) {
        const auto written = std::filesystem::last_write_time(cache.pathFor(url));
        return loop.runUntil(
            [&] {
                std::ofstream(probe) << "x";
                return std::filesystem::last_write_time(probe) > written;
            },
            5);
    };
    // These hosts are never contacted; files are stored with storeOnDisk and read with
    // imageFromDisk directly.
    const std::string a = "http://pictures.test/a.png", b = "http://pictures.test/b.png",
                      c = "http://pictures.test/c.png", d = "http://pictures.test/d.png";
    for (const auto& url : {a, b, c}) {
        ASSERT_TRUE(cache.storeOnDisk(url, picture));
        ASSERT_TRUE(laterThan(url));
    }
    EXPECT_EQ(cache.diskCount(), 3u);
    // Reading a back makes it the most recently used, so the order before d is stored is b, c, a,
    // from oldest to newest.
    ASSERT_TRUE(cache.imageFromDisk(a)) << "read back, the first is now the last used";
    ASSERT_TRUE(laterThan(a));
    ASSERT_TRUE(cache.storeOnDisk(d, picture));
    EXPECT_LE(cache.diskSize(), 3 * rt::kMiB);
    EXPECT_TRUE(std::filesystem::exists(cache.pathFor(a)));
    // Storing d takes the size to 4 MiB, over the 3 MiB bound. b, the one used longest ago, is
    // deleted, and a survives only because it was read back.
    EXPECT_FALSE(std::filesystem::exists(cache.pathFor(b))) << "the file used longest ago is deleted";
    EXPECT_TRUE(std::filesystem::exists(cache.pathFor(c)));
    EXPECT_TRUE(std::filesystem::exists(cache.pathFor(d)));
}

} // namespace
