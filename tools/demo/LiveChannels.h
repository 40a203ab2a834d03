#pragma once

#include "LiveChannelStream.h"
#include "support/LiveSegmentSource.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The demo stream server's channels: each goes on the air when its playlist is first asked for and off again
// when nobody has asked for a while; asking again puts it back on.
class LiveChannels : public LiveSegmentSource {
public:
    struct Channel {
        std::string id;
        SegmentEncoder::Look look;
    };

    explicit LiveChannels(std::vector<Channel> channels, double idleAfter = 30);
    ~LiveChannels() override;

    std::optional<std::string> playlist(const std::string& id, const std::string& base) override;
    std::optional<std::string> segment(const std::string& id, uint64_t sequence) override;

    // The ids on the air now.
    std::vector<std::string> onAir() const;

private:
    std::shared_ptr<LiveChannelStream> stream(const std::string& id, bool start);
    void sweep();

    std::map<std::string, SegmentEncoder::Look> looks_;
    const double idleAfter_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::string, std::shared_ptr<LiveChannelStream>> streams_;
    bool stopping_ = false;
    std::thread sweeper_;
};
