#pragma once

#include "platform/svc/ShareTypes.h"

#include <vector>

namespace svc {

// The share handler for tests: records every share and ends it with the state the test chose, on the main
// queue, or holds it until complete() when told to.
class FakeShareHandler final : public ShareHandler {
public:
    struct Request {
        SharePlatform platform;
        ShareContent content;
    };

    void share(SharePlatform platform, const ShareContent& content, ShareCallback done) override;

    void setResult(ShareState state, std::string error = {});
    void setHolding(bool hold) { holding_ = hold; }
    // Ends the oldest held share; false when none is held.
    bool complete(ShareState state, const std::string& error = {});

    const std::vector<Request>& requests() const { return requests_; }
    size_t heldCount() const { return held_.size(); }

private:
    std::vector<Request> requests_;
    std::vector<ShareCallback> held_;
    ShareState result_ = ShareState::Success;
    std::string error_;
    bool holding_ = false;
};

} // namespace svc
