#include "platform/ui/WebImageManager.h"

#include "platform/net/HttpTask.h"
#include "platform/rt/MainLoop.h"
#include "platform/ui/Image.h"

namespace ui {

void ImageOperation::cancel() {
    cancelled_ = true;
    if (task_)
        task_->cancel();
}

WebImageManager& WebImageManager::shared() {
    static WebImageManager manager(ImageCache::shared());
    return manager;
}

void WebImageManager::finish(const std::shared_ptr<ImageOperation>& op) {
    running_.erase(op);
}

std::shared_ptr<ImageOperation> WebImageManager::downloadImage(const std::string& url, Completion completion) {
    auto op = std::make_shared<ImageOperation>();
    if (!net::HttpTask::isSupportedUrl(url)) {
        rt::postToMain([op, url, completion] {
            if (!op->isCancelled() && completion)
                completion(nullptr, "not an http or https address", ImageCacheType::None, url);
        });
        return op;
    }
    if (auto image = cache_.imageFromMemory(url)) {
        if (completion)
            completion(image, {}, ImageCacheType::Memory, url);
        return op;
    }
    running_.insert(op);
    // The disk is read off the main thread; a miss goes to the network.
    ImageCache* cache = &cache_;
    rt::postToGlobal([this, cache, op, url, completion] {
        auto image = op->isCancelled() ? nullptr : cache->imageFromDisk(url);
        rt::postToMain([this, cache, op, url, completion, image] {
            if (op->isCancelled()) {
                finish(op);
                return;
            }
            if (image) {
                cache->storeInMemory(url, image);
                finish(op);
                if (completion)
                    completion(image, {}, ImageCacheType::Disk, url);
                return;
            }
            fetch(op, url, completion);
        });
    });
    return op;
}

void WebImageManager::fetch(const std::shared_ptr<ImageOperation>& op, const std::string& url, Completion completion) {
    ImageCache* cache = &cache_;
    op->task_ = net::HttpTask::get(url, kTimeout, [this, cache, op, url, completion](const net::HttpTask::Result& r) {
        if (op->isCancelled() || r.cancelled()) {
            finish(op);
            return;
        }
        if (!r.ok()) {
            finish(op);
            if (completion)
                completion(nullptr, r.errorText, ImageCacheType::None, url);
            return;
        }
        // Decoding and the disk write run off the main thread.
        std::string bytes = r.body;
        rt::postToGlobal([this, cache, op, url, completion, bytes] {
            auto image = Image::fromData(bytes, 1);
            if (image)
                cache->storeOnDisk(url, bytes);
            rt::postToMain([this, cache, op, url, completion, image] {
                finish(op);
                if (op->isCancelled())
                    return;
                if (image)
                    cache->storeInMemory(url, image);
                if (completion)
                    completion(image, image ? std::string() : "the reply is not a picture", ImageCacheType::None, url);
            });
        });
    });
}

void WebImageManager::cancelAll() {
    auto running = running_;
    for (auto& op : running)
        op->cancel();
}

} // namespace ui
