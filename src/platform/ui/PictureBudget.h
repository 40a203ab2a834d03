#pragma once

#include <cstddef>
#include <mutex>
#include <set>
#include <string>

namespace ui {

// The bytes of pixels a set of picture loads (a page's) may decode between them. Each address is charged once,
// from the picture's measured size before it is decoded, so a picture that would go past is never decoded. The
// first picture refused spends what is left: no later one is asked for, and one console line says so. Any thread.
class PictureBudget {
public:
    PictureBudget(size_t maxBytes, std::string owner);

    // True when the address was charged before, or its bytes fit what is left and are charged now.
    bool charge(const std::string& url, size_t bytes);
    bool spent() const;
    size_t chargedBytes() const;
    // What a load refused by the budget hears.
    std::string refusal() const;

private:
    const size_t maxBytes_;
    const std::string owner_;
    mutable std::mutex mutex_;
    std::set<std::string> charged_;
    size_t bytes_ = 0;
    bool spent_ = false;
};

} // namespace ui
