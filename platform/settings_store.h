#pragma once

#include <string>

namespace orvane {

// Per-user text values named by application, section and key. Names compare
// without regard to case. Nothing is cached: every read goes to the store.
class SettingsStore {
  public:
    virtual ~SettingsStore() = default;
    virtual std::string readSetting(const std::string& application, const std::string& section,
                                    const std::string& key,
                                    const std::string& defaultText) const = 0;
    virtual void writeSetting(const std::string& application, const std::string& section,
                              const std::string& key, const std::string& text) = 0;
};

}  // namespace orvane
