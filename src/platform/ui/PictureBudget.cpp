/*
 * Keeps the running totals of a PictureBudget under one mutex. Each charge succeeds once per
 * address while its bytes fit, and the first refusal marks the whole budget spent and logs one
 * line.
 */
#include "platform/ui/PictureBudget.h"

#include "platform/rt/Log.h"

namespace ui {

PictureBudget::PictureBudget(size_t maxBytes, std::string owner, size_t maxFileBytes)
    : maxBytes_(maxBytes), owner_(std::move(owner)), maxFileBytes_(maxFileBytes) {}

bool PictureBudget::charge(const std::string& url, size_t bytes) {
    std::lock_guard lock(mutex_);
    // A repeated address costs nothing and passes even after the budget is spent.
    if (charged_.count(url))
        return true;
    // The check is written as a subtraction so no sum can overflow; bytes_ never goes past
    // maxBytes_. With 100 allowed and 60 charged, 40 fits and 41 spends the budget.
    if (!spent_ && bytes <= maxBytes_ - bytes_) {
        bytes_ += bytes;
        charged_.insert(url);
        return true;
    }
    spend(std::to_string(maxBytes_) + " bytes of pixels");
    return false;
}

bool PictureBudget::chargeFile(const std::string& url, size_t bytes) {
    std::lock_guard lock(mutex_);
    if (chargedFiles_.count(url))
        return true;
    if (!spent_ && bytes <= maxFileBytes_ - fileBytes_) {
        fileBytes_ += bytes;
        chargedFiles_.insert(url);
        return true;
    }
    spend(rt::byteBoundText(maxFileBytes_) + " of files");
    return false;
}

size_t PictureBudget::fileBytesLeft() const {
    std::lock_guard lock(mutex_);
    return spent_ ? 0 : maxFileBytes_ - fileBytes_;
}

void PictureBudget::spend(const std::string& what) {
    if (!spent_)
        OMBRA_LOG("the pictures of {} take more than {}: the rest show as failed", owner_, what);
    spent_ = true;
}

bool PictureBudget::spent() const {
    std::lock_guard lock(mutex_);
    // This is also true once a total reaches its limit exactly, before any refusal.
    return spent_ || bytes_ >= maxBytes_ || fileBytes_ >= maxFileBytes_;
}

size_t PictureBudget::chargedBytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

std::string PictureBudget::refusal() const {
    return "the pictures of the page take more than " + std::to_string(maxBytes_) + " bytes of pixels or " +
           rt::byteBoundText(maxFileBytes_) + " of files";
}

} // namespace ui
