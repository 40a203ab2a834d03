#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ui {

// Reads a PNG, JPEG or GIF into unpremultiplied RGBA pixels with the libraries their formats' maintainers keep
// for untrusted input (libpng, libjpeg-turbo, giflib), each told the bounds it can hold itself to. The picture
// decoder's helper process runs it on every picture from outside; nothing else should.
class PictureReader {
public:
    enum class End { Read, Refused, OutOfMemory };
    struct Result {
        End end = End::Refused;
        int width = 0;
        int height = 0;
        std::string why; // for a picture not read
    };
    // Asked once the size is known, before any pixel is decoded: where rows of width × 4 bytes go, top to
    // bottom; nothing when there is no room.
    using Canvas = std::function<unsigned char*(int width, int height)>;
    static Result read(std::string_view bytes, const Canvas& canvas);

    // What a PNG's image data inflates to at most, from its header chunk's 13 bytes: a filter byte and the
    // pixels of each row, the rows of each of Adam7's seven passes when interlaced. Zero for a header no
    // decoder takes.
    static uint64_t pngImageDataBytes(std::string_view header);
};

} // namespace ui
