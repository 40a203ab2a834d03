#pragma once

#include <cstdint>

namespace ui {

// What the picture decoder and its helper process say to each other over their socket, in the machine's own
// byte order (both ends are this program). A request is this header and `length` bytes of the picture's file;
// the reply is this header and `length` bytes of why, with the pixels' shared memory passed beside it when the
// picture was read: width × height × 4 bytes of unpremultiplied RGBA, sealed against change.
struct PictureMessage {
    enum Kind : uint32_t {
        Decode = 1,     // parent to helper
        Read = 2,       // helper to parent: the pixels are passed with it
        Refused = 3,    // the picture is not read; why follows
        OverMemory = 4, // the helper ran out of the memory it is held to, and ends
    };
    uint32_t kind = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t length = 0;

    // The socket the helper finds at its start.
    static constexpr int kHelperSocket = 3;
    // The most of why that is sent.
    static constexpr uint32_t kMaxWhyBytes = 1024;
};

} // namespace ui
