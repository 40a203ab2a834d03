#include "platform/ui/WebImageManager.h"

#include "platform/net/HttpTask.h"
#include "platform/rt/Log.h"
#include "platform/rt/MainLoop.h"
#include "platform/ui/Image.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace ui {

// One URL on its way, and everyone waiting for it.
struct WebImageManager::Load {
    struct Waiter {
        std::shared_ptr<ImageOperation> op;
        Completion completion;
        std::shared_ptr<PictureBudget> budget;
    };
    std::vector<Waiter> waiters;
    std::shared_ptr<net::HttpTask> task;
    std::atomic<bool> over{false}; // delivered, or given up when every waiter cancelled
    bool active = false;           // has its turn (main thread only)

    bool anyoneWaiting() const {
        for (const auto& waiter : waiters)
            if (!waiter.op->isCancelled())
                return true;
        return false;
    }
};

namespace {
size_t pixelBytes(int64_t width, int64_t height) {
    return size_t(width) * size_t(height) * 4;
}
} // namespace

void ImageOperation::cancel() {
    if (cancelled_.exchange(true) || !onCancel_)
        return;
    if (rt::isMainThread())
        onCancel_();
    else
        rt::postToMain(onCancel_);
}

WebImageManager& WebImageManager::shared() {
    static WebImageManager manager(ImageCache::shared());
    return manager;
}

std::shared_ptr<ImageOperation> WebImageManager::downloadImage(const std::string& url, Completion completion,
                                                               std::shared_ptr<PictureBudget> budget) {
    auto op = std::make_shared<ImageOperation>();
    if (!net::HttpTask::isSupportedUrl(url)) {
        rt::postToMain([op, url, completion] {
            if (!op->isCancelled() && completion)
                completion(nullptr, "not an http or https address", ImageCacheType::None, url);
        });
        return op;
    }
    if (auto image = cache_.imageFromMemory(url)) {
        if (budget && !budget->charge(url, pixelBytes(image->pixelWidth(), image->pixelHeight()))) {
            rt::postToMain([op, url, completion, error = budget->refusal()] {
                if (!op->isCancelled() && completion)
                    completion(nullptr, error, ImageCacheType::None, url);
            });
        } else if (completion) {
            completion(image, {}, ImageCacheType::Memory, url);
        }
        return op;
    }
    if (auto it = refused_.find(url); it != refused_.end()) {
        rt::postToMain([op, url, completion, error = it->second] {
            if (!op->isCancelled() && completion)
                completion(nullptr, error, ImageCacheType::None, url);
        });
        return op;
    }
    auto& load = loads_[url];
    const bool first = !load;
    if (first)
        load = std::make_shared<Load>();
    load->waiters.push_back({op, std::move(completion), std::move(budget)});
    op->onCancel_ = [this, url, weak = std::weak_ptr<Load>(load)] {
        if (auto l = weak.lock())
            waiterCancelled(url, l);
    };
    if (first) {
        queued_.emplace_back(url, load);
        startQueued();
    }
    return op;
}

void WebImageManager::startQueued() {
    while (active_ < rt::kMaxPictureLoadsAtOnce && !queued_.empty()) {
        auto [url, load] = std::move(queued_.front());
        queued_.pop_front();
        if (load->over)
            continue;
        load->active = true;
        ++active_;
        readDisk(url, load);
    }
}

// Taken on the main thread when the picture's bytes go to be decoded, asked on the worker: the picture is decoded
// when a load waiting for it has no budget, or a budget that takes it. Every budget is charged, so each load that
// gets the picture has paid for it; one that joins later is charged when the picture is delivered.
ImageCache::Admission WebImageManager::admission(const std::string& url, const std::shared_ptr<Load>& load) const {
    std::vector<std::shared_ptr<PictureBudget>> budgets;
    for (const auto& waiter : load->waiters) {
        if (waiter.op->isCancelled())
            continue;
        if (!waiter.budget)
            return {};
        budgets.push_back(waiter.budget);
    }
    if (budgets.empty())
        return {};
    return [url, budgets](const Image::Measure& measured, size_t fileBytes) {
        bool any = false;
        for (const auto& budget : budgets)
            any = (budget->chargeFile(url, fileBytes) &&
                   budget->charge(url, pixelBytes(measured.width, measured.height))) ||
                  any;
        return any;
    };
}

void WebImageManager::readDisk(const std::string& url, const std::shared_ptr<Load>& load) {
    // The disk is read off the main thread; a miss goes to the network.
    ImageCache* cache = &cache_;
    rt::postToGlobal([this, cache, load, url, admit = admission(url, load)] {
        bool turnedAway = false;
        auto image = load->over ? nullptr : cache->imageFromDisk(url, admit, &turnedAway);
        rt::postToMain([this, load, url, image, turnedAway] {
            if (load->over)
                return;
            if (image || turnedAway)
                deliver(url, load, image, {}, ImageCacheType::Disk, turnedAway);
            else
                fetch(url, load);
        });
    });
}

void WebImageManager::fetch(const std::string& url, const std::shared_ptr<Load>& load) {
    ImageCache* cache = &cache_;
    net::HttpTask::Request request;
    request.url = url;
    request.timeout = kTimeout;
    // A download asks for no more than the budgets waiting for it have left, when each waiter has one.
    size_t limit = 0;
    for (const auto& waiter : load->waiters)
        if (!waiter.op->isCancelled())
            limit = std::max(limit, waiter.budget ? waiter.budget->fileBytesLeft() : rt::kMaxPictureFileBytes);
    request.maxBodyBytes = std::min(limit, rt::kMaxPictureFileBytes);
    const bool budgeted = request.maxBodyBytes < rt::kMaxPictureFileBytes;
    if (limit == 0) {
        // Nothing is left of the budgets: each is spent, in its own line, and the picture is not asked for.
        for (const auto& waiter : load->waiters)
            if (waiter.budget && !waiter.op->isCancelled())
                waiter.budget->chargeFile(url, rt::kMaxPictureFileBytes + 1);
        deliver(url, load, nullptr, {}, ImageCacheType::None, true);
        return;
    }
    load->task =
        net::HttpTask::create(std::move(request), [this, cache, load, url, budgeted](const net::HttpTask::Result& r) {
            if (load->over)
                return;
            if (!r.ok()) {
                if (r.error == net::HttpTask::Error::TooLarge && budgeted) {
                    // Past what the pages asking for it have left: each budget is spent, in its own line.
                    for (const auto& waiter : load->waiters)
                        if (waiter.budget && !waiter.op->isCancelled())
                            waiter.budget->chargeFile(url, rt::kMaxPictureFileBytes + 1);
                    deliver(url, load, nullptr, {}, ImageCacheType::None, true);
                    return;
                }
                if (r.error == net::HttpTask::Error::TooLarge) {
                    OMBRA_LOG("refused the picture at {}: {}", url, r.errorText);
                    remember(url, "the picture is refused: " + r.errorText);
                }
                deliver(url, load, nullptr, r.errorText, ImageCacheType::None);
                return;
            }
            // Decoding and the disk write run off the main thread.
            rt::postToGlobal([this, cache, load, url, bytes = r.body, admit = admission(url, load)] {
                if (load->over)
                    return;
                const Image::Measure measured = Image::measure(bytes);
                if (admit && measured.withinBounds() && !admit(measured, bytes.size())) {
                    rt::postToMain([this, load, url] {
                        if (!load->over)
                            deliver(url, load, nullptr, {}, ImageCacheType::None, true);
                    });
                    return;
                }
                std::string why;
                bool refused = false;
                auto image = Image::fromData(bytes, 1, &why, &refused);
                std::string error;
                if (image) {
                    cache->storeOnDisk(url, bytes);
                } else if (refused) {
                    error = "the picture is refused: " + why;
                    OMBRA_LOG("refused the picture at {}: {}", url, why);
                } else {
                    error = measured.isPicture() ? why : "the reply is not a picture";
                }
                rt::postToMain([this, load, url, image, error, refused, fileBytes = bytes.size()] {
                    if (refused)
                        remember(url, error);
                    if (!load->over)
                        deliver(url, load, image, error, ImageCacheType::None, false, fileBytes);
                });
            });
        });
    load->task->resume();
}

void WebImageManager::deliver(const std::string& url, const std::shared_ptr<Load>& load, std::shared_ptr<Image> image,
                              const std::string& error, ImageCacheType from, bool turnedAway, size_t fileBytes) {
    forget(url, load);
    if (image)
        cache_.storeInMemory(url, image);
    // A completion may load the same URL again: it finds the memory cache, or starts a load of its own.
    for (auto& [op, completion, budget] : load->waiters) {
        if (op->isCancelled() || !completion)
            continue;
        if (budget &&
            (turnedAway || (image && !(budget->chargeFile(url, fileBytes) &&
                                       budget->charge(url, pixelBytes(image->pixelWidth(), image->pixelHeight()))))))
            completion(nullptr, budget->refusal(), ImageCacheType::None, url);
        else if (turnedAway) // joined after the budgets of the others turned the picture away
            completion(nullptr, "the picture was not decoded: the pages asking for it have no room for it",
                       ImageCacheType::None, url);
        else
            completion(image, error, from, url);
    }
}

void WebImageManager::waiterCancelled(const std::string& url, const std::shared_ptr<Load>& load) {
    if (load->over || load->anyoneWaiting())
        return;
    forget(url, load);
    if (load->task)
        load->task->cancel();
}

void WebImageManager::forget(const std::string& url, const std::shared_ptr<Load>& load) {
    load->over = true;
    if (auto it = loads_.find(url); it != loads_.end() && it->second == load)
        loads_.erase(it);
    if (load->active) {
        load->active = false;
        --active_;
        startQueued();
    }
}

void WebImageManager::remember(const std::string& url, const std::string& error) {
    // A page of ever new addresses must not grow this without end.
    if (refused_.size() >= kRefusedKept)
        refused_.clear();
    refused_[url] = error;
}

void WebImageManager::cancelAll() {
    std::vector<std::shared_ptr<ImageOperation>> ops;
    for (const auto& [url, load] : loads_)
        for (const auto& waiter : load->waiters)
            ops.push_back(waiter.op);
    for (auto& op : ops)
        op->cancel();
}

} // namespace ui
