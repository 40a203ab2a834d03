#pragma once

#include "TVPlayerSDK/Alg.h"
#include "platform/net/HttpServer.h"
#include "support/LiveSegmentSource.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The stream service on loopback, for tests and the demo. "/m3u8" is answered only when the request carries a
// well-formed key for the server's current second (within a tolerance), with a live playlist whose one-second
// segments it also serves at "/seg/N.ts" under absolute URLs. The window moves with real time; the segments loop.
// Switches make it fail the ways a real one does. Given a live source, it serves that source's streams instead: the
// same key check on "/m3u8", segments at "/live/ID/N.ts", and an open route "/live/ID.m3u8" that needs no key, as
// a stream handed out by a content network would.
class StreamServer {
public:
    struct PlaylistHit {
        std::string id;         // the "id" member of the query
        std::string query;      // the query as received
        bool keyValid = false;  // well-formed and fresh
        uint64_t keySecond = 0; // the second the key was made for (0 when it does not decode)
        double serverTime = 0;  // the clock when the request arrived
        int status = 0;         // what was answered
    };

    StreamServer();
    ~StreamServer();
    StreamServer(const StreamServer&) = delete;
    StreamServer& operator=(const StreamServer&) = delete;

    // Listens on loopback and restarts the timeline; the port, or 0 when the test stream or the port failed. Keys
    // are checked against the library's table as it is at start, like a service with its table built in.
    uint16_t start(uint16_t port = 0);
    // Dies: every open connection closes, held segment requests included.
    void stop();
    uint16_t port() const;
    std::string authority() const; // "127.0.0.1:PORT"

    // Points the streaming library at this server as its stream service.
    void installAsStreamService() const;
    // A signed live URL straight to this server, as the library builds it.
    std::string liveUrl(const std::string& id = "test") const;

    // The test stream: twenty seconds of a test pattern with a tone, cut into one-second MPEG-TS segments by the
    // ffmpeg command into a temporary folder, once per process. Empty, with segmentError(), when that failed.
    static const std::filesystem::path& segmentDirectory();
    static std::string segmentError();

    // Failure modes, settable while running.
    void setPlaylistStatus(int status);   // 0: normal; else every "/m3u8" gets this status and an empty body
    void setEmptyPlaylist(bool on);       // "/m3u8" answers 200 with nothing in it
    void setFrozen(bool on);              // the window stops moving: no new segments appear
    void setHoldSegments(bool on);        // segment requests get no answer until this is switched off again
    void endStream();                     // the playlist ends with its current window
    void setKeyTolerance(double seconds); // how far a key's second may lie from the clock's (default 1)

    // Serves the source's streams from now on (nothing: the test stream again). Set before start() to run without
    // the test stream.
    void setSource(std::shared_ptr<LiveSegmentSource> source);
    // Told one line for each request, without the key: set before start().
    void setLogger(std::function<void(const std::string&)> logger);

    std::vector<PlaylistHit> playlistHits() const;
    void clearHits();
    int segmentRequests() const;

private:
    struct Segment {
        double duration = 1;
        std::string data;
    };
    static const std::vector<Segment>& segments();

    void handle(const net::HttpRequest& request, std::shared_ptr<net::HttpResponder> responder);
    std::string playlist(uint64_t first, uint64_t count, bool ended) const;
    // The live source's answer to a request it serves; false when the request is not one of its paths.
    bool handleLive(const net::HttpRequest& request, const std::shared_ptr<net::HttpResponder>& responder,
                    const std::shared_ptr<LiveSegmentSource>& source);
    void log(const net::HttpRequest& request, int status, size_t bytes, const std::string& note = {}) const;
    uint64_t headSequence(); // the sequence number of the oldest segment in the window now

    net::HttpServer server_;
    mutable std::mutex mutex_;
    std::chrono::steady_clock::time_point started_;
    int playlistStatus_ = 0;
    bool emptyPlaylist_ = false;
    bool frozen_ = false;
    bool ended_ = false;
    uint64_t frozenHead_ = 0;
    bool holdSegments_ = false;
    double keyTolerance_ = 1;
    Alg::Table table_{};
    std::vector<std::pair<std::shared_ptr<net::HttpResponder>, uint64_t>> heldSegments_;
    std::vector<PlaylistHit> hits_;
    std::shared_ptr<LiveSegmentSource> source_;
    std::function<void(const std::string&)> logger_;
    int segmentRequests_ = 0;
};
