// Feeds arbitrary requests through the local playlist server's handler with a stand-in stream service. The first
// byte picks the Host and how the stand-in answers; then come the target line, header lines up to an empty line,
// and the playlist the stand-in returns. Nothing may crash, every request gets exactly one answer, a foreign Host is
// always refused, and what goes upstream is one clean URL on the stream service.
#include "TVPlayerSDK/MyHTTPConnection.h"
#include "TVPlayerSDK/TVPlayerSDKSettings.h"
#include "platform/rt/Log.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <strings.h>

namespace {

// The port the request claims to have come in on. The Host added for flag bit 0 names this same
// port, so only that Host passes isLoopbackHost.
constexpr uint16_t kLocalPort = 12345;
// cleanUrl demands that every upstream URL begin with this, so it has to match the authority the
// installed settings give the stream service.
const std::string kStreamBase = "http://127.0.0.1:10009/";

// Built on the first call and kept for the rest of the process. It is a fresh temporary root
// holding a playlist template, index templates with known and unknown markers, one of bare
// separators, and a file beside the root that no request may reach.
const MyHTTPConnection& connection() {
    static const MyHTTPConnection* made = [] {
        rt::setLogEnabled(false);
        TVPlayerSDKSettings settings;
        settings.streamHost = "127.0.0.1";
        TVPlayerSDKSettings::install(settings);
        std::string pattern = (std::filesystem::temp_directory_path() / "ombra-fuzz-web-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        std::filesystem::path root = std::filesystem::path(pattern) / "Web";
        std::filesystem::create_directories(root / "sub");
        std::ofstream(root / "m3u8") << "%%VIDEOPATH%%";
        std::ofstream(root / "index.html") << "%%COMPUTER_NAME%%|%%TIME%%|%%STORY%%|%%ALPHABET%%|%%QUACK%%|%%X%%";
        std::ofstream(root / "sub" / "index.html") << "%%%%%%";
        std::ofstream(std::filesystem::path(pattern) / "secret") << "outside";
        return new MyHTTPConnection(root.string());
    }();
    return *made;
}

// Takes the text up to the next newline and drops one trailing carriage return. With no newline
// left, the rest is the line and text becomes empty; for a\r\nb it gives a and leaves b.
std::string_view nextLine(std::string_view& text) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

// Accepts a URL on the stream base with no blank, control, non-ASCII or '#' byte, and with a
// well-formed query after the first '?' that holds key=.
bool cleanUrl(const std::string& url) {
    if (url.compare(0, kStreamBase.size(), kStreamBase) != 0)
        return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c >= 0x7f || c == '#')
            return false;
    size_t mark = url.find('?');
    return mark != std::string::npos && MyHTTPConnection::isWellFormedQuery(url.substr(mark + 1)) &&
           url.find("key=", mark) != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const MyHTTPConnection& handler = connection();
    uint8_t flags = data[0];
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    net::HttpRequest request;
    request.method = "GET";
    request.localPort = kLocalPort;
    if (!request.setTarget(nextLine(text)))
        return 0; // the server answers 400 before any handler sees it
    if (flags & 1)
        request.headers.emplace_back("Host", "127.0.0.1:12345");
    // Headers end at the first empty line. A line without a colon becomes a header named by the
    // whole line, with an empty value.
    for (std::string_view line = nextLine(text); !line.empty(); line = nextLine(text)) {
        size_t colon = line.find(':');
        std::string_view value = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ')
            value.remove_prefix(1);
        request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    std::string playlist(text);

    int upstreamCalls = 0;
    MyHTTPConnection::Upstream stub = [&](const std::string& url, const net::HttpFetcher::Limits& limits,
                                          net::HttpFetcher::Completion completion) {
        ++upstreamCalls;
        if (!cleanUrl(url) || limits.maxBodyBytes == 0)
            std::abort();
        net::HttpFetcher::Result result;
        switch ((flags >> 1) & 3) {
        case 0:
            result.transportOk = true;
            result.status = 200;
            result.body = playlist;
            break;
        case 1:
            result.transportOk = true;
            result.status = 500;
            break;
        case 2:
            result.error = "refused";
            break;
        default:
            result.error = "too large";
            result.tooLarge = true;
        }
        completion(std::move(result));
    };

    int answers = 0;
    std::optional<net::HttpResponse> answer;
    handler.httpResponseForMethod(request.method, request, stub, [&](std::optional<net::HttpResponse> response) {
        ++answers;
        answer = std::move(response);
    });
    // Each request is answered exactly once and fetches upstream at most once.
    if (answers != 1 || upstreamCalls > 1)
        std::abort();

    int hosts = 0;
    for (const auto& [name, value] : request.headers)
        hosts += name.size() == 4 && strncasecmp(name.c_str(), "host", 4) == 0;
    // Mirrors the handler's rule: exactly one Host header, counted case-insensitively, naming
    // loopback on the local port. The header is only read once that single one is known to exist.
    bool loopback = hosts == 1 && MyHTTPConnection::isLoopbackHost(*request.header("Host"), kLocalPort);
    if (!loopback && (!answer || answer->status != 421 || upstreamCalls != 0))
        std::abort();

    // The server's own finishing step turns a missing answer into 404 and a Range into 206. Any
    // status other than those listed is a fault, and only 200, 206 and 404 may carry a body.
    net::HttpResponse out = MyHTTPConnection::finishResponse(request.header("Range"), std::move(answer));
    switch (out.status) {
    case 200:
    case 206:
    case 400:
    case 404:
    case 421:
    case 502:
        break;
    default:
        std::abort();
    }
    if (out.status != 200 && out.status != 206 && out.status != 404 && !out.body.empty())
        std::abort();
    return 0;
}
