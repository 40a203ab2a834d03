#pragma once

#include <cstddef>
#include <memory>

typedef struct _cairo_surface cairo_surface_t;

namespace web {

// Pixels (Cairo's premultiplied ARGB32, rows at the given stride) in memory that another process can map: a
// page helper draws its tiles into them and the application draws them; the application hands a page's
// pictures to its helper so. The memory goes when both sides let go of it.
class WebSharedPixels {
public:
    // New memory for width x height pixels; nothing when it cannot be had.
    static std::shared_ptr<WebSharedPixels> create(int width, int height);
    // The memory behind a file passed from the other side, which this takes; nothing when the file is not as
    // large as the pixels need.
    static std::shared_ptr<WebSharedPixels> adopt(int fd, int width, int height, int stride);
    ~WebSharedPixels();
    WebSharedPixels(const WebSharedPixels&) = delete;
    WebSharedPixels& operator=(const WebSharedPixels&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return stride_; }
    unsigned char* data() const { return data_; }
    // A copy of the file, for passing to the other side (the caller closes it); -1 when it cannot be had.
    int duplicateFile() const;
    // A Cairo surface over the pixels, valid while this lives.
    cairo_surface_t* surface() const { return surface_; }

private:
    WebSharedPixels() = default;
    int fd_ = -1;
    int width_ = 0;
    int height_ = 0;
    int stride_ = 0;
    size_t bytes_ = 0;
    unsigned char* data_ = nullptr;
    cairo_surface_t* surface_ = nullptr;
};

} // namespace web
