#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// One request as the server parsed it. The raw target is kept for logging only: handlers that pass a request on
// work from the decoded path and the query items, so nothing of the request line travels unchecked.
struct HttpRequest {
    std::string method;
    std::string target;                                          // as received: path and query
    std::string path;                                            // percent-decoded, without the query
    std::string query;                                           // the raw text after '?', without a fragment
    std::vector<std::pair<std::string, std::string>> queryItems; // decoded, in their order
    HttpHeaders headers;
    std::string body;
    int version = 11; // 10 or 11
    bool keepAlive = true;
    uint64_t connectionId = 0; // the same for every request on one connection
    uint16_t localPort = 0;    // the server port the connection came in on
    uint16_t remotePort = 0;   // the client's port on its side of the connection

    // First header of that name (case-insensitive).
    std::optional<std::string> header(std::string_view name) const;
    // First query item of that name.
    std::optional<std::string> queryValue(std::string_view name) const;

    // Splits a target into path and query and decodes both. False when the path holds a bad escape.
    bool setTarget(std::string_view target);

    // "%41" -> "A"; in the query part '+' stands for a blank. Nothing on a malformed escape.
    static std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace);
    // A value made ready to stand in a URL's query: what would end or change the URL's parts ('%', '#', '&',
    // '?', blanks, control and non-ASCII bytes) and what may not stand in a URL at all become %XX; everything
    // else, '+' and '=' included, goes as it is, so the receiver reads the value it was given.
    static std::string escapeQueryValue(std::string_view text);
    // Every byte but ASCII letters, digits and the given punctuation becomes %XX.
    static std::string percentEncode(std::string_view text, std::string_view keptPunctuation);
    static std::vector<std::pair<std::string, std::string>> parseQuery(std::string_view query);
};

// A reply to one request. The server writes the framing header (Content-Length, or Transfer-Encoding when chunked)
// first and the caller's headers after it in their order; framing and connection headers of the caller are ignored.
struct HttpResponse {
    int status = 200;
    HttpHeaders headers;
    std::string body;
    bool chunked = false;
};

} // namespace net
