// The picture decoder's helper process: reads the pictures its parent sends over the socket it was started with,
// one at a time, and answers each with its pixels in shared memory or why it was not read. The kernel holds it
// to the memory and processor time its arguments give; its parent holds each decode to a time and replaces it
// when it ends. It is built without the sanitizers, so the address-space limit fits it.
#include "platform/rt/Limits.h"
#include "platform/ui/PictureMessage.h"
#include "platform/ui/PictureReader.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

using ui::PictureMessage;

bool readAll(int fd, void* into, size_t length) {
    auto* at = static_cast<char*>(into);
    while (length > 0) {
        const ssize_t got = ::read(fd, at, length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        at += got;
        length -= size_t(got);
    }
    return true;
}

bool writeAll(int fd, const void* from, size_t length) {
    const auto* at = static_cast<const char*>(from);
    while (length > 0) {
        const ssize_t put = ::send(fd, at, length, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        at += put;
        length -= size_t(put);
    }
    return true;
}

bool reply(int fd, uint32_t kind, int width, int height, std::string why, int pixels = -1) {
    if (why.size() > PictureMessage::kMaxWhyBytes)
        why.resize(PictureMessage::kMaxWhyBytes);
    PictureMessage header;
    header.kind = kind;
    header.width = width;
    header.height = height;
    header.length = uint32_t(why.size());
    iovec part{&header, sizeof header};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (pixels >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* passed = CMSG_FIRSTHDR(&message);
        passed->cmsg_level = SOL_SOCKET;
        passed->cmsg_type = SCM_RIGHTS;
        passed->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(passed), &pixels, sizeof(int));
    }
    ssize_t sent;
    do
        sent = ::sendmsg(fd, &message, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    if (sent != ssize_t(sizeof header))
        return false;
    return writeAll(fd, why.data(), why.size());
}

// The processor time this process has had, in whole seconds.
rlim_t processorSeconds() {
    rusage used{};
    ::getrusage(RUSAGE_SELF, &used);
    return rlim_t(used.ru_utime.tv_sec + used.ru_stime.tv_sec);
}

// Test pictures only, when the helper is started to honour them: a PNG chunk "omTs" whose data says what the
// helper does in place of reading the picture, so a test can make it overrun or die as a hostile one would.
bool actOnTestChunk(std::string_view bytes, int fd) {
    if (bytes.substr(0, 8) != "\x89PNG\r\n\x1a\n")
        return false;
    for (size_t at = 8; at + 12 <= bytes.size();) {
        const auto byteAt = [&](size_t i) { return uint32_t(static_cast<unsigned char>(bytes[i])); };
        const size_t length = (byteAt(at) << 24) | (byteAt(at + 1) << 16) | (byteAt(at + 2) << 8) | byteAt(at + 3);
        if (bytes.substr(at + 4, 4) == "omTs") {
            const std::string_view act = bytes.substr(at + 8, length);
            if (act == "sleep") {
                for (;;)
                    ::pause();
            }
            if (act == "fill") {
                std::vector<void*> held;
                for (;;) {
                    void* block = std::malloc(size_t(1) << 20);
                    if (!block) {
                        reply(fd, PictureMessage::OverMemory, 0, 0, "over its memory");
                        std::_Exit(3);
                    }
                    static_cast<char*>(block)[0] = 1;
                    held.push_back(block);
                }
            }
            if (act == "crash")
                std::abort();
        }
        at += 12 + length;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    size_t dataBytes = rt::kMaxPictureDecoderDataBytes, addressBytes = rt::kMaxPictureDecoderAddressBytes;
    rlim_t seconds = rt::kMaxPictureDecoderProcessorSeconds;
    bool testChunks = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool valued = i + 1 < argc;
        if (arg == "--data-bytes" && valued)
            dataBytes = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--address-bytes" && valued)
            addressBytes = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--processor-seconds" && valued)
            seconds = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--test-chunks")
            testChunks = true;
    }
    const int fd = PictureMessage::kHelperSocket;
    // Only the socket: whatever else the parent had open stays there.
    ::close_range(fd + 1, ~0U, 0);
    ::signal(SIGPIPE, SIG_IGN);
    // A helper that dies of a picture leaves no core behind.
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    const rlimit data{dataBytes, dataBytes}, address{addressBytes, addressBytes};
    if (::setrlimit(RLIMIT_DATA, &data) != 0 || ::setrlimit(RLIMIT_AS, &address) != 0) {
        std::fprintf(stderr, "picture decoder: cannot hold itself to its memory: %s\n", std::strerror(errno));
        return 2;
    }
    std::string bytes;
    for (;;) {
        PictureMessage request;
        if (!readAll(fd, &request, sizeof request))
            return 0; // the parent is gone or done with this helper
        if (request.kind != PictureMessage::Decode || request.length > rt::kMaxPictureFileBytes)
            return 1;
        bytes.resize(request.length);
        if (!readAll(fd, bytes.data(), bytes.size()))
            return 0;
        // Each decode may have its seconds of processor time from now, whatever earlier ones had.
        rlimit processor{};
        ::getrlimit(RLIMIT_CPU, &processor);
        processor.rlim_cur = processorSeconds() + seconds;
        if (processor.rlim_max != RLIM_INFINITY && processor.rlim_cur > processor.rlim_max)
            processor.rlim_cur = processor.rlim_max;
        ::setrlimit(RLIMIT_CPU, &processor);
        if (testChunks && actOnTestChunk(bytes, fd))
            continue;
        int pixels = -1;
        size_t pixelBytes = 0;
        unsigned char* mapped = nullptr;
        const auto result = ui::PictureReader::read(bytes, [&](int width, int height) -> unsigned char* {
            pixelBytes = size_t(width) * size_t(height) * 4;
            pixels = ::memfd_create("picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
            if (pixels < 0 || ::ftruncate(pixels, off_t(pixelBytes)) != 0)
                return nullptr;
            void* at = ::mmap(nullptr, pixelBytes, PROT_READ | PROT_WRITE, MAP_SHARED, pixels, 0);
            if (at == MAP_FAILED)
                return nullptr;
            mapped = static_cast<unsigned char*>(at);
            return mapped;
        });
        if (mapped)
            ::munmap(mapped, pixelBytes);
        bool sent = false;
        if (result.end == ui::PictureReader::End::Read) {
            ::fcntl(pixels, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
            sent = reply(fd, PictureMessage::Read, result.width, result.height, {}, pixels);
        } else if (result.end == ui::PictureReader::End::OutOfMemory) {
            reply(fd, PictureMessage::OverMemory, 0, 0, result.why);
            return 3; // what is left of its heap is not to be trusted with the next picture
        } else {
            sent = reply(fd, PictureMessage::Refused, 0, 0, result.why);
        }
        if (pixels >= 0)
            ::close(pixels);
        if (!sent)
            return 0;
        // The file's room is given back, so an idle helper holds little.
        std::string().swap(bytes);
    }
}
