#pragma once

#include "TVPlayerSDK/TVPlayerSDK.h"

#include <memory>
#include <string>
#include <string_view>

// The application's side of the streaming library: one manager for the process, owning the library object
// through which the player restarts the local playlist server and builds stream URLs.
class TVPlayerSDKManage {
public:
    static TVPlayerSDKManage& sharedInstance();

    // Stops the local server and starts a new one; true when it listens (a failure is also logged).
    bool startPlayWebServer();
    void stopPlayWebServer();

    std::string getLivePlayUrl(std::string_view host, std::string_view streamId, std::string_view version,
                               std::string_view rate);
    std::string getBackPlayUrl(std::string_view host, std::string_view streamId, std::string_view version,
                               std::string_view rate, std::string_view beginTime, std::string_view duration);

    // "localhost:PORT" of the running local server; empty while it is not running, so that no request goes to
    // whatever else may listen on the port.
    static std::string localHost();

    std::shared_ptr<TVPlayerSDK> playHttp;

private:
    TVPlayerSDKManage() : playHttp(std::make_shared<TVPlayerSDK>()) {}
};
