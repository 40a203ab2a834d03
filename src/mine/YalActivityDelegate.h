#pragma once

#include <cstdint>

// What the share sheet tells its owner. Both operations are optional: a delegate that implements neither still
// sees the sheet close on every tap.
class YalActivityDelegate {
public:
    virtual ~YalActivityDelegate() = default;
    // A share button was tapped; index counts the buttons in the order they were given, from 0.
    virtual void didClickOnImageIndex(int64_t index) { (void)index; }
    virtual void didClickOnCancelButton() {}
};
