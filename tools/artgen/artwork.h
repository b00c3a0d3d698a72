#pragma once

#include <QImage>
#include <QPoint>

// Each function paints one picture from scratch; the same build always paints
// the same pixels (no randomness, no fonts).
namespace artgen {

// 100 x 100, shown in the middle of the pad.
QImage CentrePicture();
// 64 x 96: MIDI, REC and PLAY lamps in rows, on in the left column, off in the right.
QImage LampSheet();
// 88 x 64: the button background, plain above and highlighted below.
QImage ButtonSheet();
// 32 x 32 with transparency: the Composer's pointer.
QImage PointerPicture();
// The point of PointerPicture that is the pointer's hot spot.
QPoint PointerHotSpot();
// The program icon at 64 or 32 pixels square.
QImage ProgramIcon(int size);
// 32 x 32: the main menu's item icon, one picture for every item.
QImage MenuIcon();
// 600 x 400: the main menu's background.
QImage MenuBackground();

// Previews: the screens that show these pictures, put together as the program
// puts them together, for judging the artwork in place.
QImage ComposerScreen();
QImage MenuScreen(int frame);

}  // namespace artgen
