#include "support/AppTestEnvironment.h"

#include "platform/net/HttpServer.h"
#include "platform/net/HttpTask.h"
#include "platform/rt/Limits.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageCache.h"
#include "platform/ui/URLCache.h"
#include "platform/ui/WebImageManager.h"
#include "platform/web/WebView.h"
#include "support/PictureBytes.h"

#include <string>

namespace {

class FinishLog : public web::WebViewDelegate {
public:
    int ended = 0;
    void webViewDidFinishLoad(web::WebView&) override { ++ended; }
    void didFailLoadWithError(web::WebView&, const std::string&) override { ++ended; }
};

// A page's pictures are charged to its budget from their measured size before any is decoded: a page of many
// distinct addresses of large pictures costs the decoding of what the budget holds, not of every picture.
class WebViewPictureBudgetTest : public AppTestEnvironment {
protected:
    void SetUp() override {
        AppTestEnvironment::SetUp();
        ui::ImageCache::shared().clearMemory();
        ui::URLCache::shared().removeAllCachedResponses();
        server.setHandler([this](const net::HttpRequest& req, std::shared_ptr<net::HttpResponder> out) {
            if (req.path == "/page") {
                out->respond(200, {{"Content-Type", "text/html"}}, page);
                return;
            }
            out->respond(200, {{"Content-Type", "image/png"}}, picture);
        });
        ASSERT_TRUE(server.start());
    }
    void TearDown() override {
        ui::WebImageManager::shared().cancelAll();
        loop.runUntil([] { return net::HttpTask::runningCount() == 0; }, 10);
        server.stop();
        ui::ImageCache::shared().clearMemory();
        AppTestEnvironment::TearDown();
    }

    net::HttpServer server;
    std::string page, picture;
};

TEST_F(WebViewPictureBudgetTest, PicturesPastThePagesBudgetAreNeverDecoded) {
    using namespace picture_bytes;
    // Twelve addresses of one 16 KB picture of 4000x3999 pixels: 64 MB of pixels each, so the page's 96 MiB
    // holds one.
    picture = pngOfZeros(4000, 3999, 8, 0, false, size_t(3999) * 4001);
    const size_t each = size_t(4000) * 3999 * 4;
    const size_t count = 12;
    for (size_t i = 0; i < count; ++i)
        page += "<img src='/big" + std::to_string(i) + ".png' width=20 height=20>";
    auto view = std::make_shared<web::WebView>();
    auto log = std::make_shared<FinishLog>();
    view->setDelegate(log);
    view->loadRequest("http://127.0.0.1:" + std::to_string(server.port()) + "/page");
    ASSERT_TRUE(loop.runUntil([&] { return log->ended > 0; }, 10));
    ASSERT_TRUE(loop.runUntil(
        [&] {
            const auto& got = view->fetched();
            return got.images.size() + got.failed.size() == count && !ui::WebImageManager::shared().isRunning();
        },
        60));
    loop.runUntilIdle();
    const auto& got = view->fetched();
    EXPECT_EQ(got.images.size(), rt::kMaxPagePictureBytes / each);
    EXPECT_EQ(got.failed.size(), count - got.images.size());
    // A picture is kept on disk only once it decoded, so the disk counts the decodes.
    EXPECT_EQ(ui::ImageCache::shared().diskCount(), got.images.size()) << "pictures past the budget were decoded";
    EXPECT_LE(got.pictureBudget->chargedBytes(), rt::kMaxPagePictureBytes);
}

} // namespace
