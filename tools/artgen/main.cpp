// Writes the program's artwork into a source tree:
//   artgen ROOT [--preview DIR]
// ROOT/assets/ gets centre.png, lamps.png, buttons.png, cursor.png, icon.png,
// icon32.png, menu_icons.png and howto.png; ROOT/data/ gets bg.bmp. With
// --preview, DIR gets the Composer screen and the menu put together from them,
// bg.bmp as a PNG and enlarged copies of the small pictures.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "artwork.h"

namespace {

// Writes PNG and reports a failure on stderr; callers collect the results instead of stopping at
// the first failure.
bool Save(const QImage& image, const QString& path) {
    if (image.save(path, "PNG")) return true;
    std::fprintf(stderr, "artgen: cannot write %s\n", qPrintable(path));
    return false;
}

// Little-endian bytes, lowest first: value 0x1234 over 2 bytes appends 0x34 then 0x12.
void PutLe(QByteArray& out, quint32 value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.append(char((value >> (8 * i)) & 0xff));
}

// A 24-bit bottom-up BMP with a 40-byte header, the form every reader takes.
bool SaveBmp24(const QImage& image, const QString& path) {
    // RGB32 gives every scanline 32-bit QRgb entries, which the loop below reads directly.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const int w = rgb.width(), h = rgb.height();
    // Each BMP row is padded to a multiple of 4 bytes: width 5 needs 15 bytes, stored as 16; width
    // 600 needs 1800, already aligned.
    const int stride = (w * 3 + 3) & ~3;
    QByteArray out;
    out.append("BM");
    // File size is the 54-byte header plus the pixel rows: 54 + 1800 x 400 = 720054 for the menu
    // background.
    PutLe(out, 54 + stride * h, 4);
    PutLe(out, 0, 4);
    // Pixels start after the 14-byte file header and the 40-byte info header.
    PutLe(out, 54, 4);
    PutLe(out, 40, 4);
    PutLe(out, w, 4);
    // A positive height marks the rows as stored bottom-up, which is why the loop starts at the
    // last row.
    PutLe(out, h, 4);
    PutLe(out, 1, 2);
    PutLe(out, 24, 2);
    // Compression 0 is uncompressed RGB; the colour-table counts below are zero because 24-bit
    // data has no palette.
    PutLe(out, 0, 4);
    PutLe(out, stride * h, 4);
    PutLe(out, 3780, 4);  // 96 pixels per inch
    PutLe(out, 3780, 4);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    for (int y = h - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            // BMP stores each pixel as blue, green, red.
            out.append(char(qBlue(line[x])));
            out.append(char(qGreen(line[x])));
            out.append(char(qRed(line[x])));
        }
        // Zero bytes make up the row to the padded stride.
        out.append(QByteArray(stride - w * 3, '\0'));
    }
    QFile file(path);
    // Succeeds only when the file opens and every byte is written.
    if (file.open(QIODevice::WriteOnly) && file.write(out) == out.size()) return true;
    std::fprintf(stderr, "artgen: cannot write %s\n", qPrintable(path));
    return false;
}

QImage HalfSize(const QImage& image) {
    // Used for the help picture: a 600 x 400 Composer screen becomes 300 x 200 with smooth
    // filtering.
    return image.scaled(image.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Enlarged without smoothing, on a chequered ground where the picture is transparent.
QImage Enlarged(const QImage& image, int factor) {
    QImage out(image.size() * factor, QImage::Format_RGB32);
    QPainter p(&out);
    // 8 x 8 squares alternate because ((x + y) / 8) % 2 flips with each step of 8 in x or y;
    // opaque pictures cover the whole pattern.
    for (int y = 0; y < out.height(); y += 8)
        for (int x = 0; x < out.width(); x += 8)
            p.fillRect(x, y, 8, 8,
                       ((x + y) / 8) % 2 ? QColor(220, 220, 220) : QColor(250, 250, 250));
    // Fast transformation repeats pixels without blending, so each source pixel becomes a sharp
    // factor x factor block.
    p.drawImage(out.rect(),
                image.scaled(out.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
    return out;
}

bool WritePreviews(const QString& dir) {
    QDir().mkpath(dir);
    // Results are combined with &= so every preview is still attempted after a failure, while the
    // final result reports it.
    bool ok = Save(artgen::ComposerScreen(), dir + "/composer.png");
    const QImage composer = artgen::ComposerScreen();
    // Crops 140 x 140 around the pad centre at (200, 200) and the 200 x 100 bottom-right corner of
    // the panel.
    ok &= Save(Enlarged(composer.copy(130, 130, 140, 140), 4), dir + "/composer_pad_x4.png");
    ok &= Save(Enlarged(composer.copy(400, 300, 200, 100), 4), dir + "/composer_panel_x4.png");
    ok &= Save(artgen::MenuScreen(60), dir + "/menu.png");
    ok &= Save(Enlarged(artgen::MenuScreen(60).copy(0, 0, 300, 120), 3), dir + "/menu_top_x3.png");
    ok &= Save(artgen::MenuBackground(), dir + "/bg.png");
    ok &= Save(Enlarged(artgen::CentrePicture(), 4), dir + "/centre_x4.png");
    ok &= Save(Enlarged(artgen::LampSheet(), 6), dir + "/lamps_x6.png");
    ok &= Save(Enlarged(artgen::ButtonSheet(), 6), dir + "/buttons_x6.png");
    ok &= Save(Enlarged(artgen::PointerPicture(), 12), dir + "/cursor_x12.png");
    ok &= Save(Enlarged(artgen::ProgramIcon(64), 6), dir + "/icon_x6.png");
    ok &= Save(Enlarged(artgen::ProgramIcon(32), 12), dir + "/icon32_x12.png");
    ok &= Save(Enlarged(artgen::MenuIcon(), 12), dir + "/menu_icon_x12.png");
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // Painting needs no screen; the offscreen platform keeps the tool usable anywhere.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // The first argument must be ROOT; a leading option or no arguments gives the usage text and
    // exit status 2.
    if (args.isEmpty() || args[0].startsWith("-")) {
        std::fprintf(stderr, "usage: artgen ROOT [--preview DIR]\n");
        return 2;
    }
    const QString root = args[0];
    QDir().mkpath(root + "/assets");
    QDir().mkpath(root + "/data");
    const QString assets = root + "/assets/";
    bool ok = Save(artgen::CentrePicture(), assets + "centre.png");
    ok &= Save(artgen::LampSheet(), assets + "lamps.png");
    ok &= Save(artgen::ButtonSheet(), assets + "buttons.png");
    ok &= Save(artgen::PointerPicture(), assets + "cursor.png");
    ok &= Save(artgen::ProgramIcon(64), assets + "icon.png");
    ok &= Save(artgen::ProgramIcon(32), assets + "icon32.png");
    ok &= Save(artgen::MenuIcon(), assets + "menu_icons.png");
    ok &= Save(HalfSize(artgen::ComposerScreen()), assets + "howto.png");
    ok &= SaveBmp24(artgen::MenuBackground(), root + "/data/bg.bmp");
    const int preview = args.indexOf("--preview");
    // Index 0 is ROOT, so only a later --preview counts, and only if a directory follows it;
    // otherwise previews are skipped.
    if (preview > 0 && preview + 1 < args.size()) ok &= WritePreviews(args[preview + 1]);
    const QPoint hot = artgen::PointerHotSpot();
    std::printf("artgen: pictures written under %s (pointer hot spot %d,%d)\n", qPrintable(root),
                hot.x(), hot.y());
    // Any failed write makes the whole run fail.
    return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
