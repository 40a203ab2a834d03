#pragma once

#include "platform/ui/ImageCache.h"

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace net {
class HttpTask;
}

namespace ui {

class Image;

// One load of a picture by URL. Cancelling it means its completion never runs.
class ImageOperation {
public:
    void cancel();
    bool isCancelled() const { return cancelled_.load(); }

private:
    friend class WebImageManager;
    std::atomic<bool> cancelled_{false};
    std::shared_ptr<net::HttpTask> task_;
};

// The image downloader: a picture by URL from the memory cache, else the disk cache, else the network (then
// kept in both). Only http and https URLs load; any other fails at once. The completion runs exactly once, on
// the main queue, unless the load was cancelled. A memory hit completes within the call.
class WebImageManager {
public:
    using Completion = std::function<void(std::shared_ptr<Image> image, const std::string& error, ImageCacheType from,
                                          const std::string& url)>;
    static constexpr double kTimeout = 15;

    static WebImageManager& shared();
    explicit WebImageManager(ImageCache& cache) : cache_(cache) {}

    std::shared_ptr<ImageOperation> downloadImage(const std::string& url, Completion completion);
    void cancelAll();
    bool isRunning() const { return !running_.empty(); }
    ImageCache& imageCache() { return cache_; }

private:
    void fetch(const std::shared_ptr<ImageOperation>& op, const std::string& url, Completion completion);
    void finish(const std::shared_ptr<ImageOperation>& op);

    ImageCache& cache_;
    std::set<std::shared_ptr<ImageOperation>> running_;
};

} // namespace ui
