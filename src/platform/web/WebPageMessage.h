#pragma once

#include "platform/ui/Geometry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace web {

// One message between the application and a page helper: a kind, then fields written one after another (each
// read back in the same order), and at most one file passed beside it (shared pixels). On the socket it is its
// length (4 bytes), its kind and its fields. A message owns the file it carries.
class WebPageMessage {
public:
    enum class Kind : uint8_t {
        // Asked by the application.
        Open = 1,    // a page: its text and how to lay it out
        LayOutAgain, // the shown page at a new width, with the sizes of pictures that came
        Picture,     // a picture's pixels (the file), for drawing
        PictureFailed,
        Frame,     // a frame's page, laid out beside the page
        Draw,      // a tile of the drawn page
        LinkAt,    // the link under a point
        AnchorTop, // where a named place starts
        Lines,     // the lines' boxes
        Pages,     // the pages the helper holds, and the most at once
        // Answered by the helper.
        Laid = 64, // the page's size, title, text and addresses
        NotLaid,   // the engine gave nothing
        FrameLaid,
        FrameNotLaid,
        Drawn, // the tile's pixels (the file)
        Link,
        Top,
        LinesAre,
        PagesAre,
        Done, // a request that needs no answer of its own was taken
    };

    explicit WebPageMessage(Kind kind = Kind::Done);
    ~WebPageMessage();
    WebPageMessage(WebPageMessage&& other) noexcept;
    WebPageMessage& operator=(WebPageMessage&& other) noexcept;
    WebPageMessage(const WebPageMessage&) = delete;
    WebPageMessage& operator=(const WebPageMessage&) = delete;

    Kind kind() const { return kind_; }
    // The bytes of its fields.
    size_t size() const { return bytes_.size(); }

    void putNumber(uint64_t value);
    void putDouble(double value);
    void putText(std::string_view text);
    void putRect(const ui::Rect& rect);
    void putTexts(const std::vector<std::string>& texts);
    // The message takes the file and closes it when it goes.
    void attachFile(int fd);
    int file() const { return fd_; }
    // Hands the file over: the message no longer closes it.
    int takeFile();

    // Read in the order written; once a read goes past the end, every later one gives nothing and ok() is false.
    uint64_t number();
    double real();
    std::string text();
    ui::Rect rect();
    std::vector<std::string> texts();
    bool ok() const { return ok_; }

    // Writes the whole message; false when the other end is gone.
    bool send(int socket) const;
    // Reads one whole message, waiting for it; nothing when the other end is gone, or the message is longer than
    // maxBytes or malformed.
    static std::optional<WebPageMessage> receive(int socket, size_t maxBytes);

private:
    Kind kind_;
    std::string bytes_;
    size_t read_ = 0;
    bool ok_ = true;
    int fd_ = -1;
};

} // namespace web
