#pragma once

#include <QCoreApplication>
#include <QString>
#include <string>

namespace orvane {

// Texts in the user's language. The source texts are the Japanese ones (or
// English where the windows always spoke English); constant tables mark theirs
// with QT_TRANSLATE_NOOP(context, text) and translate them where they are used.
// lupdate reads Tr and TrQ as it reads QCoreApplication::translate: the
// translations' update target and test pass it `-tr-function-alias`.

inline QString TrQ(const char* context, const char* source) {
    return QCoreApplication::translate(context, source);
}

inline std::string Tr(const char* context, const char* source) {
    return TrQ(context, source).toStdString();
}

}  // namespace orvane
