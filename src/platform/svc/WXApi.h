#pragma once

#include <memory>
#include <string>
#include <vector>

namespace svc {

// A response the WeChat client sends back through an incoming URL.
struct WXResponse {
    int errCode = 0;
    std::string errStr;
    int type = 0;
};

class WXApiDelegate {
public:
    virtual ~WXApiDelegate() = default;
    virtual void onReq(const std::string& /*request*/) {}
    virtual void onResp(const WXResponse&) {}
};

// The WeChat client's open interface: is the client there, hand it a request, take back what it sends through
// an incoming URL. Main thread only.
class WXApi {
public:
    static constexpr int kProfileTypeNormal = 0;

    static bool registerApp(const std::string& appId);
    static const std::string& appId();
    static bool isWXAppInstalled();

    // True for a URL meant for this interface (its scheme is the application id); its response, if it carries
    // one, goes to the delegate.
    static bool handleOpenURL(const std::string& url, const std::shared_ptr<WXApiDelegate>& delegate);

    // Switches to the client on an official account's profile; false when the client is not installed.
    static bool openProfile(const std::string& username, int profileType);
    static const std::vector<std::string>& sentRequests();

    static void reset();
};

// The QQ client's open interface, as far as the application uses it.
class QQApi {
public:
    static bool isQQInstalled();
};

} // namespace svc
