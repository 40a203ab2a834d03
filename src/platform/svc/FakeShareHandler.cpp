/*
 * Records each share request, then answers it at once with the preset result or, while holding,
 * queues its callback so complete() can answer queued shares oldest first.
 */
#include "platform/svc/FakeShareHandler.h"

namespace svc {

void FakeShareHandler::share(SharePlatform platform, const ShareContent& content, ShareCallback done) {
    requests_.push_back(Request{platform, content});
    if (holding_) {
        held_.push_back(std::move(done));
        return;
    }
    // A preset error is dropped unless the result is Fail.
    done(result_, result_ == ShareState::Fail ? error_ : std::string());
}

void FakeShareHandler::setResult(ShareState state, std::string error) {
    result_ = state;
    error_ = std::move(error);
}

bool FakeShareHandler::complete(ShareState state, const std::string& error) {
    if (held_.empty())
        return false;
    auto done = std::move(held_.front());
    held_.erase(held_.begin());
    done(state, error);
    return true;
}

} // namespace svc
