// Feeds arbitrary bytes to the readers the picture decoder's helper runs, here in this process under the
// sanitizers (the helper itself is built without them): nothing may read or write out of bounds, and a picture
// read is within the bounds and fills the canvas it asked for.
#include "platform/rt/Limits.h"
#include "platform/ui/PictureReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<unsigned char> pixels;
    int asked = 0;
    const auto result = ui::PictureReader::read(bytes, [&](int width, int height) -> unsigned char* {
        ++asked;
        if (width <= 0 || height <= 0 || width > rt::kMaxPictureSidePixels || height > rt::kMaxPictureSidePixels ||
            int64_t(width) * height > rt::kMaxPicturePixels)
            std::abort();
        pixels.assign(size_t(width) * size_t(height) * 4, 0);
        return pixels.data();
    });
    if (asked > 1)
        std::abort();
    if (result.end == ui::PictureReader::End::Read &&
        (asked != 1 || size_t(result.width) * size_t(result.height) * 4 != pixels.size()))
        std::abort();
    if (result.end != ui::PictureReader::End::Read && result.why.empty())
        std::abort();
    return 0;
}
