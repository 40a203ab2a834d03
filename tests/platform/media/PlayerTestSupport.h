#pragma once

#include "platform/media/PlayerItem.h"
#include "platform/rt/MainLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Helpers shared by the player's tests.
namespace media_test {

using media::PlayerItem;
using media::PlayerItemStatus;
using Words = std::vector<std::string>;

// What an item reports, in order, as short words.
struct EventLog {
    void watch(PlayerItem& item) {
        item.onStatusChange =
            observer([](PlayerItem& i) { return i.status() == PlayerItemStatus::ReadyToPlay ? "ready" : "failed"; });
        item.onPlaybackBufferEmptyChange =
            observer([](PlayerItem& i) { return i.playbackBufferEmpty() ? "empty" : "filled"; });
        item.onPlaybackLikelyToKeepUpChange =
            observer([](PlayerItem& i) { return i.playbackLikelyToKeepUp() ? "likely" : "unlikely"; });
        item.onFailedToPlayToEnd = [this](PlayerItem&, const std::string& error) {
            lastError = error;
            add("failedToEnd");
        };
        item.onPlayedToEnd = observer([](PlayerItem&) { return "playedToEnd"; });
    }
    void add(std::string word) {
        EXPECT_TRUE(rt::isMainThread());
        words.push_back(std::move(word));
        if (after)
            after(words.back());
    }
    // Observers that keep state of their own, which they still read after a handler tore everything down.
    std::function<void(PlayerItem&)> observer(std::function<std::string(PlayerItem&)> word) {
        return [this, word = std::move(word), calls = std::make_shared<int>(0)](PlayerItem& i) {
            add(word(i));
            ++*calls;
        };
    }
    bool has(const std::string& word) const { return std::count(words.begin(), words.end(), word) > 0; }
    Words words;
    std::string lastError;
    std::function<void(const std::string&)> after; // runs after each word is written down
};

// A main-queue tick that re-posts itself until its count is set below zero: as long as it keeps counting,
// nothing blocks the main thread.
struct Tick {
    void operator()() const {
        if (*count < 0)
            return;
        ++*count;
        // A little work each round, so the loop is busy the way an application's is rather than spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        rt::postToMain(Tick{count});
    }
    std::shared_ptr<int> count;
};

} // namespace media_test
