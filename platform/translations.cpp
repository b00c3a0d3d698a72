/*
 * Picks the program's language from the locale environment and Qt's list of preferred languages,
 * then installs translators for it into the application. DesktopProgramLanguage feeds
 * ChooseProgramLanguage with the messages locale read here. InstallTranslators then loads the
 * program's English file and Qt's own texts, or nothing at all under the source language.
 */
#include "platform/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "platform/program_folder.h"

namespace orvane {
namespace {

bool IsCLocale(const QString& name) {
    // Matches an unset value, C, C with an encoding such as C.UTF-8, and POSIX.
    return name.isEmpty() || name == "C" || name.startsWith("C.") || name == "POSIX";
}

QString MessagesLocale() {
    // The first non-empty variable wins, in this order. When none is set the result is an empty
    // name, which counts as the C locale.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty()) return value;
    }
    return {};
}

// A translator owned by `app`, or none when `name` has no file for `locale`.
void Install(QCoreApplication& app, const QLocale& locale, const QString& name,
             const QString& folder) {
    auto* translator = new QTranslator(&app);
    // QTranslator tries file names built in folder from name, the underscore and the locale's UI
    // languages. When none loads, the translator is deleted rather than left owned by app.
    if (translator->load(locale, name, "_", folder)) {
        QCoreApplication::installTranslator(translator);
    } else {
        delete translator;
    }
}

}  // namespace

ProgramLanguage ChooseProgramLanguage(const QString& messagesLocale,
                                      const QStringList& uiLanguages) {
    if (IsCLocale(messagesLocale) || uiLanguages.isEmpty()) return ProgramLanguage::Source;
    // As gettext walks LANGUAGE: the first language the program speaks wins.
    for (const QString& name : uiLanguages) {
        if (IsCLocale(name)) return ProgramLanguage::Source;
        const QLocale::Language language = QLocale(name).language();
        if (language == QLocale::Japanese) return ProgramLanguage::Japanese;
        if (language == QLocale::English) return ProgramLanguage::English;
    }
    return ProgramLanguage::English;
}

ProgramLanguage DesktopProgramLanguage() {
    return ChooseProgramLanguage(MessagesLocale(), QLocale::system().uiLanguages());
}

QString TranslationsFolder() {
    return QString::fromStdString(ProgramFolder()) + "/translations";
}

ProgramLanguage InstallTranslators(QCoreApplication& app, const QString& folder) {
    const ProgramLanguage language = DesktopProgramLanguage();
    if (language == ProgramLanguage::Source) return language;
    const QLocale locale(language == ProgramLanguage::Japanese ? QLocale::Japanese
                                                               : QLocale::English);
    // Japanese is the source language: it needs only Qt's own texts.
    if (language == ProgramLanguage::English) Install(app, locale, "orvane", folder);
    Install(app, locale, "qtbase", QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    return language;
}

ProgramLanguage InstallTranslators(QCoreApplication& app) {
    return InstallTranslators(app, TranslationsFolder());
}

}  // namespace orvane
