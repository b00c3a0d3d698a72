/*
 * Keeps settings in one INI file per application through QSettings, opening the file afresh for
 * each read or write. Section and key names are upper-cased and the application name lower-cased.
 * So "Orvane"/"midi" and "ORVANE"/"MIDI" reach the same file and the same entry.
 */
#include "settings/ini_settings_store.h"

#include <QSettings>
#include <QStandardPaths>

namespace orvane {
namespace {

QString keyPath(const std::string& section, const std::string& key) {
    return QString::fromStdString(section).toUpper() + "/" + QString::fromStdString(key).toUpper();
}

}  // namespace

IniSettingsStore::IniSettingsStore(std::string folder) : folder_(std::move(folder)) {}

// With no folder given, the base is Qt's generic configuration location; application "Orvane"
// gives <base>/orvane/orvane.ini.
std::string IniSettingsStore::filePath(const std::string& application) const {
    const QString base =
        folder_.empty() ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                        : QString::fromStdString(folder_);
    const QString app = QString::fromStdString(application).toLower();
    return (base + "/" + app + "/" + app + ".ini").toStdString();
}

std::string IniSettingsStore::readSetting(const std::string& application,
                                          const std::string& section, const std::string& key,
                                          const std::string& defaultText) const {
    QSettings ini(QString::fromStdString(filePath(application)), QSettings::IniFormat);
    const QVariant value = ini.value(keyPath(section, key));
    // A key absent from the file gives the default text.
    return value.isValid() ? value.toString().toStdString() : defaultText;
}

void IniSettingsStore::writeSetting(const std::string& application, const std::string& section,
                                    const std::string& key, const std::string& text) {
    QSettings ini(QString::fromStdString(filePath(application)), QSettings::IniFormat);
    ini.setValue(keyPath(section, key), QString::fromStdString(text));
    // Flushes to disk before returning.
    ini.sync();
}

}  // namespace orvane
