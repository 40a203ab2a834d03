/*
 * Runs one HTTP exchange through the shared curl engine and brings its outcome back to the main
 * loop. Every ending claims finished_ with an exchange before it delivers, so only the first of
 * them reaches deliver, which runs the completion once. The endings are a transfer's end, the
 * time-out, cancel and a refused URL. resume starts the transfer and arms the time-out timer on
 * the main thread. Posted deliveries hold the task strongly, while the timer holds it weakly. An
 * awaited task adds to a process-wide count when it starts and leaves it after its completion has
 * run or when it is destroyed.
 */
#include "platform/net/HttpTask.h"

#include "platform/net/CurlEngine.h"
#include "platform/rt/MainLoop.h"
#include "platform/rt/Timer.h"
#include "platform/rt/WeakCallback.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>

namespace net {

namespace {

// Ids start at 1 and are taken with an atomic increment, so no two tasks share one and 0 is never
// an id.
std::atomic<uint64_t> nextTaskId{1};
std::atomic<size_t> awaitedTasks{0};

// Lengths must match first; each char goes through unsigned char so a byte above 127 stays valid
// for tolower, so "Content-Type" equals "content-type".
bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

// Scans in header order and returns the first match; an absent header and an empty-valued one both
// give "".
std::string HttpTask::Result::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (equalsNoCase(key, name))
            return value;
    return {};
}

HttpTask::HttpTask(Request request, Completion completion)
    : request_(std::move(request)), completion_(std::move(completion)), id_(nextTaskId++) {}

// A task whose completion never ran (its delivery was dropped with the main loop's queue) stops counting here.
HttpTask::~HttpTask() {
    stopCounting();
}

// The constructor is private, so make_shared cannot reach it; every task lives in a shared_ptr,
// which resume and cancel need for shared_from_this.
std::shared_ptr<HttpTask> HttpTask::create(Request request, Completion completion) {
    return std::shared_ptr<HttpTask>(new HttpTask(std::move(request), std::move(completion)));
}

std::shared_ptr<HttpTask> HttpTask::get(std::string url, double timeout, Completion completion) {
    Request request;
    request.url = std::move(url);
    request.timeout = timeout;
    auto task = create(std::move(request), std::move(completion));
    task->resume();
    return task;
}

std::shared_ptr<HttpTask> HttpTask::post(std::string url, std::string body, double timeout, Completion completion) {
    Request request;
    request.url = std::move(url);
    request.method = "POST";
    request.body = std::move(body);
    request.timeout = timeout;
    auto task = create(std::move(request), std::move(completion));
    task->resume();
    return task;
}

bool HttpTask::isSupportedUrl(std::string_view url) {
    // CURLU_NON_SUPPORT_SCHEME lets any scheme parse, so the scheme test below decides; a missing
    // or empty host fails.
    CURLU* parsed = curl_url();
    std::string text(url);
    bool ok = false;
    if (curl_url_set(parsed, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        if (curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK)
            ok = (equalsNoCase(scheme, "http") || equalsNoCase(scheme, "https")) && host && *host;
        curl_free(scheme);
        curl_free(host);
    }
    curl_url_cleanup(parsed);
    // curl_url also takes a bare "host/path"; only a written-out scheme counts.
    return ok && text.find("://") != std::string::npos &&
           (equalsNoCase(text.substr(0, 7), "http://") || equalsNoCase(text.substr(0, 8), "https://"));
}

size_t HttpTask::runningCount() {
    return CurlEngine::instance().activeCount();
}

size_t HttpTask::awaitedCount() {
    return awaitedTasks.load();
}

// The exchange lets only one of deliver and the destructor decrement, however both run.
void HttpTask::stopCounting() {
    if (counted_.exchange(false))
        --awaitedTasks;
}

HttpTask::Result HttpTask::failure(Error error, std::string text) {
    Result result;
    result.error = error;
    result.errorText = std::move(text);
    return result;
}

void HttpTask::resume() {
    // started_ makes resume one-shot; a task cancelled before it was resumed is already finished
    // and never reaches the engine.
    if (started_.exchange(true) || finished_.load())
        return;
    // Counted before any outcome can be posted, so the stopCounting in deliver always has
    // something to undo.
    if (request_.awaited && !counted_.exchange(true))
        ++awaitedTasks;
    auto self = shared_from_this();
    if (!isSupportedUrl(request_.url)) {
        // Still asynchronous, like every other outcome.
        if (!finished_.exchange(true))
            rt::postToMain([self] { self->deliver(failure(Error::UnsupportedUrl, "unsupported URL")); });
        return;
    }
    CurlEngine::instance().start(self);
    // A timeout of 0 or less arms no timer; the timer lives only on the main thread, so another
    // thread posts the arming there.
    if (request_.timeout > 0) {
        if (rt::isMainThread())
            armTimeout();
        else
            rt::postToMain(rt::weakCallback(this, [](auto task) { task->armTimeout(); }));
    }
}

// Skips the timer when the outcome was decided before the arming reached main.
void HttpTask::armTimeout() {
    if (finished_.load())
        return;
    // On the process clock, so a test on the manual clock reaches the time-out without waiting.
    timeoutTimer_ = rt::Timer::create(request_.timeout, false, [weak = weak_from_this()] {
        auto task = weak.lock();
        if (!task || task->finished_.exchange(true))
            return;
        CurlEngine::instance().abort(task->id_);
        task->deliver(failure(Error::TimedOut, "The request timed out."));
    });
}

// Set even when the task already ended, so isCancelled still reports it to work that goes on from
// the reply.
void HttpTask::cancel() {
    cancelRequested_ = true;
    if (finished_.exchange(true))
        return;
    // An unstarted task has nothing in the engine to abort.
    if (started_.load())
        CurlEngine::instance().abort(id_);
    // Posted even when called on main, so the completion never runs inside cancel.
    rt::postToMain([self = shared_from_this()] { self->deliver(failure(Error::Cancelled, "cancelled")); });
}

void HttpTask::transferEnded(Result result) {
    // finished_ is claimed on main when this runs, so a cancel or time-out decided while it waited
    // wins and this result is dropped.
    rt::postToMain([self = shared_from_this(), result = std::move(result)]() mutable {
        if (!self->finished_.exchange(true))
            self->deliver(std::move(result));
    });
}

void HttpTask::deliver(Result result) {
    // Destroying the timer here keeps a later firing from reaching a delivered task.
    timeoutTimer_.reset();
    // Moved out and cleared before the call, so a second deliver finds no completion, and the
    // closure's captures are released when this method returns.
    auto completion = std::move(completion_);
    completion_ = nullptr;
    if (completion)
        completion(result);
    // After the completion: a request it starts in turn is counted before this one stops counting.
    stopCounting();
}

} // namespace net
