#include "platform/net/CurlEngine.h"

#include "platform/net/HttpTask.h"
#include "platform/rt/Limits.h"
#include "platform/rt/MainLoop.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <future>
#include <string>

namespace net {

struct CurlEngine::Transfer {
    std::shared_ptr<HttpTask> task;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    HttpTask::Result result;
    bool tooLarge = false;
    // Times the request went out since the last answer began (see beforeSend), and whether a third was refused.
    int sendsUnanswered = 0;
    bool sendRefused = false;

    ~Transfer() {
        if (easy)
            curl_easy_cleanup(easy);
        if (headerList)
            curl_slist_free_all(headerList);
    }
};

namespace {

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<CurlEngine::Transfer*>(user);
    size_t n = size * count;
    if (t->result.body.size() + n > t->task->request().maxBodyBytes) {
        t->tooLarge = true;
        return 0; // makes curl stop with a write error
    }
    t->result.body.append(data, n);
    return n;
}

std::string trim(std::string s) {
    auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    s.erase(s.begin(), std::find_if_not(s.begin(), s.end(), blank));
    s.erase(std::find_if_not(s.rbegin(), s.rend(), blank).base(), s.end());
    return s;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<CurlEngine::Transfer*>(user);
    size_t n = size * count;
    std::string line(data, n);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line: an earlier answer (a redirect, "100 Continue") does not count.
        t->result.headers.clear();
        t->sendsUnanswered = 0;
        return n;
    }
    auto colon = line.find(':');
    if (colon != std::string::npos)
        t->result.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    return n;
}

// libcurl sends a request again by itself when the reused connection it went out on closed before any byte of the
// answer, and again on the next connection of its pool, up to six times in all: a server that acts on a command
// and then drops the connection would act on it six times. A GET may go again; any other request goes out at most
// twice in a row with no answer between, the second time only on that retry, as libcurl sends nothing else
// before an answer. (A redirect or an authentication step comes after an answer, so it starts the count again.)
int beforeSend(void* user, char*, char*, int, int) {
    auto* t = static_cast<CurlEngine::Transfer*>(user);
    if (t->task->request().method == "GET")
        return CURL_PREREQFUNC_OK;
    if (t->sendsUnanswered >= 2) {
        t->sendRefused = true;
        return CURL_PREREQFUNC_ABORT;
    }
    ++t->sendsUnanswered;
    return CURL_PREREQFUNC_OK;
}

// Loopback is never sent through a proxy the environment may name; other hosts keep the usual rules.
std::string noProxyList() {
    std::string list = "localhost,127.0.0.1,::1";
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        if (const char* v = std::getenv(name); v && *v)
            return list + "," + v;
    }
    return list;
}

} // namespace

CurlEngine& CurlEngine::instance() {
    static CurlEngine engine;
    return engine;
}

CurlEngine::CurlEngine() : noProxy_(noProxyList()) {
    // The main loop must outlive this engine: its thread posts completions there until it is joined.
    rt::MainLoop::instance();
    // Library set-up happens on the engine's own thread: the TLS library keeps per-thread state for the thread
    // that sets it up, and this thread is joined before the library is torn down, so that state is released.
    // (Set up on a worker of the global queue, it would outlive the tear-down and leak.)
    std::promise<void> ready;
    thread_ = std::thread([this, &ready] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi_ = curl_multi_init();
        ready.set_value();
        run();
    });
    ready.get_future().wait();
}

CurlEngine::~CurlEngine() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    curl_multi_wakeup(multi_);
    thread_.join();
    curl_multi_cleanup(multi_);
    curl_global_cleanup();
}

void CurlEngine::start(std::shared_ptr<HttpTask> task) {
    ++active_;
    {
        std::lock_guard lock(mutex_);
        toStart_.push_back(std::move(task));
    }
    curl_multi_wakeup(multi_);
}

void CurlEngine::abort(uint64_t taskId) {
    {
        std::lock_guard lock(mutex_);
        toAbort_.push_back(taskId);
    }
    curl_multi_wakeup(multi_);
}

void CurlEngine::drop(std::map<void*, std::unique_ptr<Transfer>>::iterator it) {
    curl_multi_remove_handle(multi_, it->first);
    transfers_.erase(it);
    --active_;
}

void CurlEngine::takeQueued() {
    std::vector<std::shared_ptr<HttpTask>> starts;
    std::vector<uint64_t> aborts;
    {
        std::lock_guard lock(mutex_);
        starts.swap(toStart_);
        aborts.swap(toAbort_);
    }
    for (auto& task : starts) {
        if (std::find(aborts.begin(), aborts.end(), task->identifier()) != aborts.end() || task->isFinished()) {
            --active_;
            continue;
        }
        auto t = std::make_unique<Transfer>();
        t->task = task;
        t->easy = curl_easy_init();
        const auto& req = task->request();
        CURL* e = t->easy;
        curl_easy_setopt(e, CURLOPT_URL, req.url.c_str());
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, req.followRedirects ? 1L : 0L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, rt::kMaxHttpRedirects);
        curl_easy_setopt(e, CURLOPT_NOPROXY, noProxy_.c_str());
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
        curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, beforeSend);
        curl_easy_setopt(e, CURLOPT_PREREQDATA, t.get());
        if (req.timeout > 0 && std::isfinite(req.timeout)) {
            // The task's own time-out runs on the process clock, which follows the wall clock: a clock set back
            // would hold a hung transfer that much longer. curl's limit runs on a steady clock a little later.
            double limit = std::min(req.timeout + std::clamp(req.timeout / 4, 1.0, 5.0), 1e9);
            curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(std::ceil(limit * 1000)));
        }
        if (req.method == "POST") {
            curl_easy_setopt(e, CURLOPT_POST, 1L);
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(req.body.size()));
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, req.body.data()); // the task owns the body meanwhile
        } else if (req.method == "HEAD") {
            curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        } else if (req.method != "GET") {
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, req.method.c_str());
            if (!req.body.empty()) {
                curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(req.body.size()));
                curl_easy_setopt(e, CURLOPT_POSTFIELDS, req.body.data());
            }
        }
        // No "Expect: 100-continue" round trip for large bodies.
        t->headerList = curl_slist_append(t->headerList, "Expect:");
        for (const auto& [name, value] : req.headers)
            t->headerList = curl_slist_append(t->headerList, (name + ": " + value).c_str());
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headerList);
        curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
        curl_multi_add_handle(multi_, e);
        transfers_.emplace(e, std::move(t));
    }
    for (uint64_t id : aborts) {
        auto it = std::find_if(transfers_.begin(), transfers_.end(),
                               [id](const auto& entry) { return entry.second->task->identifier() == id; });
        if (it != transfers_.end())
            drop(it);
    }
}

void CurlEngine::finish(void* easy, int code) {
    auto it = transfers_.find(easy);
    if (it == transfers_.end())
        return;
    Transfer& t = *it->second;
    HttpTask::Result result = std::move(t.result);
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    result.status = status;
    char* url = nullptr;
    if (curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url)
        result.url = url;
    if (t.tooLarge) {
        result.error = HttpTask::Error::TooLarge;
        const size_t limit = t.task->request().maxBodyBytes;
        result.errorText = "The reply is larger than " + rt::byteBoundText(limit) + ".";
    } else if (t.sendRefused) {
        result.error = HttpTask::Error::Transport;
        result.errorText = "The server closed the connection without answering.";
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        result.error = HttpTask::Error::TimedOut;
        result.errorText = "The request timed out.";
    } else if (code != CURLE_OK) {
        result.error = HttpTask::Error::Transport;
        // curl's generic text for the code: it names no host or address.
        result.errorText = curl_easy_strerror(CURLcode(code));
    } else if (status < 200 || status > 299) {
        result.error = HttpTask::Error::BadStatus;
        result.errorText = "The server answered with status " + std::to_string(status) + ".";
    }
    // Report before winding down, so a waiter that sees no active transfer also finds the report posted.
    t.task->transferEnded(std::move(result));
    drop(it);
}

void CurlEngine::run() {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stop_)
                break;
        }
        takeQueued();
        int running = 0;
        curl_multi_perform(multi_, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
            if (msg->msg == CURLMSG_DONE)
                finish(msg->easy_handle, msg->data.result);
        }
        curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
    while (!transfers_.empty())
        drop(transfers_.begin());
}

} // namespace net
