/*
 * Keeps one stream per channel id and starts it on demand. A playlist request starts a stream when
 * none is running, while a segment request only uses one that is already running. A background
 * thread wakes once a second and drops streams that stopped running. The looks map is filled in
 * the constructor and only read afterwards, so lookups in it take no lock. The stream map, the
 * stop flag and the condition variable share one mutex, and streams leave the map under that lock
 * but are destroyed after it is released.
 */
#include "LiveChannels.h"

LiveChannels::LiveChannels(std::vector<Channel> channels, double idleAfter) : idleAfter_(idleAfter) {
    // A repeated id keeps the look of its last entry, since each one overwrites the map slot.
    for (auto& c : channels)
        looks_[c.id] = std::move(c.look);
    // The thread starts last, and the header declares sweeper_ after every member it uses, so all
    // of them are built before sweep runs.
    sweeper_ = std::thread([this] { sweep(); });
}

LiveChannels::~LiveChannels() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Joined before the map is emptied, so the sweeper can no longer touch streams_ while it is
    // being swapped out.
    sweeper_.join();
    std::map<std::string, std::shared_ptr<LiveChannelStream>> streams;
    {
        std::lock_guard lock(mutex_);
        // The swapped-out streams are destroyed when the local map goes out of scope, after the
        // lock has been released.
        streams.swap(streams_);
    }
}

std::shared_ptr<LiveChannelStream> LiveChannels::stream(const std::string& id, bool start) {
    auto look = looks_.find(id);
    if (look == looks_.end())
        return nullptr;
    std::lock_guard lock(mutex_);
    auto it = streams_.find(id);
    if (it != streams_.end() && it->second->running())
        return it->second;
    // A stream that has stopped running is never handed out. With start, a new stream replaces it
    // under the same id.
    if (!start)
        return nullptr;
    auto created = std::make_shared<LiveChannelStream>(id, look->second, idleAfter_);
    streams_[id] = created;
    return created;
}

std::optional<std::string> LiveChannels::playlist(const std::string& id, const std::string& base) {
    auto s = stream(id, true);
    return s ? s->playlist(base) : std::nullopt;
}

std::optional<std::string> LiveChannels::segment(const std::string& id, uint64_t sequence) {
    auto s = stream(id, false);
    return s ? s->segment(sequence) : std::nullopt;
}

std::vector<std::string> LiveChannels::onAir() const {
    std::vector<std::string> out;
    std::lock_guard lock(mutex_);
    for (const auto& [id, s] : streams_)
        if (s->running())
            out.push_back(id);
    return out;
}

void LiveChannels::sweep() {
    std::unique_lock lock(mutex_);
    // Each pass waits up to one second under the lock and ends the loop only once stopping_ is
    // set; the predicate also catches a notify that came before the wait began.
    while (!wake_.wait_for(lock, std::chrono::seconds(1), [&] { return stopping_; })) {
        // Streams that went off the air are joined here, outside the request threads.
        std::vector<std::shared_ptr<LiveChannelStream>> gone;
        for (auto it = streams_.begin(); it != streams_.end();)
            if (!it->second->running()) {
                gone.push_back(std::move(it->second));
                it = streams_.erase(it);
            } else
                ++it;
        // The lock is dropped while the collected streams are destroyed, so requests are not held
        // up by it; it is taken again before the next wait, which needs it held.
        lock.unlock();
        gone.clear();
        lock.lock();
    }
}
