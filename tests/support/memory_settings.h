/*
 * Keeps settings in a map in memory in place of a stored SettingsStore. Reads and writes both go
 * through name(), so any two keys that differ only in case share one entry.
 */
#pragma once

#include <algorithm>
#include <cctype>
#include <map>
#include <string>

#include "platform/settings_store.h"

namespace orvane::test {

// Settings kept in memory, names compared without regard to case.
class MemorySettings final : public SettingsStore {
  public:
    std::string readSetting(const std::string& a, const std::string& s, const std::string& k,
                            const std::string& def) const override {
        const auto it = values.find(name(a, s, k));
        // A missing name returns `def` and stores nothing.
        return it == values.end() ? def : it->second;
    }
    void writeSetting(const std::string& a, const std::string& s, const std::string& k,
                      const std::string& text) override {
        values[name(a, s, k)] = text;
    }
    // For example "App", "Sec", "key" give "APP/SEC/KEY"; toupper gets each byte as unsigned char.
    static std::string name(const std::string& a, const std::string& s, const std::string& k) {
        std::string n = a + "/" + s + "/" + k;
        std::transform(n.begin(), n.end(), n.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        return n;
    }
    std::map<std::string, std::string> values;
};

}  // namespace orvane::test
