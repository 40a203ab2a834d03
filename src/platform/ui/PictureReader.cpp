/*
 * Turns the bytes of a PNG, JPEG or GIF file into unpremultiplied RGBA rows in memory the caller's
 * canvas supplies, picking the reader by the file's first bytes. Each reader learns the size from
 * the header and refuses it unless withinBounds agrees. Only then does it ask the canvas for
 * memory, so no pixel buffer is made for an oversized or unreadable picture. libpng and
 * libjpeg-turbo report errors by long jumps back into their reader, which frees what it holds and
 * turns the message into a Refused or OutOfMemory result; giflib's error codes are handled at each
 * call.
 */
#include "platform/ui/PictureReader.h"

#include "platform/rt/Limits.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <algorithm>

#include <gif_lib.h>
#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>
#include <png.h>

namespace ui {

namespace {

using Result = PictureReader::Result;
using End = PictureReader::End;

// Refused and OutOfMemory results carry zero width and height; only a read picture has a size.
Result refused(std::string why) {
    return {End::Refused, 0, 0, std::move(why)};
}

Result outOfMemory() {
    return {End::OutOfMemory, 0, 0, "over its memory"};
}

// Both sides must be nonzero and each within the side bound before the product is taken, and with
// 64-bit operands the product of two int-sized sides cannot wrap.
bool withinBounds(uint64_t width, uint64_t height) {
    return width > 0 && height > 0 && width <= uint64_t(rt::kMaxPictureSidePixels) &&
           height <= uint64_t(rt::kMaxPictureSidePixels) && width * height <= uint64_t(rt::kMaxPicturePixels);
}

// Reads four bytes from `at`, most significant first, as PNG stores lengths and header fields; the
// caller must see that at + 4 does not pass the end.
uint32_t bigEndian32(std::string_view bytes, size_t at) {
    auto byteAt = [&](size_t i) { return uint32_t(static_cast<unsigned char>(bytes[i])); };
    return (byteAt(at) << 24) | (byteAt(at + 1) << 16) | (byteAt(at + 2) << 8) | byteAt(at + 3);
}

// ---- PNG (libpng 1.6) ----

struct PngState {
    std::string_view bytes;
    size_t at = 0;
    // Set by pngMalloc when an allocation fails, and by readPng when the canvas or row table
    // cannot be had, so the error branch reports OutOfMemory whatever message libpng gave.
    bool outOfMemory = false;
    // While the last row is read, the bytes read and the most that row's data may take: past the rows, libpng
    // inflates whatever data is left (into a small buffer, but for as long as it lasts) before it says that there
    // was too much, so the rest is cut short here.
    bool lastRow = false;
    size_t lastRowRead = 0;
    size_t lastRowAllowed = 0;
    // Filled by pngError so the error branch in readPng can still read the message after the jump.
    char message[256] = {};
};

// libpng's error function must not return, so after copying the message it jumps to the setjmp in
// readPng.
void pngError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message ? message : "");
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// libpng pulls all input through here. A request past the remaining bytes becomes an error rather
// than a short read, so `at` never passes the end and size() - at cannot wrap. During the last row
// every read is added to lastRowRead, and past lastRowAllowed the read fails with the message
// readPng treats as surplus data.
void pngRead(png_structp png, png_bytep out, size_t length) {
    auto* state = static_cast<PngState*>(png_get_io_ptr(png));
    if (length > state->bytes.size() - state->at)
        png_error(png, "the file ends inside a chunk");
    if (state->lastRow && (state->lastRowRead += length) > state->lastRowAllowed)
        png_error(png, "Too much image data");
    std::memcpy(out, state->bytes.data() + state->at, length);
    state->at += length;
}

// Allocations go through malloc so a failure is flagged before libpng turns the null into an
// error.
png_voidp pngMalloc(png_structp png, png_alloc_size_t size) {
    void* block = std::malloc(size);
    if (!block)
        static_cast<PngState*>(png_get_mem_ptr(png))->outOfMemory = true;
    return block;
}

void pngFree(png_structp, png_voidp block) {
    std::free(block);
}

// The variant some phone tools write has image data without a zlib header, which a standard decoder reads as
// something else than the writer meant; it is no PNG, wherever its marking chunk stands.
bool hasCgbiChunk(std::string_view bytes) {
    // Walks the chunks from after the 8-byte signature; each is a 4-byte length, a 4-byte type,
    // its data and a 4-byte CRC, hence 12 + length to the next: a first chunk of length 13 at 8
    // puts the second at 33. The walk stops once fewer than 8 bytes remain.
    for (size_t at = 8; at + 8 <= bytes.size();) {
        const uint64_t length = bigEndian32(bytes, at);
        if (bytes.substr(at + 4, 4) == "CgBI")
            return true;
        at += 12 + length;
    }
    return false;
}

// Chunks nothing here uses: skipped unread, so a large text or profile costs no memory.
constexpr png_byte kIgnoredPngChunks[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0hIST\0pCAL\0sCAL\0sTER\0eXIf\0tIME\0pHYs\0"
                                         "oFFs\0sBIT\0bKGD\0cHRM\0gAMA\0sRGB";
// Must equal the number of names above; libpng reads the list as this many 5-byte entries, the
// last ended by the literal's own terminator.
constexpr int kIgnoredPngChunkCount = 18;

Result readPng(std::string_view bytes, const PictureReader::Canvas& canvas) {
    if (hasCgbiChunk(bytes))
        return refused("a PNG of the CgBI variant, whose image data is no standard stream");
    // The same state serves as error, io and memory pointer, so every callback reaches the input,
    // the flags and the message through it.
    PngState state{bytes};
    png_structp png =
        png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &state, pngError, pngWarning, &state, pngMalloc, pngFree);
    if (!png)
        return outOfMemory();
    png_infop info = png_create_info_struct(png);
    // volatile because these change after setjmp and are read in its branch; without it their
    // values after the long jump are indeterminate.
    png_bytep* volatile rows = nullptr;
    volatile int width = 0, height = 0;
    volatile bool readingRows = false;
    // Every png_error from here on lands here, those raised below included. Before readingRows is
    // set a failure is a refused header; after it, surplus data is reported with the byte count
    // the header allows and any other message as damage. Only the row table is freed, not the
    // canvas.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::free(rows);
        if (state.outOfMemory)
            return outOfMemory();
        const std::string said = state.message;
        if (!readingRows)
            return refused("a PNG that libpng refuses: " + said);
        if (said.find("Extra compressed data") != std::string::npos || said.find("Too much image data") != said.npos) {
            // The IHDR data starts 16 bytes in, after the signature and the chunk's length and
            // type; png_read_info had already accepted it once rows are being read.
            const uint64_t rowBytes = PictureReader::pngImageDataBytes(bytes.substr(16, 13));
            return refused("a PNG whose image data inflates past the " + std::to_string(rowBytes) + " bytes its " +
                           std::to_string(width) + "x" + std::to_string(height) + " pixels take");
        }
        return refused("a PNG whose image data is damaged (" + said + ")");
    }
    if (!info)
        png_error(png, "no room for the picture's header");
    // Set before png_read_info, so libpng itself rejects an over-wide or over-tall header;
    // withinBounds below adds the total pixel bound.
    png_set_user_limits(png, rt::kMaxPictureSidePixels, rt::kMaxPictureSidePixels);
    // Caps how many ancillary chunks are kept and how large one chunk's allocation may be (1 MiB).
    png_set_chunk_cache_max(png, 128);
    png_set_chunk_malloc_max(png, 1 << 20);
    // Benign errors (image data past the rows the header declares among them) end the read.
    png_set_benign_errors(png, 0);
    // The first call discards the listed known chunks; the second, with no list, makes discarding
    // the default for every unknown chunk.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kIgnoredPngChunks, kIgnoredPngChunkCount);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_read_fn(png, &state, pngRead);
    png_read_info(png, info);
    width = int(png_get_image_width(png, info));
    height = int(png_get_image_height(png, info));
    if (!withinBounds(uint64_t(width), uint64_t(height)))
        png_error(png, "the picture is larger than its bounds");
    const int colour = png_get_color_type(png, info);
    // Together these give 8-bit RGBA from any colour type: palettes, low depths and tRNS are
    // expanded, 16-bit samples scaled down, grey copied to three channels and an opaque alpha
    // added where none exists.
    png_set_expand(png);
    png_set_scale_16(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    // 1 for a plain PNG, 7 for Adam7; each pass then wants every row read into the same buffers.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The canvas rows are exactly width × 4 bytes, so any other row size from the transformations
    // must end the read.
    if (png_get_rowbytes(png, info) != size_t(width) * 4)
        png_error(png, "the picture's rows do not come out as RGBA");
    // Asked only now, after header and bounds passed, so a refused picture costs no pixel memory.
    unsigned char* pixels = canvas(width, height);
    if (!pixels) {
        state.outOfMemory = true;
        png_error(png, "no room for the pixels");
    }
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * size_t(height)));
    if (!rows) {
        state.outOfMemory = true;
        png_error(png, "no room for the rows");
    }
    for (int y = 0; y < height; ++y)
        rows[y] = pixels + size_t(y) * size_t(width) * 4;
    readingRows = true;
    // A row's data deflated takes at most a little more than the row (stored blocks), and a chunk's frame and the
    // stream's end come with it.
    state.lastRowAllowed = size_t(width) * 8 + (64 << 10);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y) {
            // Only the final row of the final pass turns the input cap on.
            state.lastRow = pass == passes - 1 && y == height - 1;
            png_read_row(png, rows[y], nullptr);
        }
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(rows);
    return {End::Read, width, height, {}};
}

// ---- JPEG (libjpeg-turbo) ----

struct JpegError {
    // Must come first: jpegExit casts common->err, which points at this manager, back to the whole
    // struct.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
};

// Replaces libjpeg's default exit, which ends the process: formats the message into the struct and
// jumps back to readJpeg.
void jpegExit(j_common_ptr common) {
    auto* error = reinterpret_cast<JpegError*>(common->err);
    (*common->err->format_message)(common, error->message);
    std::longjmp(error->jump, 1);
}

// Warnings (damaged data the library reads past) are not errors: the picture shows as far as it goes.
void jpegMessage(j_common_ptr, int) {}
void jpegOutput(j_common_ptr) {}

Result readJpeg(std::string_view bytes, const PictureReader::Canvas& canvas) {
    jpeg_decompress_struct jpeg{};
    JpegError error;
    jpeg.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegExit;
    error.manager.emit_message = jpegMessage;
    error.manager.output_message = jpegOutput;
    unsigned char* volatile cmykRow = nullptr;
    // Reached from jpegExit on any library error and from the ERREXIT calls below. msg_code is
    // read before the decompressor is destroyed; out-of-memory codes, those raised for the canvas
    // and scratch row among them, become OutOfMemory, all else Refused.
    if (setjmp(error.jump)) {
        const int code = error.manager.msg_code;
        jpeg_destroy_decompress(&jpeg);
        std::free(cmykRow);
        if (code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE)
            return outOfMemory();
        return refused(std::string("a JPEG that libjpeg-turbo refuses: ") + error.message);
    }
    jpeg_create_decompress(&jpeg);
    jpeg_mem_src(&jpeg, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&jpeg, TRUE);
    // Checked after the header and before decompression starts, so the canvas is never asked for
    // an oversized picture.
    if (!withinBounds(jpeg.image_width, jpeg.image_height))
        ERREXIT(&jpeg, JERR_IMAGE_TOO_BIG);
    // CMYK and YCCK are decoded to CMYK and converted here row by row; every other colour space is
    // asked for RGBA straight from the library.
    const bool cmyk = jpeg.jpeg_color_space == JCS_CMYK || jpeg.jpeg_color_space == JCS_YCCK;
    jpeg.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&jpeg);
    const int width = int(jpeg.output_width), height = int(jpeg.output_height);
    // Both requested spaces have four components; any other count would not fit the width × 4
    // rows.
    if (jpeg.output_components != 4)
        ERREXIT(&jpeg, JERR_BAD_J_COLORSPACE);
    unsigned char* pixels = canvas(width, height);
    if (!pixels)
        ERREXIT1(&jpeg, JERR_OUT_OF_MEMORY, 0);
    // CMYK bytes must be converted before they reach the canvas, so they go through a scratch row;
    // RGBA rows are decoded in place.
    if (cmyk) {
        cmykRow = static_cast<unsigned char*>(std::malloc(size_t(width) * 4));
        if (!cmykRow)
            ERREXIT1(&jpeg, JERR_OUT_OF_MEMORY, 1);
    }
    // CMYK as files mostly hold it, inverted (as the tool that made most of them writes it), unless no such tool's
    // marker says so.
    const bool inverted = jpeg.saw_Adobe_marker;
    // Each call yields the row at output_scanline, which the library advances; if one yields none
    // the loop stops and the picture is still returned as Read at its full size.
    while (jpeg.output_scanline < jpeg.output_height) {
        unsigned char* out = pixels + size_t(jpeg.output_scanline) * size_t(width) * 4;
        JSAMPROW row = cmyk ? cmykRow : out;
        if (jpeg_read_scanlines(&jpeg, &row, 1) != 1)
            break;
        if (!cmyk)
            continue;
        // Multiplies each ink channel by black: with Adobe's inverted storage, c = 255 and k = 128
        // give red 255 × 128 / 255 = 128. Alpha is always opaque.
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = cmykRow + size_t(x) * 4;
            unsigned c = p[0], m = p[1], y = p[2], k = p[3];
            if (!inverted) {
                c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
            }
            out[x * 4] = static_cast<unsigned char>(c * k / 255);
            out[x * 4 + 1] = static_cast<unsigned char>(m * k / 255);
            out[x * 4 + 2] = static_cast<unsigned char>(y * k / 255);
            out[x * 4 + 3] = 255;
        }
    }
    jpeg_destroy_decompress(&jpeg);
    std::free(cmykRow);
    return {End::Read, width, height, {}};
}

// ---- GIF (giflib 5) ----

struct GifSource {
    std::string_view bytes;
    size_t at = 0;
};

int gifRead(GifFileType* gif, GifByteType* out, int length) {
    auto* source = static_cast<GifSource*>(gif->UserData);
    // A negative request counts as zero and a request past the end is cut short; the shorter count
    // is returned.
    const size_t n = std::min(size_t(length < 0 ? 0 : length), source->bytes.size() - source->at);
    std::memcpy(out, source->bytes.data() + source->at, n);
    source->at += n;
    return int(n);
}

// The first frame, drawn where it stands on the picture; the rest of the picture clear. Later frames are not
// read: a still picture is all that is shown.
Result readGif(std::string_view bytes, const PictureReader::Canvas& canvas) {
    GifSource source{bytes};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, gifRead, &error);
    if (!gif)
        return error == D_GIF_ERR_NOT_ENOUGH_MEM ? outOfMemory()
                                                 : refused(std::string("a GIF that giflib refuses: ") +
                                                           (GifErrorString(error) ? GifErrorString(error) : "?"));
    // Every giflib failure after the file opened goes through here so the handle is closed once.
    auto fail = [&](int code) {
        DGifCloseFile(gif, nullptr);
        if (code == D_GIF_ERR_NOT_ENOUGH_MEM)
            return outOfMemory();
        const char* said = GifErrorString(code);
        return refused(std::string("a GIF that giflib refuses: ") + (said ? said : "?"));
    };
    // The logical screen size is the size of the picture produced, not the first frame's.
    const int width = gif->SWidth, height = gif->SHeight;
    if (!withinBounds(uint64_t(width < 0 ? 0 : width), uint64_t(height < 0 ? 0 : height))) {
        DGifCloseFile(gif, nullptr);
        return refused("a GIF larger than its bounds");
    }
    // Set by a graphics control extension before the first image; -1 matches no colour index, so
    // without one nothing is transparent.
    int transparent = -1;
    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR)
            return fail(gif->Error);
        if (record == TERMINATE_RECORD_TYPE) {
            DGifCloseFile(gif, nullptr);
            return refused("a GIF without a frame");
        }
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* extension = nullptr;
            if (DGifGetExtension(gif, &code, &extension) == GIF_ERROR)
                return fail(gif->Error);
            if (code == GRAPHICS_EXT_FUNC_CODE && extension) {
                GraphicsControlBlock control;
                if (DGifExtensionToGCB(extension[0], extension + 1, &control) == GIF_OK)
                    transparent = control.TransparentColor;
            }
            // All of an extension's sub-blocks must be consumed before the next record can be
            // read.
            while (extension)
                if (DGifGetExtensionNext(gif, &extension) == GIF_ERROR)
                    return fail(gif->Error);
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE)
            continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR)
            return fail(gif->Error);
        const GifImageDesc& frame = gif->Image;
        // A frame's local colour table wins over the global one.
        const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
        // The frame is bounded on its own, since it may exceed the screen, of which only its part
        // on screen is drawn.
        if (!colours || frame.Width <= 0 || frame.Height <= 0 ||
            int64_t(frame.Width) * frame.Height > rt::kMaxPicturePixels) {
            DGifCloseFile(gif, nullptr);
            return refused("a GIF whose first frame has no colours or is larger than its bounds");
        }
        unsigned char* pixels = canvas(width, height);
        GifPixelType* line = static_cast<GifPixelType*>(std::malloc(size_t(frame.Width)));
        if (!pixels || !line) {
            std::free(line);
            DGifCloseFile(gif, nullptr);
            return outOfMemory();
        }
        // Clearing the whole canvas leaves every pixel outside the frame, or transparent in it,
        // zero in all four channels.
        std::memset(pixels, 0, size_t(width) * size_t(height) * 4);
        // Interlaced rows come in four passes.
        const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
        const int passes = frame.Interlace ? 4 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            for (int row = frame.Interlace ? starts[pass] : 0; row < frame.Height;
                 row += frame.Interlace ? steps[pass] : 1) {
                if (DGifGetLine(gif, line, frame.Width) == GIF_ERROR) {
                    std::free(line);
                    return fail(gif->Error);
                }
                // Every row is read even when off screen, since giflib gives lines in order;
                // off-screen pixels, transparent indices and indices past the table are skipped.
                const int y = frame.Top + row;
                if (y < 0 || y >= height)
                    continue;
                for (int col = 0; col < frame.Width; ++col) {
                    const int x = frame.Left + col;
                    if (x < 0 || x >= width || line[col] == transparent || line[col] >= colours->ColorCount)
                        continue;
                    const GifColorType& c = colours->Colors[line[col]];
                    unsigned char* p = pixels + (size_t(y) * size_t(width) + size_t(x)) * 4;
                    p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue, p[3] = 255;
                }
            }
        }
        std::free(line);
        DGifCloseFile(gif, nullptr);
        return {End::Read, width, height, {}};
    }
}

} // namespace

// Takes width, height, bit depth, colour type and interlace method from the header fields in
// order. For 3 × 2 RGB at 8 bits a row is 1 + (3 × 24 + 7) / 8 = 10 bytes, 20 in all.
uint64_t PictureReader::pngImageDataBytes(std::string_view header) {
    if (header.size() != 13)
        return 0;
    const uint64_t width = bigEndian32(header, 0), height = bigEndian32(header, 4);
    const unsigned depth = static_cast<unsigned char>(header[8]), colour = static_cast<unsigned char>(header[9]);
    // Samples per pixel indexed by colour type; 0 marks a type that does not exist.
    const unsigned channels[] = {1, 0, 3, 1, 2, 0, 4};
    if (colour > 6 || channels[colour] == 0 || depth == 0 || depth > 16)
        return 0;
    const uint64_t bitsPerPixel = uint64_t(channels[colour]) * depth;
    // A pass with no columns has no rows, not even filter bytes.
    auto rows = [&](uint64_t w, uint64_t h) { return w == 0 ? 0 : h * (1 + (w * bitsPerPixel + 7) / 8); };
    if (header[12] == 0)
        return rows(width, height);
    // Adam7's passes each count the columns and rows from their start at their step; for a 1 × 1
    // picture only pass 0 is nonempty.
    const uint64_t xStart[] = {0, 4, 0, 2, 0, 1, 0}, yStart[] = {0, 0, 4, 0, 2, 0, 1};
    const uint64_t xStep[] = {8, 8, 4, 4, 2, 2, 1}, yStep[] = {8, 8, 8, 4, 4, 2, 2};
    uint64_t total = 0;
    for (int pass = 0; pass < 7; ++pass) {
        const uint64_t w = width > xStart[pass] ? (width - xStart[pass] + xStep[pass] - 1) / xStep[pass] : 0;
        const uint64_t h = height > yStart[pass] ? (height - yStart[pass] + yStep[pass] - 1) / yStep[pass] : 0;
        total += rows(w, h);
    }
    return total;
}

// Chooses by signature: PNG's eight bytes, JPEG's start-of-image marker and the next marker's
// 0xff, or either GIF version. Empty or shorter input matches none and is refused.
PictureReader::Result PictureReader::read(std::string_view bytes, const Canvas& canvas) {
    auto startsWith = [&](std::string_view head) { return bytes.substr(0, head.size()) == head; };
    if (startsWith("\x89PNG\r\n\x1a\n"))
        return readPng(bytes, canvas);
    if (startsWith("\xff\xd8\xff"))
        return readJpeg(bytes, canvas);
    if (startsWith("GIF87a") || startsWith("GIF89a"))
        return readGif(bytes, canvas);
    return refused("not a PNG, JPEG or GIF picture");
}

} // namespace ui
