#include "support/AppTestEnvironment.h"

#include "platform/net/HttpServer.h"
#include "platform/net/HttpTask.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageCache.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/WebImage.h"
#include "platform/ui/WebImageManager.h"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace {

using ui::ImageCacheType;

// A loopback picture server: /red.png and /blue.png are pictures, /slow.png answers after a pause, /text is not
// a picture, anything else is 404. It counts the requests per path.
class PictureServer {
public:
    PictureServer() {
        red = ui::Image::solid(ui::Color::red(), {4, 4})->pngData();
        blue = ui::Image::solid(ui::Color::blue(), {6, 6})->pngData();
        server.setHandler([this](const net::HttpRequest& req, std::shared_ptr<net::HttpResponder> out) {
            {
                std::lock_guard lock(mutex);
                ++hits[req.path];
            }
            if (req.path == "/red.png")
                out->respond(200, {{"Content-Type", "image/png"}}, red);
            else if (req.path == "/blue.png")
                out->respond(200, {{"Content-Type", "image/png"}}, blue);
            else if (req.path == "/slow.png") {
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                out->respond(200, {{"Content-Type", "image/png"}}, red);
            } else if (req.path == "/text")
                out->respond(200, {}, "hello");
            else
                out->respond(404);
        });
        EXPECT_TRUE(server.start());
    }
    ~PictureServer() { server.stop(); }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(server.port()) + path;
    }
    int hitsOn(const std::string& path) {
        std::lock_guard lock(mutex);
        return hits[path];
    }
    net::HttpServer server;
    std::string red, blue;
    std::mutex mutex;
    std::map<std::string, int> hits;
};

class ImageCacheTest : public AppTestEnvironment {
protected:
    void SetUp() override {
        AppTestEnvironment::SetUp();
        ui::ImageCache::shared().clearMemory();
    }
    void TearDown() override {
        ui::WebImageManager::shared().cancelAll();
        loop.runUntil([] { return net::HttpTask::runningCount() == 0; }, 5);
        ui::ImageCache::shared().clearMemory();
        AppTestEnvironment::TearDown();
    }
    struct Outcome {
        int calls = 0;
        std::shared_ptr<ui::Image> image;
        ImageCacheType from = ImageCacheType::None;
        std::string error;
    };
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
    cache.clearDisk([&] { cleared = true; });
    loop.runUntil([&] { return cleared; }, 5);
    EXPECT_TRUE(cleared);
    EXPECT_EQ(cache.memoryCount(), 0u);
    EXPECT_EQ(cache.diskSize(), 0u);
    EXPECT_EQ(cache.diskCount(), 0u);
    auto again = load(manager, pictures.url("/red.png"));
    EXPECT_EQ(again->from, ImageCacheType::None);
    EXPECT_EQ(pictures.hitsOn("/red.png"), 2);
}

TEST_F(ImageCacheTest, AddressesThatAreNotWebOrNotPicturesKeepThePlaceholder) {
    auto placeholder = ui::Image::solid(ui::Color::gray(), {10, 10});
    struct Case {
        std::string url;
        bool reachesServer;
    };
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
        EXPECT_EQ(view->image(), placeholder) << c.url;
        loop.runUntil([&] { return calls > 0; }, 5);
        EXPECT_EQ(calls, 1) << c.url;
        EXPECT_FALSE(error.empty()) << c.url;
        EXPECT_EQ(view->image(), placeholder) << c.url;
    }
    EXPECT_EQ(pictures.hitsOn("/missing.png") + pictures.hitsOn("/text"), 2);
    EXPECT_EQ(manager.imageCache().diskCount(), 0u);
}

TEST_F(ImageCacheTest, ANewLoadIntoTheSameViewCancelsTheOlderOne) {
    auto placeholder = ui::Image::solid(ui::Color::gray(), {10, 10});
    auto view = std::make_shared<ui::ImageView>();
    int olderCalls = 0, newerCalls = 0;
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
    EXPECT_EQ(ui::WebImage::pendingCount(), 0u);

    // A view that is gone gets nothing; a button takes its background the same way.
    auto button = std::make_shared<ui::Button>();
    ui::WebImage::setBackgroundImage(button, pictures.url("/red.png"), ui::StateNormal, placeholder);
    EXPECT_EQ(button->backgroundImageForState(ui::StateNormal), placeholder);
    loop.runUntil([&] { return button->backgroundImageForState(ui::StateNormal) != placeholder; }, 5);
    EXPECT_EQ(button->backgroundImageForState(ui::StateNormal)->size(), (ui::Size{4, 4}));
}

} // namespace
