// Feeds arbitrary bytes to the picture decoder, which decodes them in its helper process: nothing may crash, a
// picture is decoded only when it measured within the bounds, what it gives is the size it measured, and decoding
// (or refusing) it never holds more memory in this process than that size allows, whatever its compressed data
// inflates to or does to the helper.
#include "platform/ui/Image.h"

#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// The bytes allocated and not yet freed since the count began, and the most of them at once.
std::atomic<int64_t> held{0}, most{0};

void allocated(const volatile void*, size_t size) {
    const int64_t now = held += int64_t(size);
    for (int64_t before = most.load(); now > before && !most.compare_exchange_weak(before, now);) {
    }
}

void freed(const volatile void* block) {
    held -= int64_t(__sanitizer_get_allocated_size(const_cast<const void*>(block)));
}

// What a picture of this many pixels may hold while it decodes: the decoder's buffers (for a 16-bit interlaced
// PNG the inflated rows, their growth and the pixels before and after conversion) and the surface, with room for
// the compressed bytes and a fixed allowance for tables and small pictures.
int64_t allowance(int64_t pixels, size_t inputBytes) {
    return 40 * pixels + 8 * int64_t(inputBytes) + (int64_t(2) << 20);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    __sanitizer_install_malloc_and_free_hooks(allocated, freed);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto measured = ui::Image::measure(bytes);
    std::string why;
    held = 0;
    most = 0;
    auto image = ui::Image::fromData(bytes, 1, &why);
    const int64_t peak = most.load();
    if (image &&
        (!measured.withinBounds() || image->pixelWidth() != measured.width || image->pixelHeight() != measured.height))
        std::abort();
    if (!image && why.empty())
        std::abort();
    const int64_t pixels = std::min(int64_t(measured.width) * measured.height, rt::kMaxPicturePixels);
    if (peak > allowance(measured.isPicture() ? pixels : 0, size))
        std::abort();
    return 0;
}
