#pragma once

#include <string>

#include "platform/settings_store.h"

namespace orvane {

// One INI file per application in the user's configuration folder
// ($XDG_CONFIG_HOME/<application>/<application>.ini), one group per section.
// Names are normalised so that they compare without regard to case: the file
// name in lower case, groups and keys in upper case.
class IniSettingsStore final : public SettingsStore {
  public:
    // An empty folder means the user's configuration folder.
    explicit IniSettingsStore(std::string folder = {});
    std::string readSetting(const std::string& application, const std::string& section,
                            const std::string& key, const std::string& defaultText) const override;
    void writeSetting(const std::string& application, const std::string& section,
                      const std::string& key, const std::string& text) override;

    std::string filePath(const std::string& application) const;

  private:
    std::string folder_;
};

}  // namespace orvane
