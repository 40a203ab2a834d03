#include "LiveChannelStream.h"

#include <fmt/core.h>

#include <chrono>
#include <ctime>

namespace {

double steadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double wallNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

} // namespace

LiveChannelStream::LiveChannelStream(std::string id, SegmentEncoder::Look look, double idleAfter)
    : id_(std::move(id)), look_(std::move(look)), idleAfter_(idleAfter), lastAsked_(steadyNow()) {
    thread_ = std::thread([this] { run(); });
}

LiveChannelStream::~LiveChannelStream() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

bool LiveChannelStream::running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

std::string LiveChannelStream::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

bool LiveChannelStream::wait(double seconds) {
    std::unique_lock lock(mutex_);
    return !changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return stopping_; });
}

void LiveChannelStream::run() {
    std::string why;
    auto encoder = SegmentEncoder::create(look_, &why);
    const double startSteady = steadyNow();
    // The pre-rolled segments show the clock of the seconds just gone, as a live stream joined late would.
    const double startWall = wallNow() - kPreroll;
    for (uint64_t n = 0; encoder; ++n) {
        auto data = encoder->next(startWall + double(n));
        std::unique_lock lock(mutex_);
        if (!data) {
            why = "a segment could not be made";
            break;
        }
        segments_.emplace_back(n, std::move(*data));
        while (segments_.size() > size_t(kKept))
            segments_.pop_front();
        changed_.notify_all();
        // Someone still waiting for the first segments counts as asking.
        if (stopping_ || (waiting_ == 0 && steadyNow() - lastAsked_ > idleAfter_))
            break;
        lock.unlock();
        // Segment n+1 is complete in real time once its second has passed.
        double due = startSteady + double(n + 2) - kPreroll;
        double delay = due - steadyNow();
        if (delay > 0 && !wait(delay))
            break;
    }
    std::lock_guard lock(mutex_);
    running_ = false;
    if (!encoder || !why.empty())
        error_ = why;
    changed_.notify_all();
}

std::optional<std::string> LiveChannelStream::playlist(const std::string& base) {
    std::unique_lock lock(mutex_);
    ++waiting_;
    // A busy machine can take seconds to encode the first segments; the wait stays under the player's 10 s read
    // time-out, so a first viewer is answered rather than refused.
    changed_.wait_for(lock, std::chrono::seconds(9), [&] { return segments_.size() >= 2 || !running_; });
    --waiting_;
    lastAsked_ = steadyNow();
    if (segments_.size() < 2 || !running_)
        return std::nullopt;
    size_t first = segments_.size() > size_t(kWindow) ? segments_.size() - kWindow : 0;
    std::string text = fmt::format("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:{}\n",
                                   segments_[first].first);
    for (size_t i = first; i < segments_.size(); ++i)
        text += fmt::format("#EXTINF:1.000000,\n{}/live/{}/{}.ts\n", base, id_, segments_[i].first);
    return text;
}

std::optional<std::string> LiveChannelStream::segment(uint64_t sequence) {
    std::lock_guard lock(mutex_);
    lastAsked_ = steadyNow();
    for (const auto& [n, data] : segments_)
        if (n == sequence)
            return data;
    return std::nullopt;
}
