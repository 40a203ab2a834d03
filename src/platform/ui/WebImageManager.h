#pragma once

#include "platform/ui/ImageCache.h"
#include "platform/ui/PictureBudget.h"

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace ui {

// One load of a picture by URL. Cancelling it means its completion never runs; other loads of the same URL
// go on.
class ImageOperation {
public:
    void cancel();
    bool isCancelled() const { return cancelled_.load(); }

private:
    friend class WebImageManager;
    std::atomic<bool> cancelled_{false};
    std::function<void()> onCancel_; // set by the manager before the operation is handed out
};

// The image downloader: a picture by URL from the memory cache, else the disk cache, else the network (then
// kept in both). Only http and https URLs load; any other fails at once. The completion runs exactly once, on
// the main queue, unless the load was cancelled. A memory hit completes within the call.
//
// Loads of a URL while one is on its way share it: one disk read, one download, one decode, the result handed
// to each. A download stops at rt::kMaxPictureFileBytes, and a picture larger than Image's bounds is refused
// unread, like one that failed; only bytes that decoded are kept on disk, and a kept file that no longer
// decodes is deleted. An address refused so is not asked again in this run: later loads fail at once.
//
// A load may carry a budget (a page's): the picture is charged to it from its measured size before it is
// decoded, and its file as it comes (a download asks for no more than the budgets waiting for it have left);
// when either does not fit, that load fails without the picture being decoded for it. At most
// rt::kMaxPictureLoadsAtOnce addresses are read, fetched and decoded at once; the others wait their turn, so the
// files held in memory stay few whatever a page asks for.
class WebImageManager {
public:
    using Completion = std::function<void(std::shared_ptr<Image> image, const std::string& error, ImageCacheType from,
                                          const std::string& url)>;
    static constexpr double kTimeout = 15;

    static WebImageManager& shared();
    explicit WebImageManager(ImageCache& cache) : cache_(cache) {}

    std::shared_ptr<ImageOperation> downloadImage(const std::string& url, Completion completion,
                                                  std::shared_ptr<PictureBudget> budget = nullptr);
    void cancelAll();
    bool isRunning() const { return !loads_.empty(); }
    // Addresses being read, fetched or decoded now, and waiting their turn (tests).
    int activeCount() const { return active_; }
    size_t queuedCount() const { return queued_.size(); }
    ImageCache& imageCache() { return cache_; }

private:
    struct Load;
    ImageCache::Admission admission(const std::string& url, const std::shared_ptr<Load>& load) const;
    void startQueued();
    void readDisk(const std::string& url, const std::shared_ptr<Load>& load);
    void fetch(const std::string& url, const std::shared_ptr<Load>& load);
    void deliver(const std::string& url, const std::shared_ptr<Load>& load, std::shared_ptr<Image> image,
                 const std::string& error, ImageCacheType from, bool turnedAway = false, size_t fileBytes = 0);
    void waiterCancelled(const std::string& url, const std::shared_ptr<Load>& load);
    void forget(const std::string& url, const std::shared_ptr<Load>& load);
    void remember(const std::string& url, const std::string& error);

    static constexpr size_t kRefusedKept = 256;

    ImageCache& cache_;
    // The loads on their way, by URL, and the addresses refused in this run with why (main thread only).
    std::map<std::string, std::shared_ptr<Load>> loads_;
    std::map<std::string, std::string> refused_;
    // Loads waiting for their turn, and how many have it (main thread only).
    std::deque<std::pair<std::string, std::shared_ptr<Load>>> queued_;
    int active_ = 0;
};

} // namespace ui
