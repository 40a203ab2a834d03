#pragma once

#include "platform/web/WebDocument.h"
#include "platform/web/WebPageMessage.h"

#include <memory>
#include <optional>
#include <vector>

namespace web {

// The page program's side of a page helper: holds one page and its frames and pictures, and answers what the
// application asks of them, one request at a time, until the application goes.
class WebPageHelper {
public:
    // Each step may take stepSeconds of processor time; the kernel ends the helper at twice that (SIGXCPU), behind
    // the application, which ends it at once.
    WebPageHelper(int socket, double stepSeconds);
    // Answers until the socket closes.
    void serve();

private:
    std::optional<WebPageMessage> answer(WebPageMessage& request);
    WebPageMessage open(WebPageMessage& request);
    WebPageMessage layOutAgain(WebPageMessage& request);
    WebPageMessage laid() const;
    void picture(WebPageMessage& request);
    struct FrameWork;
    FrameWork readFrame(WebPageMessage& request) const;
    WebPageMessage frameLaid(FrameWork& work);
    bool frames(std::vector<WebPageMessage>& requests);
    void limitTime(size_t steps) const;
    WebPageMessage draw(WebPageMessage& request);
    WebPageMessage lines() const;

    int socket_;
    double stepSeconds_;
    std::shared_ptr<WebDocument> page_;
    WebPictures fetched_;
};

} // namespace web
