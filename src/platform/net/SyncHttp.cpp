/*
 * Performs a blocking GET with libcurl on the calling thread and returns the status and the body.
 * Each thread keeps one easy handle across calls and resets it every time, so no option of an
 * earlier call carries over. The scheme is checked as text before curl is touched, and curl is
 * also held to http and https for redirects.
 */
#include "platform/net/SyncHttp.h"

#include "platform/rt/Limits.h"

#include <curl/curl.h>

#include <mutex>

namespace net {

namespace {

// Returning size*count tells curl every byte was taken; the body grows in the string passed as
// WRITEDATA.
size_t append(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// One handle a thread, kept between calls so its connection to the same server is reused.
struct ThreadHandle {
    CURL* curl = nullptr;
    // curl_global_init runs once for the process, before the first easy handle on any thread.
    ThreadHandle() {
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        curl = curl_easy_init();
    }
    ~ThreadHandle() {
        if (curl)
            curl_easy_cleanup(curl);
    }
};

bool hasWebScheme(const std::string& url) {
    auto starts = [&](const char* prefix) {
        return url.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
    };
    return starts("http://") || starts("https://");
}

} // namespace

SyncHttp::Result SyncHttp::get(const std::string& url, double timeoutSeconds) {
    Result result;
    if (!hasWebScheme(url)) {
        result.error = "only http and https URLs are fetched";
        return result;
    }
    // Built on the first call in each thread and cleaned up when that thread exits.
    thread_local ThreadHandle handle;
    CURL* curl = handle.curl;
    if (!curl) {
        result.error = "no HTTP client";
        return result;
    }
    curl_easy_reset(curl);
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, long(rt::kMaxServerFetchRedirects));
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    // Keeps curl from using signals for its time-outs, which a program with threads needs.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Seconds become milliseconds: 2.5 gives 2500.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(timeoutSeconds * 1000));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
    CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK) {
        // curl's detailed message when it wrote one, else the generic text of the code; a partial
        // body is dropped.
        result.error = errorText[0] ? errorText : curl_easy_strerror(code);
        result.body.clear();
        return result;
    }
    // Any reply counts here, a 404 too; ok() adds the 200-299 check.
    result.transportOk = true;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    return result;
}

} // namespace net
