/*
 * Builds the browser pages by appending a path to the build-time server address.
 */
#include "platform/maker.h"

namespace orvane {

std::string MakerServer() {
    return ORVANE_UPDATE_SERVER;
}
std::string MakerHomePage() {
    return MakerServer() + "/";
}
std::string DownloadPage() {
    return MakerServer() + "/?orvane";
}

}  // namespace orvane
