#pragma once

#include <cstddef>
#include <string>

namespace orvane {

struct HttpRequest {
    std::string url;
    std::string userAgent;
    long connectTimeoutSeconds = 5;
    long totalTimeoutSeconds = 10;
    std::size_t maxBodyBytes = 64 * 1024;  // the rest of a longer body is not read
};

struct HttpResponse {
    bool ok = false;          // a complete answer with status 2xx arrived
    long status = 0;          // HTTP status, 0 when none arrived
    std::string body;         // at most maxBodyBytes
    bool truncated = false;   // the body was longer than maxBodyBytes
    std::string error;        // why it failed, for the user
};

class Http {
public:
    virtual ~Http() = default;
    // Blocking GET that bypasses caches. Never throws.
    virtual HttpResponse get(const HttpRequest& request) = 0;
};

// libcurl's easy interface; certificates are checked for https.
class CurlHttp final : public Http {
public:
    HttpResponse get(const HttpRequest& request) override;
};

}  // namespace orvane
