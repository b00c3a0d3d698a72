/*
 * Performs HTTP GET requests through libcurl easy handles and collects the body up to a byte
 * limit. Global libcurl setup runs once per process, before the first request. Each get() makes a
 * fresh handle with no-cache headers, timeouts and at most five redirects. Redirects may use only
 * https when the first URL is https, and http or https otherwise. Peer and host are verified. The
 * outcome is turned into ok, status and error, and the handle and header list are freed before
 * returning.
 */
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/http.h"

namespace orvane {
namespace {

struct Sink {
    std::string* body;
    std::size_t limit;
    bool truncated = false;
};

// Returning fewer bytes than offered makes libcurl stop with CURLE_WRITE_ERROR, which get()
// accepts when truncated is set. Example: limit 10, body 8, chunk 5 gives room 2; 2 bytes are
// appended and 0 is returned.
size_t collect(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    // The min keeps room at 0 instead of wrapping when the body is already at or over the limit.
    const size_t room = sink->limit - std::min(sink->limit, sink->body->size());
    if (n > room) {
        sink->body->append(data, room);
        sink->truncated = true;
        return 0;  // stop reading: the rest of the body is not wanted
    }
    sink->body->append(data, n);
    return n;
}

void initOnce() {
    static std::once_flag flag;
    std::call_once(flag, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::string RedirectProtocols(std::string_view url) {
    constexpr std::string_view kSecure = "https://";
    // The scheme is compared without regard to case: each URL character is lowercased against the
    // already-lowercase prefix.
    const bool secure = url.size() >= kSecure.size() &&
                        std::equal(kSecure.begin(), kSecure.end(), url.begin(), [](char a, char b) {
                            return a == std::tolower(static_cast<unsigned char>(b));
                        });
    return secure ? "https" : "http,https";
}

HttpResponse CurlHttp::get(const HttpRequest& request) {
    initOnce();
    HttpResponse response;
    CURL* curl = curl_easy_init();
    if (!curl) {
        response.error = "curl_easy_init failed";
        return response;
    }
    Sink sink{&response.body, request.maxBodyBytes};
    curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, request.userAgent.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, request.connectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, request.totalTimeoutSeconds);
    // Keeps libcurl from using signals for its timeouts, so requests can run on threads other than
    // the main one.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    const std::string redirectProtocols = RedirectProtocols(request.url);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, redirectProtocols.c_str());
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, request.caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);

    const CURLcode rc = curl_easy_perform(curl);
    // The status is read even after a failure. libcurl reports 0 when no response arrived.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    response.truncated = sink.truncated;
    // A body cut off at the limit still counts as received, so a 2xx status makes it ok.
    if (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && sink.truncated)) {
        response.ok = response.status >= 200 && response.status < 300;
        if (!response.ok) response.error = "HTTP " + std::to_string(response.status);
    } else {
        response.error = curl_easy_strerror(rc);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return response;
}

}  // namespace orvane
