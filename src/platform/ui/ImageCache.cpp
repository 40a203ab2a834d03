/*
 * Keeps downloaded pictures by URL in two tiers. The memory tier is least-recently-used: memory_
 * maps a URL to its image and its node in recency_, newest at the front, and memoryBytes_ sums
 * four bytes per pixel so that storeInMemory can evict from the back. The disk tier stores raw
 * bytes in files named by a hash of the URL, and every disk operation runs under diskMutex_. A
 * file's last write time stands for its last use and is refreshed on each successful read;
 * trimDisk deletes the oldest files first once the folder exceeds maxDiskBytes_.
 */
#include "platform/ui/ImageCache.h"

#include "platform/rt/GlobalQueue.h"
#include "platform/rt/Log.h"
#include "platform/rt/MainLoop.h"
#include "platform/store/AppFolders.h"
#include "platform/store/AtomicFile.h"
#include "platform/ui/Image.h"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <vector>

namespace ui {

namespace fs = std::filesystem;

namespace {
// Example: a 100x50-pixel image costs 20000 bytes, whatever its scale.
size_t costOf(const Image& image) {
    return static_cast<size_t>(image.pixelWidth()) * image.pixelHeight() * 4;
}

// A stable name for a URL: FNV-1a over the text, twice with different seeds, as 32 hex digits.
std::string fileNameFor(const std::string& url) {
    // Both passes use the same prime, so the two halves differ only by their starting value.
    auto fnv = [&](uint64_t h) {
        for (unsigned char c : url) {
            h ^= c;
            h *= 0x100000001b3ULL;
        }
        return h;
    };
    // Two 16-digit halves plus the terminator fill the 33 bytes.
    char buf[33];
    std::snprintf(buf, sizeof buf, "%016llx%016llx", static_cast<unsigned long long>(fnv(0xcbf29ce484222325ULL)),
                  static_cast<unsigned long long>(fnv(0x84222325cbf29ce4ULL)));
    return buf;
}
} // namespace

ImageCache& ImageCache::shared() {
    static ImageCache cache;
    return cache;
}

ImageCache::ImageCache(std::optional<fs::path> folder, uint64_t maxDiskBytes)
    : fixedFolder_(std::move(folder)), maxDiskBytes_(maxDiskBytes) {}

fs::path ImageCache::folder() const {
    return fixedFolder_ ? *fixedFolder_ : store::AppFolders::cachesDir() / kFolderName;
}

fs::path ImageCache::pathFor(const std::string& url) const {
    return folder() / fileNameFor(url);
}

std::shared_ptr<Image> ImageCache::imageFromMemory(const std::string& url) {
    auto it = memory_.find(url);
    if (it == memory_.end())
        return nullptr;
    // splice moves the URL's node to the front without invalidating the iterator stored in
    // memory_.
    recency_.splice(recency_.begin(), recency_, it->second.second);
    return it->second.first;
}

void ImageCache::storeInMemory(const std::string& url, std::shared_ptr<Image> image) {
    if (!image)
        return;
    // Dropping any earlier entry first subtracts its cost and removes its recency node, so a URL
    // stored twice is counted only once.
    removeImage(url);
    recency_.push_front(url);
    memoryBytes_ += costOf(*image);
    memory_[url] = {std::move(image), recency_.begin()};
    // Evicts the least recent entries first but never the last one left, so an image that alone
    // costs more than kMemoryLimit is still kept, by itself.
    while (memoryBytes_ > kMemoryLimit && recency_.size() > 1) {
        auto oldest = memory_.find(recency_.back());
        memoryBytes_ -= costOf(*oldest->second.first);
        memory_.erase(oldest);
        recency_.pop_back();
    }
}

void ImageCache::removeImage(const std::string& url) {
    auto it = memory_.find(url);
    if (it == memory_.end())
        return;
    memoryBytes_ -= costOf(*it->second.first);
    recency_.erase(it->second.second);
    memory_.erase(it);
}

void ImageCache::clearMemory() {
    memory_.clear();
    recency_.clear();
    memoryBytes_ = 0;
}

size_t ImageCache::memoryCount() const {
    return memory_.size();
}

std::shared_ptr<Image> ImageCache::imageFromDisk(const std::string& url, const Admission& admit,
                                                 bool* turnedAway) const {
    if (turnedAway)
        *turnedAway = false;
    const fs::path path = pathFor(url);
    bool tooLarge = false;
    std::optional<std::string> bytes;
    {
        std::lock_guard lock(diskMutex_);
        // Reading stops at kMaxPictureFileBytes; a larger file sets tooLarge without returning
        // bytes and is deleted below.
        bytes = store::AtomicFile::read(path, rt::kMaxPictureFileBytes, &tooLarge);
    }
    // A missing file is a plain miss and deletes nothing.
    if (!bytes && !tooLarge)
        return nullptr;
    std::string why;
    if (bytes) {
        const Image::Measure measured = Image::measure(*bytes);
        // The admission check is asked only about pictures within bounds; a picture it turns away
        // stays on disk, and turnedAway tells the caller this was not a miss.
        if (admit && measured.withinBounds() && !admit(measured, bytes->size())) {
            if (turnedAway)
                *turnedAway = true;
            return nullptr;
        }
        if (auto image = Image::fromData(*bytes, 1, &why)) {
            // Its time of last use, for the total size's order of deletion.
            std::lock_guard lock(diskMutex_);
            std::error_code ec;
            fs::last_write_time(path, fs::file_time_type::clock::now(), ec);
            return image;
        }
    }
    // Reached for an oversized file or for bytes that did not decode; the file is removed so it is
    // not tried again, and the reason is logged.
    std::lock_guard lock(diskMutex_);
    std::error_code ec;
    fs::remove(path, ec);
    OMBRA_LOG("deleted the kept picture for {}: {}", url,
              tooLarge ? "larger than " + rt::byteBoundText(rt::kMaxPictureFileBytes) : why);
    return nullptr;
}

bool ImageCache::storeOnDisk(const std::string& url, const std::string& bytes) const {
    // The lock covers folder creation, the write and the trim, so trimDisk runs with diskMutex_
    // already held.
    std::lock_guard lock(diskMutex_);
    if (!store::AppFolders::ensure(folder()))
        return false;
    if (!store::AtomicFile::write(pathFor(url), bytes))
        return false;
    trimDisk();
    return true;
}

void ImageCache::trimDisk() const {
    struct Kept {
        fs::file_time_type used;
        fs::path path;
        uint64_t bytes;
    };
    std::vector<Kept> kept;
    uint64_t total = 0;
    std::error_code ec;
    // Entries that cannot be sized or dated are left out of both the list and the total, so this
    // pass never deletes them.
    for (auto it = fs::directory_iterator(folder(), ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code about;
        if (!it->is_regular_file(about))
            continue;
        const uint64_t bytes = it->file_size(about);
        const auto used = it->last_write_time(about);
        if (about)
            continue;
        kept.push_back({used, it->path(), bytes});
        total += bytes;
    }
    if (total <= maxDiskBytes_)
        return;
    // Oldest use first; equal times fall back to path order, so the choice does not depend on
    // directory order.
    std::sort(kept.begin(), kept.end(),
              [](const Kept& a, const Kept& b) { return a.used != b.used ? a.used < b.used : a.path < b.path; });
    for (const auto& file : kept) {
        if (total <= maxDiskBytes_)
            break;
        std::error_code removed;
        // A file that cannot be removed leaves total unchanged, and the loop moves on to the next
        // oldest.
        if (fs::remove(file.path, removed))
            total -= file.bytes;
    }
}

uint64_t ImageCache::diskSize() const {
    std::lock_guard lock(diskMutex_);
    std::error_code ec;
    uint64_t total = 0;
    for (auto it = fs::directory_iterator(folder(), ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec))
            total += it->file_size(ec);
    return total;
}

size_t ImageCache::diskCount() const {
    std::lock_guard lock(diskMutex_);
    std::error_code ec;
    size_t n = 0;
    for (auto it = fs::directory_iterator(folder(), ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec))
            ++n;
    return n;
}

// The folder is resolved on the calling thread; removal runs on the global queue under diskMutex_,
// and completion, when given, is then posted to the main loop.
void ImageCache::clearDisk(std::function<void()> completion) {
    fs::path dir = folder();
    rt::postToGlobal([this, dir, completion = std::move(completion)] {
        {
            std::lock_guard lock(diskMutex_);
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
        if (completion)
            rt::postToMain(completion);
    });
}

} // namespace ui
