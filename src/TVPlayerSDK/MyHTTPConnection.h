#pragma once

#include "platform/net/HttpFetcher.h"
#include "platform/net/HttpServer.h"
#include "platform/rt/LogBudget.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The local playlist server's request handler. A request names a template file of the "Web" folder; "/m3u8"
// fills its template with the stream service's playlist for the same query, fetched with a fresh key.
class MyHTTPConnection {
public:
    // How a playlist is fetched from the stream service: the serving server's own fetcher, or a stand-in.
    using Upstream = std::function<void(const std::string& url, const net::HttpFetcher::Limits& limits,
                                        net::HttpFetcher::Completion completion)>;
    // Receives the response, or nothing for a path that names no file (a 404).
    using Done = std::function<void(std::optional<net::HttpResponse>)>;

    explicit MyHTTPConnection(std::string documentRoot);

    // Answers a request through done, at once or when the playlist has come through upstream. 421 for a Host
    // that is not this server's loopback name, 400 for a malformed query, 502 when no whole UTF-8 playlist came.
    void httpResponseForMethod(std::string_view method, const net::HttpRequest& request, const Upstream& upstream,
                               Done done) const;

    // The key for the current second, as the library's URL builders make it; `quietly` leaves out its console
    // lines.
    static std::string getKey(bool quietly = false);

    // The file that a decoded request path names, resolved inside the document root only (symbolic links and
    // ".." included); nothing when there is no such regular file. A folder names its "index.html".
    std::optional<std::string> filePathForURI(std::string_view path) const;

    // Whether a Host header names the loopback server on that port: 127.0.0.1, localhost or [::1], with or
    // without the port. A page that points another name at 127.0.0.1 sends that other name.
    static bool isLoopbackHost(std::string_view host, uint16_t port);
    // Whether a raw query holds only the characters a query may hold and every '%' starts an escape.
    static bool isWellFormedQuery(std::string_view query);

    // The upstream playlist URL for a request: the stream service, the request's path, and its query as received
    // with the value of its first "key" member (or an added one) set to a fresh key. Nothing for a malformed
    // query.
    static std::optional<std::string> upstreamUrl(const net::HttpRequest& request, std::string_view relativePath,
                                                  bool quietly = false);

    // Requests whose console lines are written in each period; the rest are counted in one line.
    static constexpr size_t kLoggedRequests = 100;
    static constexpr double kLogPeriod = 10.0;

    // Reads a template and replaces every SEPARATOR KEY SEPARATOR whose key is in the dictionary; nothing when the
    // file cannot be read. Replacement values are not scanned again.
    static std::optional<std::string> templateResponse(const std::string& filePath, std::string_view separator,
                                                       const std::map<std::string, std::string>& replacements);
    static std::string fillTemplate(std::string_view text, std::string_view separator,
                                    const std::map<std::string, std::string>& replacements);

    // Turns the handler's result into the reply the client gets: 404 in place of nothing, a satisfiable single
    // "Range" answered with partial content, and the playlist content type on every whole reply.
    static net::HttpResponse finishResponse(const std::optional<std::string>& range,
                                            std::optional<net::HttpResponse> response);

    // The server's handler over a document root; playlists come through the serving server's fetcher unless an
    // upstream is given.
    static net::HttpServer::Handler handlerFor(std::string documentRoot, Upstream upstream = {});

private:
    struct File {
        std::string path; // canonical
        std::shared_ptr<const std::string> text;
    };
    const File* fileFor(std::string_view path) const;

    std::string root_; // canonical, empty when the folder does not exist
    // The folder's files, read once: they are bundle resources that do not change while the server runs, and
    // every path is checked against the folder when the table is made instead of on each request.
    std::map<std::string, File, std::less<>> files_; // by relative path, "/m3u8"
    // Any local program may send requests as fast as it likes: their lines must not fill the console.
    std::shared_ptr<rt::LogBudget> logBudget_ = std::make_shared<rt::LogBudget>(kLoggedRequests, kLogPeriod);
};
