/*
 * Frames a typed message as a 4-byte length (the payload plus one), a kind byte and the payload,
 * all in native byte order, and can carry one file descriptor. Writers append numbers, doubles,
 * length-prefixed texts and rects. Readers consume them in the same order. A short read sets ok_
 * to false, and every read after that returns zero or empty, so callers can read every field and
 * check ok() once. The message owns any descriptor it holds and closes it when destroyed or
 * replaced.
 */
#include "platform/web/WebPageMessage.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace web {

WebPageMessage::WebPageMessage(Kind kind) : kind_(kind) {}

WebPageMessage::~WebPageMessage() {
    if (fd_ >= 0)
        ::close(fd_);
}

WebPageMessage::WebPageMessage(WebPageMessage&& other) noexcept
    : kind_(other.kind_), bytes_(std::move(other.bytes_)), read_(other.read_), ok_(other.ok_),
      fd_(std::exchange(other.fd_, -1)) {}

WebPageMessage& WebPageMessage::operator=(WebPageMessage&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        kind_ = other.kind_;
        bytes_ = std::move(other.bytes_);
        read_ = other.read_;
        ok_ = other.ok_;
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void WebPageMessage::putNumber(uint64_t value) {
    bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void WebPageMessage::putDouble(double value) {
    bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void WebPageMessage::putText(std::string_view text) {
    putNumber(text.size());
    // A text is its 8-byte length followed by its bytes, with no terminator.
    bytes_.append(text);
}

void WebPageMessage::putRect(const ui::Rect& rect) {
    putDouble(rect.x());
    putDouble(rect.y());
    putDouble(rect.width());
    putDouble(rect.height());
}

void WebPageMessage::putTexts(const std::vector<std::string>& texts) {
    putNumber(texts.size());
    for (const auto& text : texts)
        putText(text);
}

void WebPageMessage::attachFile(int fd) {
    // A message holds at most one descriptor; attaching another closes the first.
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

int WebPageMessage::takeFile() {
    // Hands over ownership and leaves the message with none to close.
    return std::exchange(fd_, -1);
}

uint64_t WebPageMessage::number() {
    uint64_t value = 0;
    // read_ never passes bytes_.size(), so the subtraction cannot wrap around.
    if (!ok_ || bytes_.size() - read_ < sizeof value) {
        ok_ = false;
        return 0;
    }
    std::memcpy(&value, bytes_.data() + read_, sizeof value);
    read_ += sizeof value;
    return value;
}

double WebPageMessage::real() {
    double value = 0;
    if (!ok_ || bytes_.size() - read_ < sizeof value) {
        ok_ = false;
        return 0;
    }
    std::memcpy(&value, bytes_.data() + read_, sizeof value);
    read_ += sizeof value;
    return value;
}

std::string WebPageMessage::text() {
    const uint64_t size = number();
    if (!ok_ || bytes_.size() - read_ < size) {
        ok_ = false;
        return {};
    }
    std::string out = bytes_.substr(read_, size);
    read_ += size;
    return out;
}

ui::Rect WebPageMessage::rect() {
    const double x = real(), y = real(), w = real(), h = real();
    return {x, y, w, h};
}

std::vector<std::string> WebPageMessage::texts() {
    const uint64_t count = number();
    std::vector<std::string> out;
    // Each text takes at least its length's bytes: a count beyond them is malformed.
    if (!ok_ || count > (bytes_.size() - read_) / sizeof(uint64_t)) {
        ok_ = false;
        return out;
    }
    out.reserve(count);
    for (uint64_t i = 0; i < count && ok_; ++i)
        out.push_back(text());
    return out;
}

namespace {

bool writeAll(int socket, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(socket, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool readAll(int socket, char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::read(socket, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

bool WebPageMessage::send(int socket) const {
    const uint32_t length = uint32_t(bytes_.size() + 1);
    char head[5];
    std::memcpy(head, &length, 4);
    head[4] = char(kind_);
    if (bytes_.size() + 1 > UINT32_MAX)
        return false;
    // The file goes with the first bytes, so the reader finds it with the message's head.
    iovec part{head, sizeof head};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    if (fd_ >= 0) {
        std::memset(control, 0, sizeof control);
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&header);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &fd_, sizeof(int));
    }
    ssize_t sent;
    do
        sent = ::sendmsg(socket, &header, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    // Zero bytes sent counts as failure too, as in writeAll.
    if (sent <= 0)
        return false;
    // A partly sent head is finished with plain sends, since the descriptor has already gone.
    if (size_t(sent) < sizeof head && !writeAll(socket, head + sent, sizeof head - size_t(sent)))
        return false;
    return writeAll(socket, bytes_.data(), bytes_.size());
}

std::optional<WebPageMessage> WebPageMessage::receive(int socket, size_t maxBytes) {
    char head[5];
    size_t got = 0;
    int fd = -1;
    while (got < sizeof head) {
        iovec part{head + got, sizeof head - got};
        msghdr header{};
        header.msg_iov = &part;
        header.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        // MSG_CMSG_CLOEXEC marks a received descriptor close-on-exec as it arrives.
        const ssize_t n = ::recvmsg(socket, &header, MSG_CMSG_CLOEXEC);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (fd >= 0)
                ::close(fd);
            return std::nullopt;
        }
        // Takes descriptors only from the head's reads. A later one replaces an earlier one, and
        // the earlier one is closed.
        for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len >= CMSG_LEN(sizeof(int))) {
                int passed = -1;
                std::memcpy(&passed, CMSG_DATA(c), sizeof(int));
                if (fd >= 0)
                    ::close(fd);
                fd = passed;
            }
        got += size_t(n);
    }
    // The kind is not checked here; answer rejects any kind that is not a request.
    WebPageMessage message{static_cast<Kind>(static_cast<uint8_t>(head[4]))};
    message.fd_ = fd;
    uint32_t length = 0;
    std::memcpy(&length, head, 4);
    // A length of 0 has no room for the kind byte. On these returns, message's destructor closes
    // the descriptor it received.
    if (length == 0 || length - 1 > maxBytes)
        return std::nullopt;
    message.bytes_.resize(length - 1);
    if (!readAll(socket, message.bytes_.data(), message.bytes_.size()))
        return std::nullopt;
    return message;
}

} // namespace web
