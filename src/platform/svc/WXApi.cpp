/*
 * Keeps the WeChat interface's state in one process-wide record: the registered application id and
 * every request URL handed to the client. An incoming URL is accepted only when its scheme matches
 * the lower-cased id, and its query parameters become a response for the delegate. Outgoing
 * profile requests are percent-encoded, opened through the application and recorded for
 * sentRequests. reset replaces the record with a fresh one.
 */
#include "platform/svc/WXApi.h"

#include "platform/svc/Application.h"
#include "platform/svc/ClientApps.h"

#include <cctype>
#include <cstdlib>
#include <map>

namespace svc {

namespace {
struct State {
    std::string appId;
    std::vector<std::string> sent;
};
State& state() {
    static State s;
    return s;
}

// Each byte goes through unsigned char before tolower, whose behaviour is undefined for negative
// values other than EOF.
std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Keeps letters, digits and - _ . ~ and writes every other byte as %XX in upper-case hex; a space
// (0x20) becomes %20, and each byte of a multi-byte UTF-8 character is encoded on its own.
std::string percentEncode(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::map<std::string, std::string> queryOf(const std::string& url) {
    std::map<std::string, std::string> out;
    auto q = url.find('?');
    if (q == std::string::npos)
        return out;
    std::string query =
        url.substr(q + 1, url.find('#', q) == std::string::npos ? std::string::npos : url.find('#', q) - q - 1);
    size_t pos = 0;
    // Splits on '&': an empty pair (from "&&" or a trailing '&') is skipped, a pair without '='
    // maps to an empty value, a repeated key keeps its last value, and values are not
    // percent-decoded.
    while (pos <= query.size()) {
        size_t amp = query.find('&', pos);
        std::string pair = query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
        auto eq = pair.find('=');
        if (!pair.empty())
            out[pair.substr(0, eq)] = eq == std::string::npos ? std::string() : pair.substr(eq + 1);
        if (amp == std::string::npos)
            break;
        pos = amp + 1;
    }
    return out;
}
} // namespace

bool WXApi::registerApp(const std::string& appId) {
    state().appId = appId;
    // The id is stored even when empty; an empty id then makes handleOpenURL refuse every URL.
    return !appId.empty();
}

const std::string& WXApi::appId() {
    return state().appId;
}

bool WXApi::isWXAppInstalled() {
    return ClientApps::isInstalled(ClientApp::WeChat);
}

bool WXApi::handleOpenURL(const std::string& url, const std::shared_ptr<WXApiDelegate>& delegate) {
    // The scheme is compared against the lower-cased id, so an id registered with capitals still
    // matches a lower-case scheme.
    if (state().appId.empty() || urlScheme(url) != lower(state().appId))
        return false;
    auto query = queryOf(url);
    // Only a URL carrying errCode makes a response; a missing errStr or type reads as empty or 0,
    // since operator[] inserts an empty value and atoi of an empty string gives 0.
    if (delegate && query.count("errCode")) {
        WXResponse response;
        response.errCode = std::atoi(query["errCode"].c_str());
        response.errStr = query["errStr"];
        response.type = std::atoi(query["type"].c_str());
        delegate->onResp(response);
    }
    return true;
}

bool WXApi::openProfile(const std::string& username, int profileType) {
    if (!isWXAppInstalled())
        return false;
    std::string url = ClientApps::urlScheme(ClientApp::WeChat) + "://profile?username=" + percentEncode(username) +
                      "&type=" + std::to_string(profileType);
    // A request is recorded only when the application accepted the URL.
    if (!Application::shared().openURL(url))
        return false;
    state().sent.push_back(url);
    return true;
}

const std::vector<std::string>& WXApi::sentRequests() {
    return state().sent;
}

void WXApi::reset() {
    state() = State{};
}

bool QQApi::isQQInstalled() {
    return ClientApps::isInstalled(ClientApp::QQ);
}

} // namespace svc
