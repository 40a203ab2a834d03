#include "platform/ui/PictureBudget.h"

#include "platform/rt/Log.h"

namespace ui {

PictureBudget::PictureBudget(size_t maxBytes, std::string owner) : maxBytes_(maxBytes), owner_(std::move(owner)) {}

bool PictureBudget::charge(const std::string& url, size_t bytes) {
    std::lock_guard lock(mutex_);
    if (charged_.count(url))
        return true;
    if (!spent_ && bytes <= maxBytes_ - bytes_) {
        bytes_ += bytes;
        charged_.insert(url);
        return true;
    }
    if (!spent_)
        OMBRA_LOG("the pictures of {} take more than {} bytes of pixels: the rest show as failed", owner_, maxBytes_);
    spent_ = true;
    return false;
}

bool PictureBudget::spent() const {
    std::lock_guard lock(mutex_);
    return spent_ || bytes_ >= maxBytes_;
}

size_t PictureBudget::chargedBytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

std::string PictureBudget::refusal() const {
    return "the pictures of the page take more than " + std::to_string(maxBytes_) + " bytes of pixels";
}

} // namespace ui
