#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvane {

struct HttpRequest {
    std::string url;
    std::string userAgent;
    long connectTimeoutSeconds = 5;
    long totalTimeoutSeconds = 10;
    std::size_t maxBodyBytes = 64 * 1024;  // the rest of a longer body is not read
    // A PEM file of the certificate authorities that https trusts instead of
    // the system's; empty: the system's.
    std::string caFile;
};

struct HttpResponse {
    bool ok = false;         // a complete answer with status 2xx arrived
    long status = 0;         // HTTP status, 0 when none arrived
    std::string body;        // at most maxBodyBytes
    bool truncated = false;  // the body was longer than maxBodyBytes
    std::string error;       // why it failed, for the user
};

class Http {
  public:
    virtual ~Http() = default;
    // Blocking GET that bypasses caches. Never throws.
    virtual HttpResponse get(const HttpRequest& request) = 0;
};

// The protocols, as libcurl lists them, that a request for `url` may be
// redirected to: a request that starts on https stays on https, so a
// redirect cannot take away the encryption and the certificate check that
// the address asked for; one that starts on http may go on to either.
std::string RedirectProtocols(std::string_view url);

// libcurl's easy interface; certificates are checked for https.
class CurlHttp final : public Http {
  public:
    HttpResponse get(const HttpRequest& request) override;
};

}  // namespace orvane
