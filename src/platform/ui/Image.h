#pragma once

#include "platform/rt/Limits.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace ui {

// A decoded picture (PNG, JPEG or GIF). Sizes are in points: a picture made for a
// scale-2 screen ("name@2x.png") is half as many points as pixels. Immutable once made, so it is shared.
class Image {
public:
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // A bundle picture by name, from the resources folder: "logo" finds "logo@2x.png", "logo.png" or
    // "logo.jpg"; a name with an extension ("loading_bgView.jpg") is looked up as given (also with "@2x").
    // Pictures are kept once loaded. Nothing for a name that is not there or does not decode.
    static std::shared_ptr<Image> named(const std::string& name);
    // The largest picture decoded is bounded by rt::kMaxPictureSidePixels and rt::kMaxPicturePixels, and a JPEG's
    // scans, tables and frames by rt's JPEG bounds. The bytes are measured first, so a larger one costs nothing to
    // refuse.

    // A picture's size in pixels as its bytes declare it, read without decoding.
    struct Measure {
        int width = 0;
        int height = 0;
        std::string excess; // what in the picture's make-up is beyond the bounds, whatever its size
        bool isPicture() const { return width > 0 && height > 0; }
        bool withinBounds() const;
    };
    // PNG, JPEG and GIF, known by their first bytes; zero sizes for anything else. A JPEG's segments are walked
    // (their lengths only, nothing decoded) to count its scans and tables.
    static Measure measure(std::string_view bytes);

    // Decodes bytes from outside in a picture decoder's helper process (PictureDecoder); nothing for bytes that
    // are not a picture, for a picture larger than the bounds (measured here, never sent to be decoded), and when
    // its pixels cannot be had. *why, when given, says which; *refused, when given, says whether the picture was
    // refused (for its bounds, by its decoder, or for overrunning or ending its decoder: why then says "over its
    // memory", "over its time" or how it ended) rather than failing. Decodes of all threads together hold at most
    // rt::kMaxDecodingPixels at once; a decode that would go past waits for others to end.
    static std::shared_ptr<Image> fromData(std::string_view bytes, double scale = 1, std::string* why = nullptr,
                                           bool* refused = nullptr);
    static std::shared_ptr<Image> fromFile(const std::string& path, double scale = 1);
    // Copies unpremultiplied RGBA pixels, rows top to bottom with no padding.
    static std::shared_ptr<Image> fromPixels(const unsigned char* rgba, int width, int height, double scale = 1);
    // A picture of one colour (placeholders, tests).
    static std::shared_ptr<Image> solid(const Color& color, Size points, double scale = 1);

    // Where bundle pictures are looked up: the resources folder beside the sources unless set.
    static void setResourceDirectory(const std::string& dir);
    static std::string resourceDirectory();
    static void clearNamedCache();

    // The same shape in one colour: every pixel takes the colour, keeping its own opacity (a bar button's
    // picture in its tint). The cap insets and scale stay.
    std::shared_ptr<Image> tinted(const Color& color) const;
    // The same picture, drawn stretched with these edges (points) kept at their size: a bubble, a button face.
    std::shared_ptr<Image> resizableImage(const EdgeInsets& capInsets) const;
    const EdgeInsets& capInsets() const { return capInsets_; }
    bool isResizable() const { return resizable_; }

    Size size() const { return {width_ / scale_, height_ / scale_}; }
    double scale() const { return scale_; }
    int pixelWidth() const { return width_; }
    int pixelHeight() const { return height_; }
    // The bundle name it was loaded by, empty otherwise.
    const std::string& name() const { return name_; }
    // Unpremultiplied colour of one pixel (clear outside the picture).
    Color pixelAt(int x, int y) const;

    // The pixels as a Cairo image surface (owned by the image).
    cairo_surface_t* surface() const { return surface_; }
    bool writePng(const std::string& path) const;
    std::string pngData() const;

private:
    Image(int width, int height, double scale);
    Image(const Image& other, const EdgeInsets& capInsets);
    static std::shared_ptr<Image> fromRgba(const unsigned char* rgba, int width, int height, double scale);
    // The program's own pictures, decoded here.
    static std::shared_ptr<Image> fromBundleData(std::string_view bytes, double scale);

    int width_ = 0;
    int height_ = 0;
    double scale_ = 1;
    std::string name_;
    EdgeInsets capInsets_;
    bool resizable_ = false;
    cairo_surface_t* surface_ = nullptr;
};

} // namespace ui
