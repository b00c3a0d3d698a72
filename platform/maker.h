#pragma once

#include <string>

namespace orvane {

// The maker's web server: it serves the version file and the download page,
// and its root is the maker's home page. Chosen at build time
// (ORVANE_UPDATE_SERVER); the update check may be pointed elsewhere through
// the settings store, the pages opened in the browser never are.
std::string MakerServer();
std::string MakerHomePage();
// Where Yes to a newer version takes the user. Never taken from the version
// file, so a tampered answer cannot send the user to another site.
std::string DownloadPage();

// The maker line at the bottom of the menu.
inline constexpr const char* kMakerLine = "Copyright (C) 2026 Veltrano";

}  // namespace orvane
