#pragma once

#include <QColor>

// The colours of the Composer's pad, shared by every picture so that the
// artwork sits with what the program draws itself.
namespace artgen::palette {

inline const QColor kWhite(255, 255, 255);
inline const QColor kBlack(0, 0, 0);
inline const QColor kRing(200, 200, 200);        // the pad's grey rings
inline const QColor kSpokeLight(220, 220, 220);  // chord spokes
inline const QColor kSpokeDark(170, 170, 170);   // sector boundaries
inline const QColor kPitch(128, 128, 255);       // pitch ring and pointer line
inline const QColor kAccent(255, 0, 0);          // pitch ring centre, chord marker

inline const QColor kBluePale(236, 238, 255);
inline const QColor kBlueSoft(206, 210, 255);
inline const QColor kBlueMid(160, 164, 240);
inline const QColor kBlueDeep(62, 62, 156);
inline const QColor kBlueNight(18, 18, 44);

inline const QColor kGreyEdge(170, 172, 186);
inline const QColor kGreyFace(234, 236, 244);
inline const QColor kGreyDim(196, 198, 206);

inline const QColor kLampGreen(40, 190, 90);
inline const QColor kLampRed(235, 30, 30);
inline const QColor kLampBlue(80, 88, 240);

}  // namespace artgen::palette
