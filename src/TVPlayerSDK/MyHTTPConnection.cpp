/*
 * Answers the local playlist server's requests from a folder read into memory once, at
 * construction: each regular file whose real place lies inside the root, up to a size limit, keyed
 * by its path under the root. A request passes the Host check and finds its file through fileFor.
 * It then either gets an index template filled on the spot, or has its playlist fetched from the
 * stream service through the Upstream callback, with a time key set in the query and the result
 * filled into the VIDEOPATH marker. Every path calls done once; finishResponse then turns a
 * missing answer into 404 and applies a single byte range, and handlerFor binds both to a server
 * handler.
 */
#include "TVPlayerSDK/MyHTTPConnection.h"

#include "TVPlayerSDK/TVPlayerSDKLimits.h"
#include "TVPlayerSDK/TVPlayerSDKSettings.h"
#include "TVPlayerSDK/TimeKey.h"
#include "platform/rt/Clock.h"
#include "platform/rt/Log.h"
#include "platform/rt/Utf8.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <strings.h>

namespace fs = std::filesystem;

namespace {

const char* const kStory = "<br/><br/>I'll tell you a story     <br/>About Jack a Nory;        <br/>And now my story's "
                           "begun; <br/>I'll tell you another     <br/>Of Jack and his brother,  <br/>And now my "
                           "story is done. <br/>";

// The platform's description of a date: "2016-07-08 09:10:11 +0000".
std::string dateDescription() {
    // Floors the clock to whole seconds and formats it as UTC. Both COMPUTER_NAME and TIME are
    // filled with it.
    time_t seconds = time_t(std::floor(rt::now()));
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &parts);
    return text;
}

// Escapes everything but the unreserved characters, UTF-8 byte by byte.
std::string escape(std::string_view text) {
    return net::HttpRequest::percentEncode(text, "-._~");
}

// The request target for the console: the key member's value is never written out.
std::string loggableTarget(const net::HttpRequest& request) {
    // Built from the parsed query members, not the raw query. '?' joins the first member and '&'
    // the rest, and a key of abc shows as key=(3 characters).
    std::string text = request.path;
    char joiner = '?';
    for (const auto& [name, value] : request.queryItems) {
        text += joiner;
        text += name;
        text += '=';
        text += name == "key" ? fmt::format("({} characters)", value.size()) : value;
        joiner = '&';
    }
    return text;
}

// Reads one range of the form bytes=a-b, bytes=a- or bytes=-y into inclusive offsets; false means
// the body goes out whole. With total 10, -4 gives 6..9, -20 gives 0..9, 3- and 3-100 give 3..9,
// and 10- fails.
bool parseRange(std::string_view range, size_t total, size_t* first, size_t* last) {
    if (range.rfind("bytes=", 0) != 0)
        return false;
    range.remove_prefix(6);
    if (range.find(',') != std::string_view::npos)
        return false; // several ranges: answered whole
    size_t dash = range.find('-');
    if (dash == std::string_view::npos)
        return false;
    auto number = [](std::string_view digits, size_t* value) {
        // At most 18 digits keeps the value below 10^18, so v * 10 + digit cannot overflow a
        // 64-bit size_t.
        if (digits.empty() || digits.size() > 18)
            return false;
        size_t v = 0;
        for (char c : digits) {
            if (c < '0' || c > '9')
                return false;
            v = v * 10 + size_t(c - '0');
        }
        *value = v;
        return true;
    };
    std::string_view a = range.substr(0, dash), b = range.substr(dash + 1);
    size_t x = 0, y = 0;
    if (a.empty()) { // the last y bytes
        // A zero-length suffix, or any suffix of an empty body, gives no range.
        if (!number(b, &y) || y == 0 || total == 0)
            return false;
        *first = total > y ? total - y : 0;
        *last = total - 1;
        return true;
    }
    // A start at or past the end fails, which also covers an empty body.
    if (!number(a, &x) || x >= total)
        return false;
    if (b.empty())
        y = total - 1;
    else if (!number(b, &y) || y < x)
        return false;
    *first = x;
    *last = std::min(y, total - 1);
    return true;
}

} // namespace

// When the root cannot be resolved to a directory, root_ stays empty and fileFor finds nothing for
// any path.
MyHTTPConnection::MyHTTPConnection(std::string documentRoot) {
    std::error_code ec;
    fs::path canonical = fs::canonical(documentRoot, ec);
    if (ec || !fs::is_directory(canonical, ec))
        return;
    root_ = canonical.string();
    // A separating '/' must follow the root, so a sibling named as the root plus more letters does
    // not count as inside.
    auto inside = [&](const std::string& path) {
        return path.size() > root_.size() && path.compare(0, root_.size(), root_) == 0 && path[root_.size()] == '/';
    };
    // An error of the walk itself ends it. A single entry that cannot be resolved is skipped
    // below.
    for (auto it = fs::recursive_directory_iterator(canonical, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // Whatever a name leads to, it counts only when its real place lies inside the folder.
        fs::path real = fs::canonical(it->path(), ec);
        if (ec) {
            ec.clear();
            continue;
        }
        // Entries that resolve outside the root, are not regular files, or exceed the template
        // limit are left out.
        if (!inside(real.string()) || !fs::is_regular_file(real, ec) ||
            fs::file_size(real, ec) > TVPlayerSDKLimits::kMaxTemplateBytes)
            continue;
        std::ifstream file(real, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        // The key is the entry's own path under the root, starting with '/'. A link inside the
        // root is therefore served under its own name, while the content and the stored path are
        // its target's.
        std::string relative = it->path().string().substr(root_.size());
        // The text is shared, so a pending fetch can keep it after the request's call has
        // returned.
        files_[relative] = File{real.string(), std::make_shared<const std::string>(text.str())};
    }
}

// Quietly, the key is derived from the clock floored to whole seconds, with a clock at or before
// zero counting as 0. Otherwise it is TimeKey's current key.
std::string MyHTTPConnection::getKey(bool quietly) {
    if (!quietly)
        return TimeKey::currentKey();
    double now = rt::now();
    return TimeKey::keyForTime(now > 0 ? uint64_t(std::floor(now)) : 0);
}

// Gives null for a connection with no root or for a path holding a NUL byte.
const MyHTTPConnection::File* MyHTTPConnection::fileFor(std::string_view path) const {
    if (root_.empty() || path.find('\0') != std::string_view::npos)
        return nullptr;
    // A plain path (no "." or empty segment) is already in its normal form: looked up as it is, the way of every
    // playlist request, without building a path object.
    if (path.size() > 1 && path[0] == '/' && path.back() != '/' && path.find("//") == std::string_view::npos &&
        path.find("/.") == std::string_view::npos) {
        // When this plain lookup misses, the general path below still tries the index fallback.
        auto found = files_.find(path);
        if (found != files_.end())
            return &found->second;
    }
    // ".." is resolved on the text: a path that climbs above the folder names nothing.
    std::string rooted = "/";
    // Prefixing '/' makes a relative path normalize as a rooted one. lexically_normal resolves '.'
    // and '..' on the text alone, without the disk.
    rooted.append(path);
    fs::path normal = fs::path(rooted).lexically_normal();
    std::string key = normal.string();
    // Trailing slashes are dropped, so /sub/ is looked up as /sub.
    while (key.size() > 1 && key.back() == '/')
        key.pop_back();
    if (key.rfind("/..", 0) == 0)
        return nullptr;
    auto found = files_.find(key);
    // A name that is not a file falls back to its index: / to /index.html, and /sub to
    // /sub/index.html.
    if (found == files_.end())
        found = files_.find(key == "/" ? "/index.html" : key + "/index.html");
    return found == files_.end() ? nullptr : &found->second;
}

// Gives the real path of the file a request path names, as resolved at construction.
std::optional<std::string> MyHTTPConnection::filePathForURI(std::string_view path) const {
    const File* file = fileFor(path);
    if (!file)
        return std::nullopt;
    return file->path;
}

// Reads the file from disk at every call, unlike the cached texts; nullopt when it cannot be
// opened.
std::optional<std::string> MyHTTPConnection::templateResponse(const std::string& filePath, std::string_view separator,
                                                              const std::map<std::string, std::string>& replacements) {
    std::ifstream file(filePath, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream content;
    content << file.rdbuf();
    return fillTemplate(content.str(), separator, replacements);
}

// Replaces each known name between two separators with its value. a%%TIME%%b gives a, the time and
// b. In a%%X%%b the name X is unknown, so a%% is kept and the search resumes at X; it finds no
// closing separator and copies the rest, leaving the text unchanged.
std::string MyHTTPConnection::fillTemplate(std::string_view text, std::string_view separator,
                                           const std::map<std::string, std::string>& replacements) {
    // An empty separator would match everywhere, so the text is returned as it is.
    if (separator.empty())
        return std::string(text);
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t open = text.find(separator, at);
        if (open == std::string_view::npos)
            break;
        size_t close = text.find(separator, open + separator.size());
        if (close == std::string_view::npos)
            break;
        auto found =
            replacements.find(std::string(text.substr(open + separator.size(), close - open - separator.size())));
        out.append(text.substr(at, open - at));
        if (found != replacements.end()) {
            out += found->second;
            at = close + separator.size();
        } else {
            // Not a marker we know: keep the first separator and look again from the second.
            out.append(separator);
            at = open + separator.size();
        }
    }
    // Everything after the last marker handled, including an unclosed separator, is copied as it
    // is.
    if (at < text.size())
        out.append(text.substr(at));
    return out;
}

bool MyHTTPConnection::isLoopbackHost(std::string_view host, uint16_t port) {
    std::string_view name = host, portText;
    bool hasPort = false;
    if (!host.empty() && host[0] == '[') {
        size_t close = host.find(']');
        if (close == std::string_view::npos)
            return false;
        name = host.substr(0, close + 1);
        std::string_view rest = host.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':')
                return false;
            hasPort = true;
            portText = rest.substr(1);
        }
    } else if (size_t colon = host.find(':'); colon != std::string_view::npos) {
        name = host.substr(0, colon);
        hasPort = true;
        portText = host.substr(colon + 1);
    }
    if (hasPort && portText != std::to_string(port))
        return false;
    // Only the first argument is lowered, so the second must be given in lower case.
    auto same = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) == y;
               });
    };
    return name == "127.0.0.1" || same(name, "localhost") || name == "[::1]";
}

// True when every '%' is followed by two hex digits and each other byte is a letter, a digit or
// one of the listed marks. An empty query passes.
bool MyHTTPConnection::isWellFormedQuery(std::string_view query) {
    for (size_t i = 0; i < query.size(); ++i) {
        unsigned char c = query[i];
        if (c == '%') {
            if (i + 2 >= query.size() || !std::isxdigit(static_cast<unsigned char>(query[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(query[i + 2])))
                return false;
            i += 2;
            continue;
        }
        bool allowed =
            std::isalnum(c) || std::string_view("-._~!$&'()*+,;=:@/?").find(char(c)) != std::string_view::npos;
        if (!allowed)
            return false;
    }
    return true;
}

// nullopt for a query that is not well formed. Otherwise the URL is the stream authority from the
// current settings, then the path, then the query carrying the key.
std::optional<std::string> MyHTTPConnection::upstreamUrl(const net::HttpRequest& request, std::string_view relativePath,
                                                         bool quietly) {
    if (!isWellFormedQuery(request.query))
        return std::nullopt;
    TVPlayerSDKSettings settings = TVPlayerSDKSettings::current();
    std::string url = "http://";
    url += settings.streamAuthority();
    // The path comes from the parsed request, escaped segment by segment, so nothing of the raw line travels on.
    size_t start = 0;
    // Each round takes the segment after the '/' at start, up to the next '/'. So /a/m3u8 becomes
    // /a then /m3u8, with every segment escaped on its own.
    while (start < relativePath.size()) {
        size_t slash = relativePath.find('/', start + 1);
        if (slash == std::string_view::npos)
            slash = relativePath.size();
        url += '/';
        url += escape(relativePath.substr(start + 1, slash - start - 1));
        start = slash;
    }
    // The query goes on as the client wrote it: decoding and escaping it again would turn a '+' into a blank and
    // change what the stream service reads. Only the key's value is put in.
    std::string key = "key=" + escape(getKey(quietly));
    std::string_view query = request.query;
    bool keySet = false;
    url += '?';
    size_t at = 0;
    // at <= size lets a trailing '&' give one last empty member, which is copied as it is.
    while (at <= query.size() && !query.empty()) {
        size_t end = std::min(query.find('&', at), query.size());
        std::string_view member = query.substr(at, end - at);
        std::string_view name = member.substr(0, member.find('='));
        // '&' is written before every member but the first.
        if (at > 0)
            url += '&';
        bool isKey = name.find_first_of("%+") == std::string_view::npos
                         ? name == "key"
                         : net::HttpRequest::percentDecode(name, true) == std::optional<std::string>("key");
        if (!keySet && isKey) {
            url += key;
            keySet = true;
        } else {
            url += member;
        }
        at = end + 1;
    }
    if (!keySet) {
        if (!query.empty())
            url += '&';
        url += key;
    }
    return url;
}

// The method is not looked at. done is called once on each path: 421, nullopt for no file, a
// filled index, 400, or from the fetch's completion.
void MyHTTPConnection::httpResponseForMethod(std::string_view /*method*/, const net::HttpRequest& request,
                                             const Upstream& upstream, Done done) const {
    // A page that points a name of its own at this machine must not reach the keyed playlists through us.
    int hosts = 0;
    for (const auto& [name, value] : request.headers)
        if (name.size() == 4 && strncasecmp(name.c_str(), "Host", 4) == 0)
            ++hosts;
    auto host = request.header("Host");
    // Exactly one Host header, counted case-insensitively, must name loopback on the port the
    // request arrived on.
    if (hosts != 1 || !isLoopbackHost(*host, request.localPort)) {
        net::HttpResponse refused;
        refused.status = 421;
        return done(std::move(refused));
    }
    const File* file = fileFor(request.path);
    if (!file)
        return done(std::nullopt);
    // Taken from the real path, so a link's playlist is fetched under its target's name.
    std::string relativePath = file->path.substr(root_.size());
    size_t heldBack = 0;
    // The budget decides whether this request is logged and reports a count it held back, which is
    // logged once here.
    const bool logged = rt::logEnabled() && logBudget_->admit(&heldBack);
    if (heldBack > 0)
        OMBRA_LOG("{} requests went unlogged", heldBack);
    if (logged) {
        OMBRA_LOG("request coming!");
        OMBRA_LOG("path = {}", loggableTarget(request));
        OMBRA_LOG("filePath = {}", file->path);
        OMBRA_LOG("relativePath = {}", relativePath);
    }

    net::HttpResponse response;
    // The index files are filled locally and never go upstream.
    if (relativePath == "/index.html" || relativePath == "/index.m3u8") {
        response.body = fillTemplate(*file->text, "%%",
                                     {{"COMPUTER_NAME", dateDescription()},
                                      {"TIME", dateDescription()},
                                      {"STORY", kStory},
                                      {"ALPHABET", "A"},
                                      {"QUACK", "  QUACK  "}});
        return done(std::move(response));
    }

    // An unlogged request takes its key quietly.
    auto url = upstreamUrl(request, relativePath, !logged);
    if (!url) {
        response.status = 400;
        return done(std::move(response));
    }
    TVPlayerSDKSettings settings = TVPlayerSDKSettings::current();
    net::HttpFetcher::Limits limits;
    limits.timeout = settings.fetchTimeout;
    // The playlist's size and the waiting time are bounded by the current settings.
    limits.maxBodyBytes = settings.maxPlaylistBytes;
    // A redirect could lead back into this server, or anywhere on the machine's networks: a 3xx is a failure.
    limits.maxRedirects = 0;
    // The connection waits for the playlist without holding a thread: a slow stream service holds up no one else.
    upstream(*url, limits, [text = file->text, logged, done = std::move(done)](net::HttpFetcher::Result upstream) {
        net::HttpResponse response;
        // A playlist that did not arrive whole is the stream service's failure, not an empty playlist.
        if (!upstream.ok() || upstream.body.empty() || !rt::isUtf8(upstream.body)) {
            if (logged)
                OMBRA_LOG("playlist fetch failed: status {}, {} bytes{}{}", upstream.status, upstream.body.size(),
                          upstream.error.empty() ? "" : ", ", upstream.error);
            response.status = 502;
            return done(std::move(response));
        }
        // The playlist is put where the file's VIDEOPATH marker stands.
        response.body = fillTemplate(*text, "%%", {{"VIDEOPATH", std::move(upstream.body)}});
        done(std::move(response));
    });
}

// A missing answer becomes 404, and only a 200 takes a range. A 10-byte body with bytes=2-4
// becomes a 206 of 3 bytes with Content-Range bytes 2-4/10, returned without the Content-Type the
// other answers get.
net::HttpResponse MyHTTPConnection::finishResponse(const std::optional<std::string>& range,
                                                   std::optional<net::HttpResponse> response) {
    net::HttpResponse out;
    if (!response) {
        out.status = 404;
    } else {
        out = std::move(*response);
    }
    size_t first = 0, last = 0;
    if (range && out.status == 200 && parseRange(*range, out.body.size(), &first, &last)) {
        size_t total = out.body.size();
        out.status = 206;
        out.body = out.body.substr(first, last - first + 1);
        out.headers.emplace_back("Content-Range", fmt::format("bytes {}-{}/{}", first, last, total));
        return out;
    }
    out.headers.emplace_back("Content-Type", "application/x-mpegURL");
    return out;
}

// One connection, and so one reading of the folder, serves every request of the handler.
net::HttpServer::Handler MyHTTPConnection::handlerFor(std::string documentRoot, Upstream upstream) {
    auto connection = std::make_shared<MyHTTPConnection>(std::move(documentRoot));
    return [connection, upstream](const net::HttpRequest& request, std::shared_ptr<net::HttpResponder> responder) {
        // Each request's done holds its Range header and responder, finishes the answer and hands
        // it to respond.
        auto done = [range = request.header("Range"), responder](std::optional<net::HttpResponse> response) {
            responder->respond(finishResponse(range, std::move(response)));
        };
        // A given upstream takes every fetch; otherwise the responder's fetcher does.
        if (upstream)
            return connection->httpResponseForMethod(request.method, request, upstream, std::move(done));
        auto fetcher = responder->fetcher();
        connection->httpResponseForMethod(
            request.method, request,
            [&fetcher](const std::string& url, const net::HttpFetcher::Limits& limits,
                       net::HttpFetcher::Completion completion) {
                if (fetcher)
                    return fetcher->get(url, limits, std::move(completion));
                // Without a fetcher, the completion gets a result carrying only an error.
                net::HttpFetcher::Result none;
                none.error = "no fetcher";
                completion(std::move(none));
            },
            std::move(done));
    };
}
