/*
 * Builds Cairo ARGB32 images from several sources and reads them back. Bytes from outside go to
 * measure, which reads the declared size and walks the JPEG or PNG structure for excess. fromData
 * then checks the bounds, reserves pixels in the shared DecodingPixels budget and hands the bytes
 * to PictureDecoder. Bundle pictures skip that path and decode in this process through stb_image
 * into fromRgba. Named lookups share one mutex-guarded Bundle, which holds the resource directory
 * and a name-keyed cache, so changing the directory also empties the cache.
 */
#include "platform/ui/Image.h"

#include "platform/ui/PictureDecoder.h"

#include <cairo.h>
#include <stb_image.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <sstream>

#ifndef OMBRA_RESOURCE_DIR
// The starting Bundle directory when the build defines no other; setResourceDirectory replaces it
// at run time.
#define OMBRA_RESOURCE_DIR "resources"
#endif

namespace ui {

namespace {
// Shared state of named(): dir is where lookups start, and cache maps each requested name to the
// picture found for it; this file reads and writes both only under mutex.
struct Bundle {
    std::mutex mutex;
    std::string dir = OMBRA_RESOURCE_DIR;
    std::map<std::string, std::shared_ptr<Image>> cache;
};
// A function-local static, so the Bundle is built on first use, and C++ guarantees it is
// initialized once across threads.
Bundle& bundle() {
    static Bundle b;
    return b;
}

// Reads the whole file in binary mode into out; it returns false only when the file cannot be
// opened, and out is then left as it was.
bool readFile(const std::filesystem::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}
} // namespace

// A scale that is not positive, NaN included, becomes 1, so size() divides by a positive number.
// The surface is created even for bad dimensions; Cairo then returns one in an error state, which
// fromRgba checks.
Image::Image(int width, int height, double scale)
    : width_(width), height_(height), scale_(scale > 0 ? scale : 1),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)) {}

// Shares the other image's pixels by taking a Cairo reference instead of copying them, so each
// image's destructor drops only its own reference.
Image::Image(const Image& o, const EdgeInsets& capInsets)
    : width_(o.width_), height_(o.height_), scale_(o.scale_), name_(o.name_), capInsets_(capInsets), resizable_(true),
      surface_(cairo_surface_reference(o.surface_)) {}

// Uses new directly because the constructor is private, and make_shared cannot reach it.
std::shared_ptr<Image> Image::resizableImage(const EdgeInsets& capInsets) const {
    return std::shared_ptr<Image>(new Image(*this, capInsets));
}

Image::~Image() {
    if (surface_)
        cairo_surface_destroy(surface_);
}

// The public entry checks its arguments; a NaN scale fails !(scale > 0) and is refused too.
std::shared_ptr<Image> Image::fromPixels(const unsigned char* rgba, int width, int height, double scale) {
    if (!rgba || width <= 0 || height <= 0 || !(scale > 0))
        return nullptr;
    return fromRgba(rgba, width, height, scale);
}

// Converts straight RGBA bytes into Cairo's premultiplied ARGB32 words in native byte order.
// Output rows are addressed by the surface's stride, which may be wider than width*4, while the
// input is read packed. Example: r=200 with a=128 gives 200*128/255 = 100 after integer division.
std::shared_ptr<Image> Image::fromRgba(const unsigned char* rgba, int width, int height, double scale) {
    std::shared_ptr<Image> img(new Image(width, height, scale));
    // Cairo hands back a surface in an error state, without pixels, when it cannot make one (no memory).
    if (cairo_surface_status(img->surface_) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    // Flushing before writing the raw data and marking it dirty afterwards keeps Cairo from
    // holding pending work or a cached copy of the old pixels.
    cairo_surface_flush(img->surface_);
    unsigned char* data = cairo_image_surface_get_data(img->surface_);
    if (!data)
        return nullptr;
    int stride = cairo_image_surface_get_stride(img->surface_);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = rgba + (static_cast<size_t>(y) * width + x) * 4;
            uint32_t a = p[3];
            uint32_t r = p[0] * a / 255, g = p[1] * a / 255, b = p[2] * a / 255;
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(img->surface_);
    return img;
}

// The area is multiplied in 64 bits because two in-bound sides could overflow an int product. Any
// excess text puts a picture out of bounds whatever its size.
bool Image::Measure::withinBounds() const {
    return isPicture() && excess.empty() && width <= rt::kMaxPictureSidePixels && height <= rt::kMaxPictureSidePixels &&
           int64_t(width) * int64_t(height) <= rt::kMaxPicturePixels;
}

namespace {

// The formats a picture from a server may be in; the decoder reads more, but nothing else is given to it.
bool isDecodedFormat(std::string_view bytes) {
    // substr stops at the end of the bytes, so input shorter than a signature just compares
    // unequal.
    auto startsWith = [&](std::string_view head) { return bytes.substr(0, head.size()) == head; };
    return startsWith("\x89PNG\r\n\x1a\n") || startsWith("\xff\xd8\xff") || startsWith("GIF87a") ||
           startsWith("GIF89a");
}

// Walks a JPEG's markers by their lengths, as the decoder finds them, and says what exceeds the bounds on scans,
// tables and frames, or which scan codes with a table never defined; empty when nothing does.
std::string jpegExcess(std::string_view bytes) {
    // Counts of scan, table and frame segments, each checked against its rt bound as it is met.
    int scans = 0, tables = 0, frames = 0;
    size_t at = 2; // after the image start
    const size_t n = bytes.size();
    auto byteAt = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // The Huffman tables defined so far, DC and AC by their slot: the decoder codes with a slot nobody filled as
    // if it held a table, and reads out of bounds.
    bool dcDefined[4] = {}, acDefined[4] = {};
    // Each table in a table segment is one class-and-slot byte, sixteen code-count bytes, then as
    // many code bytes as those counts add up to. A table that runs past its segment ends that
    // segment's walk without being marked. Example: counts that sum to 12 put the next table 29
    // bytes on.
    auto defineHuffmanTables = [&](size_t from, size_t end) {
        while (from + 17 <= end) {
            const unsigned char classAndSlot = byteAt(from);
            size_t codes = 0;
            for (size_t k = 1; k <= 16; ++k)
                codes += byteAt(from + k);
            if (from + 17 + codes > end)
                return;
            // A high nibble of 0 marks a DC table and 1 an AC table; other classes and slots of 4
            // or more are passed over, matching the four-entry arrays.
            if ((classAndSlot & 0x0F) < 4) {
                if ((classAndSlot >> 4) == 0)
                    dcDefined[classAndSlot & 0x0F] = true;
                else if ((classAndSlot >> 4) == 1)
                    acDefined[classAndSlot & 0x0F] = true;
            }
            from += 17 + codes;
        }
    };
    // A scan header is a component count, two bytes per component, then the first and last
    // spectral index and a byte whose high nibble is read here. With 3 components the spectral
    // bytes start at from+7. A header too short to hold them counts as using an undefined table.
    auto scanTablesDefined = [&](size_t from, size_t end) {
        if (from >= end)
            return false;
        const size_t components = byteAt(from);
        const size_t spectral = from + 1 + 2 * components;
        if (spectral + 3 > end)
            return false;
        const unsigned first = byteAt(spectral), last = byteAt(spectral + 1), high = byteAt(spectral + 2) >> 4;
        for (size_t c = 0; c < components; ++c) {
            // The second byte of each component's pair holds its DC slot in the high nibble and
            // its AC slot in the low nibble.
            const unsigned char slots = byteAt(from + 2 + 2 * c);
            // A first pass over the DC values codes them with its DC table; any pass over AC values with its AC one.
            if (first == 0 && high == 0 && ((slots >> 4) >= 4 || !dcDefined[slots >> 4]))
                return false;
            if (last > 0 && ((slots & 0x0F) >= 4 || !acDefined[slots & 0x0F]))
                return false;
        }
        return true;
    };
    while (at + 1 < n) {
        // The decoder passes over stray bytes between segments to the next marker, and so does the walk.
        if (byteAt(at) != 0xFF) {
            ++at;
            continue;
        }
        while (at + 1 < n && byteAt(at + 1) == 0xFF) // fill bytes before a marker
            ++at;
        if (at + 1 >= n)
            break;
        // After this step, at points at the segment's length field, if the segment has one.
        const unsigned char marker = byteAt(at + 1);
        at += 2;
        // This marker ends the walk with nothing found.
        if (marker == 0xD9)
            break;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) // markers without a length
            continue;
        // A length field cut off by the end of the bytes ends the walk instead of reading past it.
        if (at + 2 > n)
            break;
        // The length counts its own two bytes, so the body runs from at+2 to at+length; a length
        // under 2 cannot be valid and ends the walk.
        const size_t length = (size_t(byteAt(at)) << 8) | byteAt(at + 1);
        if (length < 2)
            break;
        // Clamped to the end of the bytes, so a segment that declares more than remains is still
        // examined up to what is there.
        const size_t end = std::min(n, at + length);
        // Counting and checking happen before the segment is skipped, so the first excess found is
        // returned at once.
        if (marker == 0xDA) {
            if (++scans > rt::kMaxJpegScans)
                return "a JPEG of more than " + std::to_string(rt::kMaxJpegScans) + " scans";
            if (!scanTablesDefined(at + 2, end))
                return "a JPEG scan that codes with a table it never defined";
        } else if (marker == 0xC4 || marker == 0xDB) {
            if (++tables > rt::kMaxJpegTableSegments)
                return "a JPEG of more than " + std::to_string(rt::kMaxJpegTableSegments) + " table segments";
            if (marker == 0xC4)
                defineHuffmanTables(at + 2, end);
        } else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC8 && marker != 0xCC) {
            if (++frames > rt::kMaxJpegFrames)
                return "a JPEG of more than " + std::to_string(rt::kMaxJpegFrames) + " frame";
        }
        // Skips the segment; after a scan header this lands on the coded data that follows it.
        at += length;
        if (marker != 0xDA)
            continue;
        // The scan's coded data runs to the next marker that is neither a stuffed byte nor a restart.
        while (at + 1 < n) {
            // A 0xFF followed by another 0xFF advances one byte, so the second one is examined
            // again; a stuffed zero or a restart is stepped over one byte at a time.
            if (byteAt(at) == 0xFF) {
                const unsigned char next = byteAt(at + 1);
                if (next != 0x00 && next != 0xFF && !(next >= 0xD0 && next <= 0xD7))
                    break;
                if (next == 0xFF) {
                    ++at;
                    continue;
                }
            }
            ++at;
        }
    }
    return {};
}

// Expects at+4 <= bytes.size(); pngExcess calls it only while at least eight bytes remain.
uint32_t bigEndian32(std::string_view bytes, size_t at) {
    auto byteAt = [&](size_t i) { return uint32_t(static_cast<unsigned char>(bytes[i])); };
    return (byteAt(at) << 24) | (byteAt(at + 1) << 16) | (byteAt(at + 2) << 8) | byteAt(at + 3);
}

// Walks a PNG's chunks by their lengths and says when one runs past the end of the bytes: the decoder makes room
// for a chunk's declared length before it reads it, so four bytes could ask it for gigabytes. Empty when every
// chunk up to the image's end is whole.
std::string pngExcess(std::string_view bytes) {
    size_t at = 8; // after the signature
    // Reading a chunk header needs its eight bytes of length and type; a shorter tail ends the
    // walk without complaint.
    while (at + 8 <= bytes.size()) {
        // Held in 64 bits so adding 12 cannot wrap, even for the largest 32-bit length.
        const uint64_t length = bigEndian32(bytes, at);
        const std::string_view type = bytes.substr(at + 4, 4);
        // The twelve bytes are the length, type and checksum fields around the data. Example: with
        // 100 bytes left from at, a length of 88 fits and 89 does not. bytes.size() - at cannot
        // underflow because the loop keeps at + 8 <= size.
        if (length + 12 > bytes.size() - at)
            return "a PNG chunk declares more bytes than the picture has";
        at += 12 + size_t(length);
        // Bytes after this chunk are never examined.
        if (type == "IEND")
            break;
    }
    return {};
}

// Decodes of every thread together hold at most rt::kMaxDecodingPixels: each takes its pixels before its
// decode starts and gives them back when it ends.
class DecodingPixels {
public:
    static DecodingPixels& shared() {
        static DecodingPixels pixels;
        return pixels;
    }
    // Blocks until the pixels fit beside those already held, or until nothing is held at all. A
    // decode larger than the whole budget therefore still runs when it is alone, instead of
    // waiting forever.
    void take(int64_t pixels) {
        std::unique_lock lock(mutex_);
        freed_.wait(lock, [&] { return held_ == 0 || held_ + pixels <= rt::kMaxDecodingPixels; });
        held_ += pixels;
    }
    // Notifies after the lock is released; every waiter is woken because the freed pixels may be
    // enough for several of them.
    void giveBack(int64_t pixels) {
        {
            std::lock_guard lock(mutex_);
            held_ -= pixels;
        }
        freed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    int64_t held_ = 0;
};

} // namespace

// Refuses empty input and input over INT_MAX bytes first, since stb_image takes its length as an
// int. Bytes with no recognised signature return zero sizes without being read further.
Image::Measure Image::measure(std::string_view bytes) {
    Measure m;
    if (bytes.empty() || bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max()) || !isDecodedFormat(bytes))
        return m;
    int w = 0, h = 0, n = 0;
    // stbi_info reads only the header for the size. A failure or a size that is not positive
    // leaves m at zero, so isPicture() is false and no walk runs.
    if (stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()), &w, &h,
                              &n) &&
        w > 0 && h > 0) {
        m.width = w;
        m.height = h;
        // The first byte, already matched against a signature above, picks which walk checks the
        // structure; the remaining format gets no walk.
        if (bytes[0] == '\xff')
            m.excess = jpegExcess(bytes);
        else if (bytes[0] == '\x89')
            m.excess = pngExcess(bytes);
    }
    return m;
}

// Order matters: refused is reset first so it is meaningful on every return, measuring comes
// before any decode, and pixels are reserved only around the decode call, so a picture refused for
// its measure never waits on the budget.
std::shared_ptr<Image> Image::fromData(std::string_view bytes, double scale, std::string* why, bool* refused) {
    if (refused)
        *refused = false;
    // fail records a reason only; refuse also sets *refused, which separates pictures turned away
    // for their bounds or by the decoder from those that simply did not decode.
    auto fail = [why](std::string reason) -> std::shared_ptr<Image> {
        if (why)
            *why = std::move(reason);
        return nullptr;
    };
    auto refuse = [&](std::string reason) {
        if (refused)
            *refused = true;
        return fail(std::move(reason));
    };
    const Measure m = measure(bytes);
    // Bytes that measure does not recognise or cannot size are a failure, not a refusal.
    if (!m.isPicture())
        return fail("not a PNG, JPEG or GIF picture");
    if (!m.excess.empty())
        return refuse(m.excess);
    // The message divides kMaxPicturePixels by a million with integer division, so the figure
    // rounds down.
    if (!m.withinBounds())
        return refuse(std::to_string(m.width) + "x" + std::to_string(m.height) + " pixels is larger than " +
                      std::to_string(rt::kMaxPictureSidePixels) + " a side or " +
                      std::to_string(rt::kMaxPicturePixels / 1'000'000) + " million in all");
    // Both factors are widened before multiplying; withinBounds has already capped the product.
    const int64_t pixels = int64_t(m.width) * m.height;
    // May block here while decodes on other threads hold the budget.
    DecodingPixels::shared().take(pixels);
    auto decoded = PictureDecoder::shared().decode(bytes, m.width, m.height, scale);
    DecodingPixels::shared().giveBack(pixels);
    // Only Shown yields an image; Failed falls out of the switch to fail, and every other end is a
    // refusal.
    switch (decoded.end) {
    case PictureDecoder::End::Shown:
        return decoded.image;
    case PictureDecoder::End::Refused:
        return refuse(decoded.why);
    case PictureDecoder::End::OverMemory:
    case PictureDecoder::End::OverTime:
        return refuse(decoded.endText());
    case PictureDecoder::End::Ended: // its helper crashed on it, as a hostile picture may make it
        return refuse(decoded.why);
    case PictureDecoder::End::Failed:
        break;
    }
    return fail(decoded.why);
}

// Decodes in this process with stb_image and no bounds check. It asks for four channels, so the
// result is RGBA whatever the file holds, and stb's buffer is freed once fromRgba has copied it.
std::shared_ptr<Image> Image::fromBundleData(std::string_view bytes, double scale) {
    int w = 0, h = 0, n = 0;
    unsigned char* rgba = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                                static_cast<int>(bytes.size()), &w, &h, &n, 4);
    if (!rgba)
        return nullptr;
    auto img = fromRgba(rgba, w, h, scale);
    stbi_image_free(rgba);
    return img;
}

// Files read here go through fromData, so they get the same measuring, bounds and out-of-process
// decode as bytes from outside.
std::shared_ptr<Image> Image::fromFile(const std::string& path, double scale) {
    std::string bytes;
    if (!readFile(path, bytes))
        return nullptr;
    return fromData(bytes, scale);
}

// Pixel sizes round to the nearest whole number and are at least 1. Example: a 10.4-point side at
// scale 2 is 20.8, so 21 pixels; a zero-point side still gives 1.
std::shared_ptr<Image> Image::solid(const Color& color, Size points, double scale) {
    int w = std::max(1, static_cast<int>(std::lround(points.width * scale)));
    int h = std::max(1, static_cast<int>(std::lround(points.height * scale)));
    std::shared_ptr<Image> img(new Image(w, h, scale));
    cairo_t* cr = cairo_create(img->surface_);
    cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return img;
}

std::shared_ptr<Image> Image::tinted(const Color& color) const {
    // A new surface, not a shared one. The mask is this image's alpha, so each pixel gets the
    // colour scaled by its own opacity, and fully transparent pixels stay empty.
    std::shared_ptr<Image> img(new Image(width_, height_, scale_));
    img->capInsets_ = capInsets_;
    img->resizable_ = resizable_;
    cairo_t* cr = cairo_create(img->surface_);
    cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
    cairo_mask_surface(cr, surface_, 0, 0);
    cairo_destroy(cr);
    return img;
}

// Cached pictures came from the old directory, so the cache is emptied together with the change,
// under the same lock.
void Image::setResourceDirectory(const std::string& dir) {
    std::lock_guard lock(bundle().mutex);
    bundle().dir = dir;
    bundle().cache.clear();
}

std::string Image::resourceDirectory() {
    std::lock_guard lock(bundle().mutex);
    return bundle().dir;
}

void Image::clearNamedCache() {
    std::lock_guard lock(bundle().mutex);
    bundle().cache.clear();
}

// Empty names, names containing '..' and names starting with '/' get nothing. The mutex is held
// through file reads and decodes, so concurrent lookups wait for one another and each name is
// loaded only once.
std::shared_ptr<Image> Image::named(const std::string& name) {
    if (name.empty() || name.find("..") != std::string::npos || name.front() == '/')
        return nullptr;
    std::lock_guard lock(bundle().mutex);
    auto& b = bundle();
    // A hit returns the same shared Image, keyed on the name exactly as requested.
    if (auto it = b.cache.find(name); it != b.cache.end())
        return it->second;
    std::filesystem::path base(name);
    // Example: 'logo' has no extension, so stem is the whole name and both '.png' and '.jpg' are
    // tried; 'bg.jpg' gives stem 'bg' and only '.jpg'.
    std::string stem = base.has_extension() ? base.stem().string() : name;
    std::vector<std::string> exts;
    if (base.has_extension())
        exts = {base.extension().string()};
    else
        exts = {".png", ".jpg"};
    // For each extension the order is @2x, @3x, then plain, each paired with the scale its pixels
    // are taken at.
    std::vector<std::pair<std::string, double>> candidates;
    for (const auto& ext : exts) {
        candidates.push_back({stem + "@2x" + ext, 2});
        candidates.push_back({stem + "@3x" + ext, 3});
        candidates.push_back({stem + ext, 1});
    }
    std::string parent = base.parent_path().string();
    // The images subfolder is tried with every candidate before the directory itself. The first
    // file that both reads and decodes wins, and one that fails to decode is passed over for the
    // next.
    for (const char* sub : {"images", ""}) {
        for (const auto& [file, scale] : candidates) {
            std::filesystem::path p = std::filesystem::path(b.dir) / sub / parent / file;
            std::string bytes;
            if (!readFile(p, bytes))
                continue;
            auto img = fromBundleData(bytes, scale);
            if (!img)
                continue;
            // name_ is set here, and resizableImage copies it; pictures made any other way keep it
            // empty.
            img->name_ = name;
            b.cache[name] = img;
            return img;
        }
    }
    return nullptr;
}

// Divides each premultiplied channel by alpha to undo the premultiplication, and returns clear
// when alpha is zero instead of dividing by it. Example: alpha 0x80 with red 0x40 gives
// (64/255)/(128/255) = 0.5.
Color Image::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return Color::clear();
    // Flushes so that drawing still pending on the surface is included in the data read.
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    if (!data)
        return Color::clear();
    int stride = cairo_image_surface_get_stride(surface_);
    uint32_t px = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride)[x];
    double a = (px >> 24) / 255.0;
    if (a == 0)
        return Color::clear();
    return {((px >> 16) & 0xff) / 255.0 / a, ((px >> 8) & 0xff) / 255.0 / a, (px & 0xff) / 255.0 / a, a};
}

bool Image::writePng(const std::string& path) const {
    return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

// Cairo calls the lambda with each piece of encoded PNG, which is appended to out through the
// closure pointer.
std::string Image::pngData() const {
    std::string out;
    cairo_surface_write_to_png_stream(
        surface_,
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    return out;
}

} // namespace ui
