// Feeds arbitrary bytes to the picture decoder: nothing may crash, a picture is decoded only when it measured
// within the bounds, and what it gives is the size it measured.
#include "platform/ui/Image.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto measured = ui::Image::measure(bytes);
    std::string why;
    auto image = ui::Image::fromData(bytes, 1, &why);
    if (image &&
        (!measured.withinBounds() || image->pixelWidth() != measured.width || image->pixelHeight() != measured.height))
        std::abort();
    if (!image && why.empty())
        std::abort();
    return 0;
}
