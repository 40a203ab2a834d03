#pragma once

#include <string>

namespace net {

// A blocking GET for code that already runs on a thread of its own (a server connection). http and https only,
// redirects followed within those schemes, loopback never through a proxy.
class SyncHttp {
public:
    struct Result {
        bool transportOk = false; // a reply arrived
        long status = 0;
        std::string body;
        std::string error; // set when no reply arrived
        bool ok() const { return transportOk && status >= 200 && status <= 299; }
    };

    static Result get(const std::string& url, double timeoutSeconds);
};

} // namespace net
