#include "LoopbackClient.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// This serves as curl's write and header callback. Returning size*count tells curl every byte was
// taken, and any other count would make curl abort the transfer.
size_t appendTo(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

} // namespace

std::optional<std::string> LoopbackClient::Reply::header(const std::string& name) const {
    size_t start = 0;
    while (start < headers.size()) {
        size_t end = headers.find("\r\n", start);
        if (end == std::string::npos)
            end = headers.size();
        std::string line = headers.substr(start, end - start);
        size_t colon = line.find(':');
        // The colon must sit exactly at the name's length, so the name matches the whole field
        // name. For example, with name "content-length", the line "Content-Length: 12" has its
        // colon at 14, which equals the name's length of 14, and yields "12".
        if (colon == name.size() && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0) {
            size_t from = line.find_first_not_of(' ', colon + 1);
            // A header present with an empty value gives an empty string, not nullopt.
            return from == std::string::npos ? std::string() : line.substr(from);
        }
        // Adding 2 skips the CRLF. On the last line, end is the buffer size, so start passes the
        // size and the loop ends.
        start = end + 2;
    }
    return std::nullopt;
}

LoopbackClient::LoopbackClient() : curl_(curl_easy_init()) {}

LoopbackClient::~LoopbackClient() {
    curl_easy_cleanup(curl_);
}

LoopbackClient::Reply LoopbackClient::request(const std::string& method, const std::string& url,
                                              const std::string& body, const std::vector<std::string>& headers,
                                              long timeoutMs) {
    Reply out;
    // curl_easy_reset clears the previous call's options but keeps the handle's open connections,
    // so a later request can reuse them.
    curl_easy_reset(curl_);
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    if (method == "POST") {
        // curl does not copy POSTFIELDS, so body must stay alive until perform returns, which it
        // does within this call.
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, long(body.size()));
    } else if (method == "HEAD") {
        curl_easy_setopt(curl_, CURLOPT_NOBODY, 1L);
    } else if (method != "GET") {
        curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    curl_slist* list = nullptr;
    for (const auto& h : headers)
        list = curl_slist_append(list, h.c_str());
    // The header list stays in use until perform finishes and is freed at the end of this call.
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, appendTo);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &out.body);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, appendTo);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &out.headers);
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, timeoutMs);
    // NOSIGNAL keeps curl from using signals for its time-outs, which matters in multithreaded
    // tests.
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    // The pattern "*" bypasses any proxy set in the environment, so requests go straight to the
    // local server.
    curl_easy_setopt(curl_, CURLOPT_NOPROXY, "*");
    out.code = curl_easy_perform(curl_);
    // The status stays 0 when no response arrived.
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &out.status);
    // NUM_CONNECTS is 0 when the request reused an already open connection.
    curl_easy_getinfo(curl_, CURLINFO_NUM_CONNECTS, &out.newConnections);
    curl_slist_free_all(list);
    return out;
}

LoopbackClient::Reply LoopbackClient::fetch(const std::string& url, const std::string& method,
                                            const std::string& body) {
    LoopbackClient client;
    return client.request(method, url, body);
}

std::string LoopbackClient::rawExchange(uint16_t port, const std::string& bytes) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
    // The three-second receive time-out bounds the read loop when the peer leaves the connection
    // open.
    timeval tv{3, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string out;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        char buffer[4096];
        ssize_t n;
        // The loop ends on an orderly close (0), or on an error or receive time-out (-1).
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            out.append(buffer, size_t(n));
    }
    ::close(fd);
    return out;
}

bool LoopbackClient::canConnect(const std::string& address, uint16_t port) {
    sockaddr_storage storage{};
    socklen_t length = 0;
    // Any colon marks the address as IPv6, and anything else is parsed as IPv4.
    int family = address.find(':') == std::string::npos ? AF_INET : AF_INET6;
    if (family == AF_INET) {
        auto* sa = reinterpret_cast<sockaddr_in*>(&storage);
        sa->sin_family = AF_INET;
        sa->sin_port = htons(port);
        // A host name or malformed literal fails inet_pton and gives false without opening a
        // socket.
        if (inet_pton(AF_INET, address.c_str(), &sa->sin_addr) != 1)
            return false;
        length = sizeof *sa;
    } else {
        auto* sa = reinterpret_cast<sockaddr_in6*>(&storage);
        sa->sin6_family = AF_INET6;
        sa->sin6_port = htons(port);
        if (inet_pton(AF_INET6, address.c_str(), &sa->sin6_addr) != 1)
            return false;
        length = sizeof *sa;
    }
    int fd = ::socket(family, SOCK_STREAM, 0);
    // This is a blocking connect, so its duration depends on the system's connect behaviour for
    // unreachable addresses.
    bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&storage), length) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

std::vector<std::string> LoopbackClient::nonLoopbackAddresses() {
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return out;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        // Entries with no address, and all loopback interfaces, are skipped.
        if (!it->ifa_addr || (it->ifa_flags & IFF_LOOPBACK))
            continue;
        char text[INET6_ADDRSTRLEN] = {};
        if (it->ifa_addr->sa_family == AF_INET) {
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr, text, sizeof text);
        } else if (it->ifa_addr->sa_family == AF_INET6) {
            auto* address = &reinterpret_cast<sockaddr_in6*>(it->ifa_addr)->sin6_addr;
            // IPv6 link-local addresses are skipped as well.
            if (IN6_IS_ADDR_LINKLOCAL(address))
                continue;
            inet_ntop(AF_INET6, address, text, sizeof text);
        } else {
            continue;
        }
        out.emplace_back(text);
    }
    freeifaddrs(list);
    return out;
}
