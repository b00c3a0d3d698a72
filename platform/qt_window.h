#pragma once

#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/surface.h"

namespace orvane {

// The font of a window's controls, by the name its layout asks for. Points
// count at 96 pixels per inch, as the layouts' pixel sizes assume.
inline QFont WindowFont(const std::string& name, double points, bool italic = false) {
    QFont font(MapFontFamily(name));
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(points * 96.0 / 72.0))));
    font.setItalic(italic);
    return font;
}

// The number of a mouse button as the windows' handlers take it: 1 left,
// 2 right, 4 middle, 0 any other.
inline int MouseButtonNumber(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton:
            return 1;
        case Qt::RightButton:
            return 2;
        case Qt::MiddleButton:
            return 4;
        default:
            return 0;
    }
}

// Without a window manager a window opens at (0, 0), so windows that are to
// be centred place themselves.
inline void CentreOnScreen(QWidget& window) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (screen) window.move(screen->availableGeometry().center() - window.rect().center());
}

}  // namespace orvane
