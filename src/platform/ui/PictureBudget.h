#pragma once

#include "platform/rt/Limits.h"

#include <cstddef>
#include <mutex>
#include <set>
#include <string>

namespace ui {

// The bytes of pixels a set of picture loads (a page's) may decode between them, and the bytes of their files.
// Each address is charged once, from the picture's measured size before it is decoded, so a picture that would
// go past is never decoded; its file is charged as it comes, and a download never asks for more than is left.
// The first picture refused spends what is left: no later one is asked for, and one console line says so. Any
// thread.
class PictureBudget {
public:
    PictureBudget(size_t maxBytes, std::string owner, size_t maxFileBytes = rt::kMaxPagePictureFileBytes);

    // True when the address was charged before, or its bytes fit what is left and are charged now.
    bool charge(const std::string& url, size_t bytes);
    // The same for the bytes of the picture's file.
    bool chargeFile(const std::string& url, size_t bytes);
    // The most bytes a file not yet charged may have; zero once spent.
    size_t fileBytesLeft() const;
    bool spent() const;
    size_t chargedBytes() const;
    // What a load refused by the budget hears.
    std::string refusal() const;

private:
    void spend(const std::string& what); // with mutex_ held

    const size_t maxBytes_;
    const std::string owner_;
    const size_t maxFileBytes_;
    mutable std::mutex mutex_;
    std::set<std::string> charged_, chargedFiles_;
    size_t bytes_ = 0;
    size_t fileBytes_ = 0;
    bool spent_ = false;
};

} // namespace ui
