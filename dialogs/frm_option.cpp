/*
 * Draws the option dialog and lets the user pick the melody instrument, the scale mode and the
 * key. The dialog's background is drawn onto an off-screen Surface and not onto the widget. The
 * constructor makes the combo boxes and buttons and then calls load(). load() draws the frame,
 * fills the instrument list while it advances a loading bar, draws the title over that bar,
 * selects the values handed in and reports any instrument-file problem. paintEvent copies the
 * surface to the window, and choice_ changes only in handBack, when OK is pressed.
 */
#include "dialogs/frm_option.h"

#include <QComboBox>
#include <QPainter>
#include <QPushButton>

#include "dialogs/instrument_names.h"
#include "dialogs/sound_settings.h"
#include "platform/qt_window.h"
#include "platform/translate.h"

namespace orvane {
namespace {

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kGrey{192, 192, 192};
constexpr Rgb kLegendBack{230, 255, 255};
constexpr Rgb kTitleBar{32, 160, 160};
constexpr const char* kFont = "MS UI Gothic";

// The keys by their tonics, from C up a semitone at a time: the list's index
// is the key.
constexpr const char* kKeyNames[] = {
    QT_TRANSLATE_NOOP("frmOption", "C"),  QT_TRANSLATE_NOOP("frmOption", "D♭"),
    QT_TRANSLATE_NOOP("frmOption", "D"),  QT_TRANSLATE_NOOP("frmOption", "E♭"),
    QT_TRANSLATE_NOOP("frmOption", "E"),  QT_TRANSLATE_NOOP("frmOption", "F"),
    QT_TRANSLATE_NOOP("frmOption", "F♯"), QT_TRANSLATE_NOOP("frmOption", "G"),
    QT_TRANSLATE_NOOP("frmOption", "A♭"), QT_TRANSLATE_NOOP("frmOption", "A"),
    QT_TRANSLATE_NOOP("frmOption", "B♭"), QT_TRANSLATE_NOOP("frmOption", "B"),
};

// Moves the surface's current position first, so each text starts at the given corner and not
// where the last print ended.
void printAt(Surface& s, double x, double y, const char* text) {
    s.setCurrent(x, y);
    s.print(text);
}

// A value that is no item of the list selects nothing; OK then keeps it.
void selectIfListed(QComboBox& list, int index) {
    // Example: a MelodyInst of 130 against 128 items becomes -1, so nothing is selected and
    // handBack keeps the 130.
    list.setCurrentIndex(index >= 0 && index < list.count() ? index : -1);
}

}  // namespace

// Clears the surface, then draws a black box over all 320 × 240 pixels and a grey one a pixel
// inside it, before the labels and legend.
void DrawOptionFrame(Surface& s) {
    s.clear();
    s.box(0, 0, 319, 239, kBlack);
    s.box(1, 1, 318, 238, kGrey);
    s.setForeColor(kBlack);
    printAt(s, 20, 40, Tr("frmOption", "主旋律の楽器").c_str());
    printAt(s, 20, 176, Tr("frmOption", "モード").c_str());
    printAt(s, 216, 176, Tr("frmOption", "キー").c_str());
    // The 98-pixel band from y 60 to 158 fits the seven legend lines below at 14 pixels each,
    // printed at y 60, 74, … 144.
    s.filledBox(108, 60, 300, 158, kLegendBack);
    // QT_TRANSLATE_NOOP only marks these lines for translation; they are translated by Tr as each
    // is printed.
    static const char* const legend[] = {
        QT_TRANSLATE_NOOP("frmOption", "1～ : 鍵盤楽器  9～ : 半音階打楽器"),
        QT_TRANSLATE_NOOP("frmOption", "16～ : オルガン  25～ : ギター/ベース"),
        QT_TRANSLATE_NOOP("frmOption", "41～ : ストリングス/オーケストラ"),
        QT_TRANSLATE_NOOP("frmOption", "49～ : アンサンブル 57～ : 金管楽器"),
        QT_TRANSLATE_NOOP("frmOption", "65～ : 木管楽器 81～ : シンセサウンド"),
        QT_TRANSLATE_NOOP("frmOption", "105～ : 民族楽器 113～ : 打楽器"),
        QT_TRANSLATE_NOOP("frmOption", "121～ : 効果音"),
    };
    int y = 60;
    for (const char* line : legend) {
        printAt(s, 108, y, Tr("frmOption", line).c_str());
        y += 14;
    }
}

void DrawLoadingBar(Surface& s, int n) {
    // The bar's right edge grows with n: n = 0 gives x 2, n = 63 about 158, and n = 127 gives 317,
    // the same edge as the full title bar.
    s.filledBox(2, 2, 2 + 315.0 * n / 127.0, 20, kTitleBar);
    s.setForeColor(kWhite);
    printAt(s, 6, 6, Tr("frmOption", "LOADING...").c_str());
}

void DrawOptionTitle(Surface& s) {
    // Filling the whole bar covers the loading bar and its "LOADING..." text.
    s.filledBox(2, 2, 317, 20, kTitleBar);
    s.setForeColor(kWhite);
    const std::string title = Tr("frmOption", "OPTION");
    printAt(s, 6, 6, title.c_str());
    printAt(s, 7, 6, title.c_str());  // printed twice, a pixel apart, to thicken it
}

frmOption::frmOption(OptionChoice current, OptionServices services, QWidget* parent)
    : QDialog(parent), services_(std::move(services)), choice_(current), surface_(320, 240) {
    // A dialog with a parent is transient for it, which keeps it off the task bar.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // The fixed size equals the surface's, so paintEvent's one image covers the whole window.
    setFixedSize(320, 240);
    setFont(WindowFont(kFont, 9));
    // The surface draws in the same font and size as the widgets, so drawn labels match the
    // controls.
    surface_.setFont(kFont, 9);

    cmbInst = new QComboBox(this);
    cmbInst->setObjectName("cmbInst");
    cmbInst->setGeometry(108, 36, 193, 20);
    cmbMode = new QComboBox(this);
    cmbMode->setObjectName("cmbMode");
    cmbMode->setGeometry(108, 176, 100, 20);
    cmbKey = new QComboBox(this);
    cmbKey->setObjectName("cmbKey");
    cmbKey->setGeometry(245, 176, 56, 20);
    cmdSetupSND = new QPushButton(TrQ("frmOption", "Soundのセットアップ"), this);
    cmdSetupSND->setObjectName("cmdSetupSND");
    cmdSetupSND->setGeometry(16, 208, 193, 25);
    // Enter must not start another program by surprise.
    cmdSetupSND->setAutoDefault(false);
    cmdOK = new QPushButton(TrQ("frmOption", "OK"), this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setGeometry(212, 208, 101, 25);
    // OK goes through handBack, so the selections are copied into choice_ before accept closes the
    // dialog.
    connect(cmdOK, &QPushButton::clicked, this, [this] { handBack(); });
    connect(cmdSetupSND, &QPushButton::clicked, this,
            [this] { StartSoundSettings(services_.shell, services_.dialogs); });

    // load needs the combo boxes made above, and centring comes after the size is fixed.
    load();
    CentreOnScreen(*this);
}

void frmOption::load() {
    DrawOptionFrame(surface_);
    const std::string path = services_.programFolder + "/" + kInstrumentNameFile;
    const InstrumentNames read = ReadInstrumentNames(path);
    for (int n = 0; n < kProgramCount; ++n) {
        // ReadInstrumentNames always fills kProgramCount names, using numbers for missing ones, so
        // this index stays in range.
        cmbInst->addItem(QString::fromStdString(read.names[static_cast<size_t>(n)]));
        DrawLoadingBar(surface_, n);
    }
    DrawOptionTitle(surface_);
    // Selecting only after a list is filled matters: on an empty list, selectIfListed would see a
    // count of 0 and select nothing.
    selectIfListed(*cmbInst, choice_.MelodyInst);
    cmbMode->addItems(
        {TrQ("frmOption", "スタンダード"), TrQ("frmOption", "ロック"), TrQ("frmOption", "ジャズ")});
    selectIfListed(*cmbMode, choice_.ScaleName);
    for (const char* name : kKeyNames) cmbKey->addItem(TrQ("frmOption", name));
    selectIfListed(*cmbKey, choice_.Key);

    // The message comes after the lists are full, so the dialog stays usable with numbered names
    // in place of missing ones.
    const std::string problem = InstrumentNamesProblem(read, path);
    if (!problem.empty()) {
        services_.dialogs.messageBox(problem, MessageButtons::Ok, MessageIcon::Critical, {});
    }
}

void frmOption::handBack() {
    // An index of -1 means nothing is selected; the value handed in is then kept.
    if (cmbInst->currentIndex() >= 0) choice_.MelodyInst = cmbInst->currentIndex();
    if (cmbMode->currentIndex() >= 0) choice_.ScaleName = cmbMode->currentIndex();
    if (cmbKey->currentIndex() >= 0) choice_.Key = cmbKey->currentIndex();
    accept();
}

void frmOption::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, surface_.image());
}

// When exec returns, the value the dialog holds is copied back into `choice`. If OK was never
// pressed, that is the value handed in.
void ShowOptionDialog(OptionChoice& choice, const OptionServices& services, QWidget* parent) {
    frmOption dialog(choice, services, parent);
    dialog.exec();
    choice = dialog.choice();
}

}  // namespace orvane
