/*
 * Makes pixel memory that two processes can share: create makes an anonymous memory file sized for
 * the rows and hands it to adopt, which also takes files passed in from the other side. adopt
 * checks the file's size, maps it shared and wraps it in a Cairo surface. The object owns the
 * file, the mapping and the surface, and frees them in reverse order.
 */
#include "platform/web/WebSharedPixels.h"

#include <cairo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace web {

std::shared_ptr<WebSharedPixels> WebSharedPixels::create(int width, int height) {
    if (width <= 0 || height <= 0)
        return nullptr;
    // Cairo's own row length, so that the surface reads the rows where they are; 100 pixels give
    // 400 bytes.
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    if (stride <= 0)
        return nullptr;
    const int fd = ::memfd_create("ombratv-page-pixels", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // Multiplied as size_t, so that a large page cannot overflow an int.
    const size_t bytes = size_t(stride) * size_t(height);
    if (::ftruncate(fd, off_t(bytes)) != 0) {
        ::close(fd);
        return nullptr;
    }
    return adopt(fd, width, height, stride);
}

std::shared_ptr<WebSharedPixels> WebSharedPixels::adopt(int fd, int width, int height, int stride) {
    if (fd < 0)
        return nullptr;
    std::shared_ptr<WebSharedPixels> pixels(new WebSharedPixels());
    // Set before any check, so that an early return's destructor closes the file it took.
    pixels->fd_ = fd;
    struct stat st {};
    // Four bytes a pixel; a file shorter than the rows would fault when its pages are touched.
    if (width <= 0 || height <= 0 || stride < width * 4 || ::fstat(fd, &st) != 0 ||
        uint64_t(st.st_size) < uint64_t(stride) * uint64_t(height))
        return nullptr;
    pixels->width_ = width;
    pixels->height_ = height;
    pixels->stride_ = stride;
    pixels->bytes_ = size_t(stride) * size_t(height);
    void* at = ::mmap(nullptr, pixels->bytes_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (at == MAP_FAILED)
        return nullptr;
    pixels->data_ = static_cast<unsigned char*>(at);
    pixels->surface_ = cairo_image_surface_create_for_data(pixels->data_, CAIRO_FORMAT_ARGB32, width, height, stride);
    if (cairo_surface_status(pixels->surface_) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    return pixels;
}

WebSharedPixels::~WebSharedPixels() {
    // The surface points into the mapping, so it goes first.
    if (surface_)
        cairo_surface_destroy(surface_);
    if (data_)
        ::munmap(data_, bytes_);
    if (fd_ >= 0)
        ::close(fd_);
}

int WebSharedPixels::duplicateFile() const {
    // The copy keeps close-on-exec, so no spawned program inherits it.
    return fd_ >= 0 ? ::fcntl(fd_, F_DUPFD_CLOEXEC, 0) : -1;
}

} // namespace web
