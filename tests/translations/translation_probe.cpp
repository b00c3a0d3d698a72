// Installs the translators as the program does and prints, one a line, the
// language chosen, a text of the program and one of Qt's own.
//   translation_probe TRANSLATIONS_FOLDER
#include <QCoreApplication>
#include <cstdio>

#include "composer/take_saving.h"
#include "platform/translations.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const char* names[] = {"source", "japanese", "english"};
    const auto language = orvane::InstallTranslators(app, argc > 1 ? argv[1] : "");
    std::printf("%s\n%s\n%s\n", names[static_cast<int>(language)],
                orvane::Tr("Composer", orvane::kSaveTitle).c_str(),
                qPrintable(QCoreApplication::translate("QPlatformTheme", "&Yes")));
    return 0;
}
