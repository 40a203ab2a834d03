/*
 * Serves an HLS test stream from a local HTTP server. The segments are made once per process by
 * running ffmpeg on a generated test pattern, or are shared by all CTest processes through a
 * folder in the build directory. segments() then loads them with their durations. handle sends
 * each request one of two ways: with a LiveSegmentSource set, handleLive hands playlists and
 * segments to the source; without one, /m3u8 returns a window of kWindow segments that moves on
 * one a second from start() and loops over the recording, and /seg/N.ts serves that segment. Test
 * setters change the shared state under mutex_ while requests come in, and both paths record every
 * playlist hit.
 */
#include "StreamServer.h"

#include "TVPlayerSDK/TVPlayerSDK.h"
#include "TVPlayerSDK/TVPlayerSDKSettings.h"
#include "TVPlayerSDK/TimeKey.h"
#include "platform/rt/Clock.h"

#include <fmt/core.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Segments per playlist, and how far past the head a segment may be asked for before it gets a
// 404.
constexpr uint64_t kWindow = 4;

struct TestStream {
    fs::path directory;
    std::string error;
    bool owned = false; // a folder of this process's own, removed at exit
    // Runs when the static stream is destroyed at exit. Only a private temporary folder is
    // removed; the shared folder stays for other test processes.
    ~TestStream() {
        std::error_code ignored;
        if (owned && !directory.empty())
            fs::remove_all(directory, ignored);
    }
};

// Spawns the program, looked up on PATH, and waits for it. Returns its exit status, or -1 if the
// spawn or the wait fails or the program did not exit normally.
int run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Twenty seconds at 25 frames a second with a keyframe every 25 frames, cut at one second, gives
// about twenty one-second segments. A list size of 0 keeps every segment in index.m3u8 so
// segments() can read them all.
bool makeSegments(const fs::path& dir) {
    return run({"ffmpeg",
                "-nostdin",
                "-hide_banner",
                "-loglevel",
                "error",
                "-f",
                "lavfi",
                "-i",
                "testsrc=size=160x120:rate=25",
                "-f",
                "lavfi",
                "-i",
                "sine=frequency=440:sample_rate=44100",
                "-t",
                "20",
                "-c:v",
                "libx264",
                "-preset",
                "ultrafast",
                "-g",
                "25",
                "-keyint_min",
                "25",
                "-sc_threshold",
                "0",
                "-pix_fmt",
                "yuv420p",
                "-c:a",
                "aac",
                "-b:a",
                "32k",
                "-f",
                "hls",
                "-hls_time",
                "1",
                "-hls_list_size",
                "0",
                "-hls_segment_filename",
                (dir / "seg%d.ts").string(),
                (dir / "index.m3u8").string()}) == 0;
}

// call_once makes the segments once, even when several server threads ask for them at the same
// time.
TestStream& testStream() {
    static TestStream stream;
    static std::once_flag once;
    std::call_once(once, [] {
        // Under CTest every test is a process of its own: they share one stream made in the build folder.
        const char* binaryDir = std::getenv("OMBRA_TEST_BINARY_DIR");
        fs::path shared = binaryDir ? fs::path(binaryDir) / "test-stream" : fs::path();
        std::error_code ec;
        // Another test process already finished the shared stream, so it is used as it is.
        if (!shared.empty() && fs::exists(shared / "index.m3u8", ec)) {
            stream.directory = shared;
            return;
        }
        // The temporary folder is made beside the shared path, so the rename below moves it within
        // one file system.
        fs::path base = shared.empty() ? fs::temp_directory_path() : shared.parent_path();
        std::string pattern = (base / "ombra-stream-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, which is why the pattern is passed as writable
        // data.
        if (!::mkdtemp(pattern.data())) {
            stream.error = "no temporary folder";
            return;
        }
        fs::path dir = pattern;
        if (!makeSegments(dir)) {
            stream.error = "the ffmpeg command failed";
            fs::remove_all(dir, ec);
            return;
        }
        if (!shared.empty()) {
            // Whoever renames first wins; the others use the winner's folder and drop their own.
            fs::rename(dir, shared, ec);
            if (ec)
                fs::remove_all(dir, ec);
            // Reached both when this process won the rename and when another process's folder was
            // already there.
            if (fs::exists(shared / "index.m3u8", ec)) {
                stream.directory = shared;
                return;
            }
            stream.error = "the shared test stream folder is unusable";
            return;
        }
        stream.directory = dir;
        stream.owned = true;
    });
    return stream;
}

// A missing or unreadable file gives an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

// The server's threads call this handler at the same time, which is why every piece of shared
// state is behind mutex_.
StreamServer::StreamServer() {
    server_.setHandler([this](const net::HttpRequest& request, std::shared_ptr<net::HttpResponder> responder) {
        handle(request, std::move(responder));
    });
}

// Stopping first means no handler thread is still running on a half-destroyed object.
StreamServer::~StreamServer() {
    stop();
}

const fs::path& StreamServer::segmentDirectory() {
    return testStream().directory;
}

std::string StreamServer::segmentError() {
    return testStream().error;
}

const std::vector<StreamServer::Segment>& StreamServer::segments() {
    // Parsed once per process. If no stream folder could be made, the list stays empty and start()
    // refuses to run without a live source.
    static std::vector<Segment> list = [] {
        std::vector<Segment> out;
        const fs::path& dir = segmentDirectory();
        if (dir.empty())
            return out;
        // The durations come from the playlist ffmpeg wrote beside the segments.
        std::istringstream index(readFile(dir / "index.m3u8"));
        std::string line;
        // Each #EXTINF sets the duration for the next URI line. atof stops at the comma, so
        // "#EXTINF:1.000000," gives 1.0. If a URI line has no #EXTINF before it, it gets 1 second.
        double duration = 1;
        while (std::getline(index, line)) {
            if (line.rfind("#EXTINF:", 0) == 0)
                duration = std::atof(line.c_str() + 8);
            else if (!line.empty() && line[0] != '#')
                out.push_back(Segment{duration, readFile(dir / line)});
        }
        return out;
    }();
    return list;
}

// Returns the bound port, or 0 when there is nothing to serve or the server cannot start.
// Restarting resets the clock so the head begins at 0 again, and unfreezes the stream.
uint16_t StreamServer::start(uint16_t port) {
    bool live = false;
    {
        std::lock_guard lock(mutex_);
        live = source_ != nullptr;
    }
    if (!live && segments().empty())
        return 0;
    {
        std::lock_guard lock(mutex_);
        started_ = std::chrono::steady_clock::now();
        ended_ = frozen_ = false;
        frozenHead_ = 0;
        // The key table is copied here, so keys are checked against the settings in force when the
        // server starts.
        table_ = TVPlayerSDKSettings::current().table;
    }
    net::HttpServer::Options options;
    options.port = port;
    options.threads = 4;
    if (!server_.start(options))
        return 0;
    return server_.port();
}

// Held segment requests are dropped without an answer.
void StreamServer::stop() {
    server_.stop();
    std::lock_guard lock(mutex_);
    heldSegments_.clear();
}

uint16_t StreamServer::port() const {
    return server_.port();
}

std::string StreamServer::authority() const {
    return fmt::format("127.0.0.1:{}", server_.port());
}

// Needs the bound port, so call it after start().
void StreamServer::installAsStreamService() const {
    TVPlayerSDKSettings settings = TVPlayerSDKSettings::current();
    settings.streamHost = "127.0.0.1";
    settings.streamPort = server_.port();
    TVPlayerSDKSettings::install(settings);
}

std::string StreamServer::liveUrl(const std::string& id) const {
    return TVPlayerSDK().getLivePlayUrl(authority(), id, "3.0.0", "1000k");
}

void StreamServer::setPlaylistStatus(int status) {
    std::lock_guard lock(mutex_);
    playlistStatus_ = status;
}

void StreamServer::setEmptyPlaylist(bool on) {
    std::lock_guard lock(mutex_);
    emptyPlaylist_ = on;
}

// headSequence takes mutex_ itself, so it is read before the lock. Freezing again keeps the first
// pinned head; unfreezing returns to the clock-based head.
void StreamServer::setFrozen(bool on) {
    uint64_t head = headSequence();
    std::lock_guard lock(mutex_);
    if (on && !frozen_)
        frozenHead_ = head;
    frozen_ = on;
}

// Held responders are released outside the lock, each with its segment taken modulo the recording,
// the same way handle serves them.
void StreamServer::setHoldSegments(bool on) {
    std::vector<std::pair<std::shared_ptr<net::HttpResponder>, uint64_t>> release;
    {
        std::lock_guard lock(mutex_);
        holdSegments_ = on;
        if (!on)
            release.swap(heldSegments_);
    }
    const auto& list = segments();
    for (auto& [responder, sequence] : release)
        responder->respond(200, {{"Content-Type", "video/mp2t"}}, list[sequence % list.size()].data);
}

// Pins the head as setFrozen does and adds #EXT-X-ENDLIST to later playlists.
void StreamServer::endStream() {
    uint64_t head = headSequence();
    std::lock_guard lock(mutex_);
    if (!frozen_)
        frozenHead_ = head;
    frozen_ = true;
    ended_ = true;
}

void StreamServer::setKeyTolerance(double seconds) {
    std::lock_guard lock(mutex_);
    keyTolerance_ = seconds;
}

std::vector<StreamServer::PlaylistHit> StreamServer::playlistHits() const {
    std::lock_guard lock(mutex_);
    return hits_;
}

void StreamServer::clearHits() {
    std::lock_guard lock(mutex_);
    hits_.clear();
}

int StreamServer::segmentRequests() const {
    std::lock_guard lock(mutex_);
    return segmentRequests_;
}

// For example, 7.3 seconds after start the head is segment 7.
uint64_t StreamServer::headSequence() {
    std::lock_guard lock(mutex_);
    if (frozen_)
        return frozenHead_;
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    // Segments are about a second each; the window moves on one segment a second.
    return uint64_t(std::max(0.0, elapsed));
}

// The target duration is the largest segment duration rounded up, and at least 1. With 20 recorded
// segments, first = 20 gives discontinuity sequence 0 and lists segment 20's discontinuity tag,
// while first = 21 gives 1, since that tag now lies before the window.
std::string StreamServer::playlist(uint64_t first, uint64_t count, bool ended) const {
    const auto& list = segments();
    double target = 1;
    for (const auto& s : list)
        target = std::max(target, std::ceil(s.duration));
    uint64_t wraps = first == 0 ? 0 : (first - 1) / list.size();
    std::string text = fmt::format("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:{}\n#EXT-X-MEDIA-SEQUENCE:{}\n"
                                   "#EXT-X-DISCONTINUITY-SEQUENCE:{}\n",
                                   int(target), first, wraps);
    for (uint64_t n = first; n < first + count; ++n) {
        // The loop starts the test pattern again: its timestamps jump back there.
        if (n > 0 && n % list.size() == 0)
            text += "#EXT-X-DISCONTINUITY\n";
        // Sequence numbers grow without bound; the segment data repeats through n modulo the
        // recording's length.
        text += fmt::format("#EXTINF:{:.6f},\nhttp://{}/seg/{}.ts\n", list[n % list.size()].duration, authority(), n);
    }
    if (ended)
        text += "#EXT-X-ENDLIST\n";
    return text;
}

void StreamServer::setSource(std::shared_ptr<LiveSegmentSource> source) {
    std::lock_guard lock(mutex_);
    source_ = std::move(source);
}

void StreamServer::setLogger(std::function<void(const std::string&)> logger) {
    std::lock_guard lock(mutex_);
    logger_ = std::move(logger);
}

// The logger is copied under the lock and called outside it, so it may call back into the server.
void StreamServer::log(const net::HttpRequest& request, int status, size_t bytes, const std::string& note) const {
    std::function<void(const std::string&)> logger;
    {
        std::lock_guard lock(mutex_);
        logger = logger_;
    }
    if (!logger)
        return;
    // The path only: the query carries the key.
    std::string line = fmt::format("{} {} {} {}B", request.method, request.path, status, bytes);
    if (!note.empty())
        line += " " + note;
    logger(line);
}

// Returns false for paths it does not know, and the caller answers those with a 404.
bool StreamServer::handleLive(const net::HttpRequest& request, const std::shared_ptr<net::HttpResponder>& responder,
                              const std::shared_ptr<LiveSegmentSource>& source) {
    const std::string& path = request.path;
    const std::string base = "http://" + authority();
    auto answer = [&](int status, std::string body, const char* type, const std::string& note) {
        // Logged before the reply leaves: a client holding its reply finds the line already there.
        log(request, status, body.size(), note);
        responder->respond(status, {{"Content-Type", type}}, std::move(body));
    };
    if (path == "/m3u8") {
        PlaylistHit hit;
        hit.id = request.queryValue("id").value_or("");
        hit.query = request.query;
        hit.serverTime = rt::now();
        std::string key = request.queryValue("key").value_or("");
        int forced = 0;
        {
            std::lock_guard lock(mutex_);
            bool decoded = TimeKey::timeForKey(key, &hit.keySecond, table_);
            // The key must decode, and its second must lie within keyTolerance_ of the server's
            // whole second. For example, a time of 100.7 floors to 100, so a key for 98 passes
            // with a tolerance of 2.
            hit.keyValid = decoded && std::fabs(double(hit.keySecond) - std::floor(hit.serverTime)) <= keyTolerance_;
            forced = playlistStatus_;
        }
        std::optional<std::string> body;
        // A forced status comes first, then the key check, then the source; body is filled only on
        // the last branch, so it is only moved from on a 200.
        if (forced != 0)
            hit.status = forced;
        else if (!hit.keyValid)
            hit.status = 403;
        else if (!(body = source->playlist(hit.id, base)))
            hit.status = 404;
        else
            hit.status = 200;
        {
            std::lock_guard lock(mutex_);
            hits_.push_back(hit);
        }
        answer(hit.status, hit.status == 200 ? std::move(*body) : std::string(), "application/vnd.apple.mpegurl",
               fmt::format("id={} key={}", hit.id,
                           key.empty()    ? "none"
                           : hit.keyValid ? "fresh"
                                          : "refused"));
        return true;
    }
    if (path.rfind("/live/", 0) != 0)
        return false;
    std::string rest = path.substr(6);
    // /live/<id>.m3u8 is answered from the source without a key check; an id containing a slash is
    // refused with a 404.
    if (rest.size() > 5 && rest.compare(rest.size() - 5, 5, ".m3u8") == 0) {
        std::string id = rest.substr(0, rest.size() - 5);
        auto body = id.find('/') == std::string::npos ? source->playlist(id, base) : std::nullopt;
        answer(body ? 200 : 404, body.value_or(""), "application/vnd.apple.mpegurl", "id=" + id);
        return true;
    }
    size_t slash = rest.find('/');
    // /live/<id>/<digits>.ts: the size check leaves room for at least one character plus ".ts"
    // after the slash.
    if (slash == std::string::npos || rest.size() < slash + 5 || rest.compare(rest.size() - 3, 3, ".ts") != 0)
        return false;
    std::string id = rest.substr(0, slash);
    std::string digits = rest.substr(slash + 1, rest.size() - slash - 4);
    // At most 18 digits always fits in 64 bits, so stoull cannot throw here.
    if (digits.empty() || digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    {
        std::lock_guard lock(mutex_);
        ++segmentRequests_;
    }
    auto data = source->segment(id, std::stoull(digits));
    answer(data ? 200 : 404, data.value_or(""), "video/mp2t", "id=" + id);
    return true;
}

void StreamServer::handle(const net::HttpRequest& request, std::shared_ptr<net::HttpResponder> responder) {
    std::shared_ptr<LiveSegmentSource> source;
    {
        std::lock_guard lock(mutex_);
        // The source is copied under the lock, so a setSource call during a request does not swap
        // it out mid-request.
        source = source_;
    }
    if (source) {
        if (!handleLive(request, responder, source)) {
            responder->respond(404);
            log(request, 404, 0);
        }
        return;
    }
    if (request.path == "/m3u8") {
        PlaylistHit hit;
        hit.id = request.queryValue("id").value_or("");
        hit.query = request.query;
        hit.serverTime = rt::now();
        std::string key = request.queryValue("key").value_or("");
        // Taken before the lock because headSequence locks mutex_ itself.
        uint64_t head = headSequence();
        std::lock_guard lock(mutex_);
        bool decoded = TimeKey::timeForKey(key, &hit.keySecond, table_);
        hit.keyValid = decoded && std::fabs(double(hit.keySecond) - std::floor(hit.serverTime)) <= keyTolerance_;
        // The body stays empty for every non-200 status, and for a 200 while setEmptyPlaylist is
        // on.
        std::string body;
        if (playlistStatus_ != 0)
            hit.status = playlistStatus_;
        else if (!hit.keyValid)
            hit.status = 403;
        else if (hit.id.empty())
            hit.status = 404;
        else {
            hit.status = 200;
            if (!emptyPlaylist_)
                body = playlist(head, kWindow, ended_);
        }
        hits_.push_back(hit);
        responder->respond(hit.status, {{"Content-Type", "application/vnd.apple.mpegurl"}}, std::move(body));
        return;
    }
    uint64_t sequence = 0;
    if (request.path.rfind("/seg/", 0) == 0 && request.path.size() > 8 &&
        request.path.compare(request.path.size() - 3, 3, ".ts") == 0) {
        // The size check above guarantees at least one digit between "/seg/" and ".ts", and fewer
        // than 18 digits keeps stoull in range.
        std::string digits = request.path.substr(5, request.path.size() - 8);
        if (digits.find_first_not_of("0123456789") == std::string::npos && digits.size() < 18) {
            sequence = std::stoull(digits);
            const auto& list = segments();
            uint64_t head = headSequence();
            std::lock_guard lock(mutex_);
            ++segmentRequests_;
            // Only segments past the window are refused; any sequence behind the head is still
            // served from the loop.
            if (sequence >= head + kWindow) {
                responder->respond(404);
                return;
            }
            // The responder is kept unanswered until setHoldSegments(false) answers it or stop()
            // drops it.
            if (holdSegments_) {
                heldSegments_.emplace_back(std::move(responder), sequence);
                return;
            }
            responder->respond(200, {{"Content-Type", "video/mp2t"}}, list[sequence % list.size()].data);
            return;
        }
    }
    // Anything else, including /seg/ names that are not all digits, gets a 404.
    responder->respond(404);
}
