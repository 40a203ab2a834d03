#pragma once

#include "platform/rt/Limits.h"
#include "platform/ui/Image.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace ui {

enum class ImageCacheType { None, Disk, Memory };

// Pictures by URL: in memory (least recently used first out, within kMemoryLimit bytes of pixels) and on disk
// as the bytes that were downloaded, one file per URL in a folder of the caches directory, within a total size
// (the files used longest ago deleted first). Memory is used on the main thread; the disk may be read and
// written from any thread.
class ImageCache {
public:
    static constexpr const char* kFolderName = "com.ombra.imagecache";
    static constexpr size_t kMemoryLimit = size_t(64) << 20;

    // The application's cache, under the caches folder of the current app root.
    static ImageCache& shared();
    // A cache on its own folder (a second process's view of the same disk, in tests), its files within
    // maxDiskBytes in all.
    explicit ImageCache(std::optional<std::filesystem::path> folder = std::nullopt,
                        uint64_t maxDiskBytes = rt::kMaxPictureCacheBytes);

    std::shared_ptr<Image> imageFromMemory(const std::string& url);
    // Reads and decodes the file; nothing when missing or unreadable. A file that is there but does not give a
    // picture (too large, damaged, or one that overran or ended its decoder) is deleted with one console line, so
    // it costs nothing again. `admit`, when given, is asked with the picture's measured size and its file's bytes
    // before it is decoded: a picture it turns away is neither decoded nor deleted (*turnedAway says so). Any
    // thread.
    using Admission = std::function<bool(const Image::Measure&, size_t fileBytes)>;
    std::shared_ptr<Image> imageFromDisk(const std::string& url, const Admission& admit = {},
                                         bool* turnedAway = nullptr) const;
    void storeInMemory(const std::string& url, std::shared_ptr<Image> image);
    // Writes the bytes atomically, then deletes the files used longest ago while the folder holds more than its
    // total size; false when the write failed. A file read back counts as used then. Any thread.
    bool storeOnDisk(const std::string& url, const std::string& bytes) const;
    uint64_t maxDiskBytes() const { return maxDiskBytes_; }
    void removeImage(const std::string& url);

    void clearMemory();
    // Empties the folder on the global queue; the completion runs on main afterwards.
    void clearDisk(std::function<void()> completion = {});
    // Bytes of the files on disk, and their number. Any thread.
    uint64_t diskSize() const;
    size_t diskCount() const;
    size_t memoryCount() const;

    std::filesystem::path folder() const;
    std::filesystem::path pathFor(const std::string& url) const;

private:
    void trimDisk() const; // with diskMutex_ held

    std::optional<std::filesystem::path> fixedFolder_;
    const uint64_t maxDiskBytes_;
    mutable std::mutex diskMutex_;
    // Memory: URL -> (image, its place in the recency list).
    std::map<std::string, std::pair<std::shared_ptr<Image>, std::list<std::string>::iterator>> memory_;
    std::list<std::string> recency_; // most recent first
    size_t memoryBytes_ = 0;
};

} // namespace ui
