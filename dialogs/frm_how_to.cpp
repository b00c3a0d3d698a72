/*
 * Builds the modal operating-instructions dialog around one fixed-size page image that the
 * constructor paints once: the gradient background first, then the Composer picture over it, then
 * the frame and pointer lines over the picture. Labels from a table and a read-only home-page
 * field are then laid on top as child widgets. paintEvent only copies the finished page to the
 * window. HowToGradientPixel gives each background pixel's colour. ShowHowTo builds a new dialog
 * for each call and runs it modally.
 */
#include "dialogs/frm_how_to.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "platform/qt_window.h"
#include "platform/translate.h"
#include "platform/version.h"

namespace orvane {
namespace {

constexpr const char* kFont = "MS UI Gothic";
const QColor kTeal(0, 128, 128);
const QColor kRed(255, 0, 0);
// The top rows, which HowToGradientPixel paints as the header band behind the title.
constexpr int kHeaderRows = 32;
// The gradient's width: a little wider than the page, so the right edge
// stops just short of white.
constexpr float kGradientWidth = 530;

// Halves go to the even neighbour.
int roundEven(double v) {
    // std::nearbyint rounds under the current rounding mode; halves go to even only while that
    // mode is the default round-to-nearest.
    return static_cast<int>(std::nearbyint(v));
}

// A label's look picks its font and colour in styleLabel. In addLabels, Plain also picks
// WrappedLabel, and FitsText resizes the label to its text.
enum class Look { Plain, Title, TealHeading, RedHeading, FitsText };

struct LabelSpec {
    const char* name;
    Look look;
    const char* text;
    int x, y, w, h;
};

// lblinfo's text is set at load.
constexpr LabelSpec kLabels[] = {
    {"Label1", Look::Title, QT_TRANSLATE_NOOP("frmHowTo", "操作方法"), 4, 4, 221, 29},
    {"Label2", Look::RedHeading, QT_TRANSLATE_NOOP("frmHowTo", "作業スペース"), 24, 248, 133, 17},
    {"Label3", Look::Plain,
     QT_TRANSLATE_NOOP(
         "frmHowTo",
         "主旋律及び伴奏を操作します。中心からの距離で音程が変化します。"
         "また、中心からの角度によって伴奏のコードが変化します。"
         "マウスの左ボタンを押している間は主旋律が演奏され、話すと演奏はストップします。"
         "青い枠が表示されているコードはコード進行上推奨されるコードです。"),
     16, 268, 285, 61},
    {"Label4", Look::TealHeading, QT_TRANSLATE_NOOP("frmHowTo", "コード"), 336, 36, 133, 17},
    {"Label5", Look::FitsText, QT_TRANSLATE_NOOP("frmHowTo", "現在の伴奏のコードが表示されます。"),
     340, 52, 175, 12},
    {"Label6", Look::TealHeading, QT_TRANSLATE_NOOP("frmHowTo", "テンポ"), 336, 72, 133, 17},
    {"Label7", Look::Plain,
     QT_TRANSLATE_NOOP(
         "frmHowTo", "現在の伴奏のテンポが表示されます。キーボードの↑キー、↓キーで調整できます。"),
     340, 88, 177, 37},
    {"Label12", Look::TealHeading, QT_TRANSLATE_NOOP("frmHowTo", "伴奏パターン"), 336, 128, 133,
     17},
    {"Label10", Look::Plain,
     QT_TRANSLATE_NOOP(
         "frmHowTo",
         "現在の伴奏のパターンが表示されます。キーボードの←キー、→キーで変更できます。"),
     340, 144, 169, 41},
    {"Label13", Look::TealHeading, QT_TRANSLATE_NOOP("frmHowTo", "カウンター"), 336, 188, 133, 17},
    {"Label14", Look::Plain, QT_TRANSLATE_NOOP("frmHowTo", "演奏開始からの時間が表示されます。"),
     340, 204, 169, 25},
    {"Label8", Look::TealHeading, QT_TRANSLATE_NOOP("frmHowTo", "演奏開始・演奏終了"), 336, 232,
     133, 17},
    {"Label9", Look::Plain,
     QT_TRANSLATE_NOOP("frmHowTo", "演奏・録音を開始・終了するためのボタンです。"), 340, 248, 165,
     29},
    {"Label16", Look::TealHeading, QT_TRANSLATE_NOOP("frmHowTo", "OPTION"), 336, 280, 133, 17},
    {"Label15", Look::Plain, QT_TRANSLATE_NOOP("frmHowTo", "主旋律の楽器を変更できます。"), 340,
     296, 165, 13},
    {"Label17", Look::Plain, QT_TRANSLATE_NOOP("frmHowTo", "キーボードによるショートカット"), 8,
     344, 321, 13},
    {"Label18", Look::Plain,
     QT_TRANSLATE_NOOP("frmHowTo",
                       "[F1]...FREE MODEの開始 [F2]...RECORD開始 [F3]...FREE MODE/RECORDの終了"),
     12, 364, 493, 13},
    {"Label19", Look::Plain,
     QT_TRANSLATE_NOOP("frmHowTo",
                       "[F4]...フィルイン [F5]...エンディング [F6]...イントロの予約・解除"),
     12, 376, 493, 12},
    {"lblinfo", Look::Plain, "", 8, 392, 305, 17},
    {"Label11", Look::Plain, QT_TRANSLATE_NOOP("frmHowTo", "For More Information"), 8, 408, 305,
     17},
};

struct LineSpec {
    int x1, y1, x2, y2;
    QColor color;
    int width;
};

// The pointers from the headings to the pictured screen, and the separators.
const LineSpec kLines[] = {
    {8, 260, 20, 224, kRed, 3},        // Line1
    {8, 260, 32, 260, kRed, 1},        // Line3
    {260, 52, 336, 48, kTeal, 3},      // Line2
    {284, 76, 336, 84, kTeal, 3},      // Line4
    {304, 104, 336, 140, kTeal, 3},    // Line7
    {288, 116, 336, 200, kTeal, 3},    // Line8
    {300, 156, 336, 244, kTeal, 3},    // Line5
    {300, 216, 336, 288, kTeal, 3},    // Line9
    {0, 336, 528, 336, Qt::black, 1},  // Line10
    {0, 388, 528, 388, Qt::black, 1},  // Line6
};

// A label that wraps its text with its lines 12 pixels apart: the layout's
// label heights are made for that pitch, and the font's own line height would
// push the last line of the longer texts out of their labels.
class WrappedLabel final : public QLabel {
  public:
    using QLabel::QLabel;

  protected:
    void paintEvent(QPaintEvent*) override {
        constexpr int kLinePitch = 12;
        QTextLayout layout(text(), font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        // createLine returns an invalid line once all the text is laid out, which ends the loop.
        for (int n = 0;; ++n) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(width());
            line.setPosition(QPointF(0, n * kLinePitch));
        }
        layout.endLayout();
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        layout.draw(&painter, QPointF(0, 0));
    }
};

void styleLabel(QLabel& label, Look look) {
    // Title gets 18 points and a true third argument; every other look gets 9 points and false.
    QFont font = WindowFont(kFont, look == Look::Title ? 18 : 9, look == Look::Title);
    QColor color = Qt::black;
    if (look == Look::Title) color = Qt::white;
    if (look == Look::TealHeading) color = kTeal;
    if (look == Look::RedHeading) color = kRed;
    font.setUnderline(look == Look::TealHeading || look == Look::RedHeading);
    label.setFont(font);
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, color);
    label.setPalette(palette);
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

}  // namespace

// With t = i / 530, header rows blend red and green from 3j at the left towards 255. For example,
// j = 10 and i = 0 give (30, 30, 255). Below the header, s runs from 128 down the page and is
// capped at 255. r blends s towards 255 across the page, and g is computed from r. At j =
// pageHeight / 2, s is 192. With i = 265, t is 0.5, so r = 223.5, which rounds to 224, and g =
// 239.5, which rounds to 240.
Rgb HowToGradientPixel(int i, int j, int pageHeight) {
    const float t = static_cast<float>(i) / kGradientWidth;
    if (j < kHeaderRows) {
        const int v = roundEven(3.0f * static_cast<float>(j) * (1.0f - t) + 255.0f * t);
        return {v, v, 255};
    }
    const int s = std::min(roundEven(static_cast<double>(j) / pageHeight * 128.0 + 128.0), 255);
    const int r = roundEven(static_cast<float>(s) * (1.0f - t) + 255.0f * t);
    const int g = roundEven(static_cast<float>(r) * t + 255.0f * (1.0f - t));
    return {r, g, 255};
}

frmHowTo::frmHowTo(const QString& homePage, const QImage& composerFrame, QWidget* parent)
    : QDialog(parent), page_(kWidth, kHeight, QImage::Format_RGB32) {
    // A dialog with a parent is transient for it, which keeps it off the task bar.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(TrQ("frmHowTo", "操作方法"));
    setFixedSize(kWidth, kHeight);
    setFont(WindowFont(kFont, 9));

    // Each step paints over the previous one, so this order decides what shows on top.
    paintGradient();
    paintPicture(composerFrame);
    paintMarks();
    addLabels(homePage);
    CentreOnScreen(*this);
}

void frmHowTo::paintGradient() {
    for (int j = 0; j < kHeight; ++j) {
        // Format_RGB32 holds one 32-bit QRgb per pixel, so a scan line can be written as a QRgb
        // array.
        auto* row = reinterpret_cast<QRgb*>(page_.scanLine(j));
        for (int i = 0; i < kWidth; ++i) {
            const Rgb c = HowToGradientPixel(i, j, kHeight);
            row[i] = qRgb(c.r, c.g, c.b);
        }
    }
}

void frmHowTo::paintPicture(const QImage& composerFrame) {
    // With no frame given, the bundled picture is used; a given frame is stretched to exactly 300
    // × 200, whatever its aspect ratio.
    const QImage picture =
        composerFrame.isNull()
            ? QImage(":/orvane/howto/howto.png")
            : composerFrame.scaled(300, 200, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter p(&page_);
    // White goes underneath, so a picture that draws nothing, or has transparent parts, leaves
    // white.
    p.fillRect(4, 40, 300, 200, Qt::white);
    p.drawImage(QRect(4, 40, 300, 200), picture);
}

void frmHowTo::paintMarks() {
    QPainter p(&page_);
    // Without antialiasing, the 1-pixel lines and the nested rectangles land on whole pixels.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    // Shape1, the picture's frame: 301 × 201 pixels from (4, 40).
    p.setPen(QPen(Qt::black, 0));
    p.drawRect(QRect(4, 40, 300, 200));
    // Shape2 marks the pad: a 3-pixel border inside 169 × 169 pixels from (20, 56).
    p.setPen(QPen(kRed, 0));
    // Three rectangles, each one pixel further in and two pixels smaller, make the border three
    // pixels thick.
    for (int k = 0; k < 3; ++k) p.drawRect(QRect(20 + k, 56 + k, 168 - 2 * k, 168 - 2 * k));
    for (const LineSpec& l : kLines) {
        // A width of 1 becomes the cosmetic 0 pen, the same as the frames; thicker pointers get
        // round ends.
        p.setPen(QPen(l.color, l.width == 1 ? 0 : l.width, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(l.x1, l.y1, l.x2, l.y2);
    }
}

void frmHowTo::addLabels(const QString& homePage) {
    for (const LabelSpec& spec : kLabels) {
        // Each table text is translated here; lblinfo's empty text is replaced below.
        const QString text = TrQ("frmHowTo", spec.text);
        QLabel* label =
            spec.look == Look::Plain ? new WrappedLabel(text, this) : new QLabel(text, this);
        label->setObjectName(spec.name);
        styleLabel(*label, spec.look);
        label->setGeometry(spec.x, spec.y, spec.w, spec.h);
        // adjustSize replaces the table's width and height with the text's own size.
        if (spec.look == Look::FitsText) label->adjustSize();
    }
    // This depends on kLabels holding a label named "lblinfo"; without it, findChild returns null.
    findChild<QLabel*>("lblinfo")->setText(QString::fromStdString(VersionLabel()));

    // Read-only, so the address can be selected and copied but not edited.
    auto* text1 = new QLineEdit(homePage, this);
    text1->setObjectName("Text1");
    text1->setReadOnly(true);
    text1->setGeometry(12, 424, 505, 18);
}

// The labels and Text1 are child widgets, so they are drawn over this image.
void frmHowTo::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, page_);
}

// The dialog lives on the stack: exec returns when the window closes, and the dialog is destroyed
// on return.
void ShowHowTo(const QString& homePage, const QImage& composerFrame, QWidget* parent) {
    frmHowTo window(homePage, composerFrame, parent);
    window.exec();
}

}  // namespace orvane
