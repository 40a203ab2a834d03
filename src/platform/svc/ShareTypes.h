#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class Image;
}

namespace svc {

// The four places a share can go.
enum class SharePlatform { WeChatTimeline, WeChatSession, SinaWeibo, QQFriend };
enum class ShareState { Success, Fail, Cancel };
enum class ShareContentType { Auto, Text, Image, WebPage };

struct ShareContent {
    std::string text;
    std::vector<std::shared_ptr<const ui::Image>> images;
    std::string url;
    std::string title;
    ShareContentType type = ShareContentType::Auto;
};

// The end of one share: its state and, for a failure, why.
using ShareCallback = std::function<void(ShareState, const std::string& error)>;

const char* sharePlatformName(SharePlatform platform);

// Takes a share to its platform. The default hands it to the client application; tests install a fake.
class ShareHandler {
public:
    virtual ~ShareHandler() = default;
    virtual void share(SharePlatform platform, const ShareContent& content, ShareCallback done) = 0;
};

} // namespace svc
