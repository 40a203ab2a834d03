/*
 * Holds the process's single manager, created on the first call to sharedInstance, and forwards to
 * its TVPlayerSDK object for URL building and server control. Server status comes from the static
 * calls over the process-wide slot.
 */
#include "TVPlayerSDK/TVPlayerSDKManage.h"

TVPlayerSDKManage& TVPlayerSDKManage::sharedInstance() {
    static TVPlayerSDKManage manager;
    return manager;
}

bool TVPlayerSDKManage::startPlayWebServer() {
    // httpStart always answers "200", so success is read from isServing after the restart.
    playHttp->httpStop();
    playHttp->httpStart();
    return TVPlayerSDK::isServing();
}

void TVPlayerSDKManage::stopPlayWebServer() {
    playHttp->httpStop();
}

std::string TVPlayerSDKManage::getLivePlayUrl(std::string_view host, std::string_view streamId,
                                              std::string_view version, std::string_view rate) {
    return playHttp->getLivePlayUrl(host, streamId, version, rate);
}

std::string TVPlayerSDKManage::getBackPlayUrl(std::string_view host, std::string_view streamId,
                                              std::string_view version, std::string_view rate,
                                              std::string_view beginTime, std::string_view duration) {
    return playHttp->getBackPlayUrl(host, streamId, version, rate, beginTime, duration);
}

std::string TVPlayerSDKManage::localHost() {
    uint16_t port = TVPlayerSDK::listeningPort();
    if (port == 0)
        return {};
    // With port 12345 this gives "localhost:12345". This is the bound port, which the system picks
    // when localPort is 0.
    return "localhost:" + std::to_string(port);
}
