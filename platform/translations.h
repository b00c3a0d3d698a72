#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;

namespace orvane {

// The program's texts are written in Japanese, which is also what the C and
// POSIX locales show; every other language gets the English translation.
enum class ProgramLanguage { Source, Japanese, English };

// The language for a desktop whose messages locale (LC_ALL, else LC_MESSAGES,
// else LANG) is `messagesLocale` and whose preferred languages, as Qt reads
// them (LANGUAGE first), are `uiLanguages`: the first of them that the
// program speaks, English when it speaks none. Under C or POSIX the C
// library ignores LANGUAGE, and so does the program.
ProgramLanguage ChooseProgramLanguage(const QString& messagesLocale,
                                      const QStringList& uiLanguages);

// The language the environment asks for.
ProgramLanguage DesktopProgramLanguage();

// The folder of the compiled translations: `translations/` in the program folder.
QString TranslationsFolder();

// Installs the program's translation from `folder` and Qt's own for the chosen
// language, owned by `app`. Returns the language chosen.
ProgramLanguage InstallTranslators(QCoreApplication& app, const QString& folder);
ProgramLanguage InstallTranslators(QCoreApplication& app);

}  // namespace orvane
