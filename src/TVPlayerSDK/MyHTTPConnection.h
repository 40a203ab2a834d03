#pragma once

#include "platform/net/HttpServer.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

// The local playlist server's request handler. A request names a template file of the "Web" folder; "/m3u8"
// fills its template with the stream service's playlist for the same query, fetched with a fresh key.
class MyHTTPConnection {
public:
    explicit MyHTTPConnection(std::string documentRoot);

    // The response for a request, or nothing when the path names no file of the document root (a 404).
    std::optional<net::HttpResponse> httpResponseForMethod(std::string_view method,
                                                           const net::HttpRequest& request) const;

    // The key for the current second, as the library's URL builders make it.
    static std::string getKey();

    // The file that a decoded request path names, resolved inside the document root only (symbolic links and
    // ".." included); nothing when there is no such regular file. A folder names its "index.html".
    std::optional<std::string> filePathForURI(std::string_view path) const;

    // The upstream playlist URL for a request: the stream service, the request's path, and its query items
    // escaped again with the "key" member set to a fresh key.
    static std::string upstreamUrl(const net::HttpRequest& request, std::string_view relativePath);

    // Reads a template and replaces every SEPARATOR KEY SEPARATOR whose key is in the dictionary; nothing when the
    // file cannot be read. Replacement values are not scanned again.
    static std::optional<std::string> templateResponse(const std::string& filePath, std::string_view separator,
                                                       const std::map<std::string, std::string>& replacements);
    static std::string fillTemplate(std::string_view text, std::string_view separator,
                                    const std::map<std::string, std::string>& replacements);

    // Turns the handler's result into the reply the client gets: 404 in place of nothing, a satisfiable single
    // "Range" answered with partial content, and the playlist content type on every whole reply.
    static net::HttpResponse finishResponse(const net::HttpRequest& request,
                                            std::optional<net::HttpResponse> response);

    // The server's handler over a document root.
    static net::HttpServer::Handler handlerFor(std::string documentRoot);

private:
    struct File {
        std::string path; // canonical
        std::string text;
    };
    const File* fileFor(std::string_view path) const;

    std::string root_; // canonical, empty when the folder does not exist
    // The folder's files, read once: they are bundle resources that do not change while the server runs, and
    // every path is checked against the folder when the table is made instead of on each request.
    std::map<std::string, File, std::less<>> files_; // by relative path, "/m3u8"
};
