#pragma once

#include "platform/rt/Limits.h"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace ui {

class Image;

// Decodes pictures from outside in helper processes (the program "ombratv-picture-decoder", found beside the
// running program or where the build put it), so that whatever a picture's file holds costs only its helper. A
// helper is held by the kernel to its memory (RLIMIT_DATA and RLIMIT_AS) and processor time, and each decode
// to its seconds: one that overruns or dies is ended and replaced, and the picture fails. The pixels come back
// in shared memory. A few helpers are kept and reused; a decode waits for a free one. Any thread.
class PictureDecoder {
public:
    // How a decode ended: Ended when its helper died of it, Failed when no helper could be had or the pixels
    // could not be taken in.
    enum class End { Shown, Refused, OverMemory, OverTime, Ended, Failed };
    struct Options {
        int helpers;
        size_t dataBytes;
        size_t addressBytes;
        double seconds;
        // Tests only: the helper acts on a test chunk in a PNG (sleeps, fills its memory or crashes).
        bool testChunks;
        static Options standard();
    };
    struct Decoded {
        std::shared_ptr<Image> image;
        End end = End::Ended;
        std::string why; // for a refused picture, or what ended its helper
        // What a console line says of it: "shown", "refused: …", "over its memory", "over its time", or how its
        // helper ended.
        std::string endText() const;
    };

    static constexpr const char* kHelperName = "ombratv-picture-decoder";

    static PictureDecoder& shared();
    PictureDecoder();
    explicit PictureDecoder(Options options);
    ~PictureDecoder();
    PictureDecoder(const PictureDecoder&) = delete;
    PictureDecoder& operator=(const PictureDecoder&) = delete;

    // Decodes bytes measured at width × height: the picture, at that size only, or how it ended otherwise.
    Decoded decode(std::string_view bytes, int width, int height, double scale = 1);

    // Tests: later decodes use these (helpers idle now are ended, so the next decode starts a fresh one).
    void setOptions(Options options);

    // Helpers started so far, and the process ids of those alive now (tests, benches).
    int helpersStarted() const;
    std::vector<pid_t> helperIds() const;
    // Where the helper program is; empty when it is nowhere.
    static std::string helperPath();

private:
    struct Helper {
        pid_t pid = -1;
        int fd = -1;
        int decodes = 0;
    };
    Options options() const;
    std::optional<Helper> take(std::string& why);
    std::optional<Helper> spawn(std::string& why);
    void giveBack(Helper helper);
    // Ends the helper and says how it ended (its wait status).
    int retire(Helper helper);
    Decoded exchange(Helper& helper, std::string_view bytes, int width, int height, double scale, bool& keep,
                     bool& unsent);

    Options options_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<Helper> idle_;
    int alive_ = 0;
    int started_ = 0;
    std::vector<pid_t> pids_;
};

} // namespace ui
