#include "composer/ui/frm_main.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "composer/screen/screen_input.h"
#include "dialogs/app_services.h"
#include "dialogs/frm_how_to.h"
#include "dialogs/frm_option.h"
#include "dialogs/song_export_progress.h"
#include "platform/maker.h"
#include "platform/number_text.h"
#include "platform/program_folder.h"
#include "platform/qt_window.h"
#include "platform/version.h"
#include "settings/settings_values.h"

namespace orvane {
namespace {

bool isComposerKeyCode(int code) {
    return (code >= kKeyLeft && code <= kKeyDown) || (code >= kKeyF1 && code <= kKeyF6);
}

// A take's export that shows a render's progress over `parent`.
SongExporter ExportWithProgress(const SettingsStore& settings, QWidget* parent) {
    const SynthSettings synth = ReadSynthSettings(settings);
    return [parent, sound = ExportSound{synth.soundFont, synth.volumeDb}](
               const EventTable& song, const std::string& path, std::string_view title) {
        return ExportSongWithProgress(song, path, title, sound, parent);
    };
}

}  // namespace

int ComposerKeyCode(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Left:
            return kKeyLeft;
        case Qt::Key_Up:
            return kKeyUp;
        case Qt::Key_Right:
            return kKeyRight;
        case Qt::Key_Down:
            return kKeyDown;
        case Qt::Key_F1:
            return kKeyF1;
        case Qt::Key_F2:
            return kKeyF2;
        case Qt::Key_F3:
            return kKeyF3;
        case Qt::Key_F4:
            return kKeyF4;
        case Qt::Key_F5:
            return kKeyF5;
        case Qt::Key_F6:
            return kKeyF6;
        default:
            // Some printable keys ('%', '&', ''', '(') share their number with a
            // Composer code; they must not act as one.
            return isComposerKeyCode(qtKey) ? 0 : qtKey;
    }
}

// Marks a handler that may run a performance loop or a modal window, and
// carries out a deletion that a close asked for meanwhile once the last such
// handler has ended.
class frmMain::HandlerScope {
  public:
    explicit HandlerScope(frmMain& window) : window_(window) { ++window_.runningHandlers_; }
    ~HandlerScope() {
        if (--window_.runningHandlers_ == 0 && window_.deleteWhenIdle_) window_.deleteLater();
    }
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;

  private:
    frmMain& window_;
};

void OfferUnsavedTakesAtStart(const SettingsStore& settings) {
    QtDialogs dialogs(nullptr);
    const SongExporter exportSong = ExportWithProgress(settings, nullptr);
    // A take not saved stays in its file, to be offered again.
    const std::string kept = Tr("Composer", kTakeKeptNote);
    OfferUnsavedTakes(TakeRecoveryFolder(), dialogs, [&](const Take& take) {
        return SaveTakeAs(take, dialogs, exportSong, kept) == SaveOutcome::Written;
    });
}

frmMain::frmMain(AppServices& app) : dialogs_(this), app_(app) {
    composer_ =
        std::make_unique<Composer>(ComposerServices{app.midi, app.settings, dialogs_, app.clock,
                                                    app.pump, ProgramFolder(), UserDecimalPoint()});
    composer_->stylesFolder = UserStylesFolder();
    composer_->recovery = &recovery_;
    composer_->onDraw = [this] { drawScreen(); };
    composer_->onShowHelp = [this] { showHelp(); };
    composer_->onShowOption = [this] { showOption(); };
    composer_->onExportSong = ExportWithProgress(app.settings, this);
    // The pointer picture's hot spot is the middle of its cross.
    setCursor(QCursor(QPixmap(":/orvane/composer/cursor.png"), 15, 15));
    setFixedSize(kWindowWidth, kWindowHeight);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    CentreOnScreen(*this);
}

frmMain::~frmMain() = default;

void frmMain::showEvent(QShowEvent*) {
    if (loaded_) return;
    loaded_ = true;
    setWindowTitle(QString::fromStdString(VersionLabel()));
    holdOwnPorts();
    composer_->Load();
    // Builds the cached layers now rather than in the first frames.
    screen_.Prepare(composer_->chordNames());
}

void frmMain::holdOwnPorts() {
    keyboard_ = std::make_unique<KeyboardInput>(*composer_, ReadKeyboardSplit(app_.settings));
    ownPorts_ = HoldOwnPorts(app_.midi.system(), [this](std::int32_t word) {
        HandlerScope scope(*this);
        keyboard_->Receive(word);
    });
    composer_->onRealtime = {[this](std::uint8_t status, double due) {
                                 if (ownPorts_) ownPorts_->sendRealtime(status, due);
                             },
                             [this](double origin, double period) {
                                 if (ownPorts_) ownPorts_->clockRun(origin, period);
                             }};
}

void frmMain::closeEvent(QCloseEvent* event) {
    composer_->CloseRequest();
    ownPorts_.reset();
    // Qt deletes a window marked so right after this returns; a handler of
    // this window still on the stack would then run on a destroyed object.
    if (runningHandlers_ > 0 && testAttribute(Qt::WA_DeleteOnClose)) {
        setAttribute(Qt::WA_DeleteOnClose, false);
        deleteWhenIdle_ = true;
    }
    event->accept();
}

void frmMain::keyPressEvent(QKeyEvent* e) {
    HandlerScope scope(*this);
    // Repeats of a held key are handled in full, like the first press.
    composer_->KeyDown(ComposerKeyCode(e->key()));
}

void frmMain::keyReleaseEvent(QKeyEvent* e) {
    // X11 sends a held key as release and press pairs: only the real release counts.
    if (e->isAutoRepeat()) return;
    HandlerScope scope(*this);
    composer_->KeyUp(ComposerKeyCode(e->key()));
}

void frmMain::mousePressEvent(QMouseEvent* e) {
    HandlerScope scope(*this);
    composer_->MouseDown(MouseButtonNumber(e->button()), static_cast<float>(e->position().x()),
                         static_cast<float>(e->position().y()));
}

void frmMain::mouseMoveEvent(QMouseEvent* e) {
    HandlerScope scope(*this);
    composer_->MouseMove(static_cast<float>(e->position().x()),
                         static_cast<float>(e->position().y()));
}

void frmMain::mouseReleaseEvent(QMouseEvent* e) {
    HandlerScope scope(*this);
    composer_->MouseUp(MouseButtonNumber(e->button()), static_cast<float>(e->position().x()),
                       static_cast<float>(e->position().y()));
}

void frmMain::drawScreen() {
    composeFrame();
    frameFresh_ = true;
    // Shown at once, as a whole: the loop does not come back to the event loop
    // before the next frame.
    repaint();
}

void frmMain::composeFrame() {
    screen_.DrawComposerScreen(ScreenInputOf(*composer_, app_.midi.MidiIsOpen()), window_);
    drawn_ = true;
}

void frmMain::showHelp() {
    ShowHowTo(QString::fromStdString(MakerHomePage()), drawn_ ? window_.image() : QImage(), this);
}

void frmMain::showOption() {
    const OptionServices services{dialogs_, shell_, ProgramFolder()};
    OptionChoice choice{composer_->voices.MelodyInst, composer_->pad.ScaleName, composer_->key()};
    ShowOptionDialog(choice, services, this);
    composer_->voices.MelodyInst = choice.MelodyInst;
    composer_->pad.ScaleName = choice.ScaleName;
    composer_->SetKey(choice.Key);
}

// A window shown or exposed shows the frame that the next pointer move would
// draw; a running performance draws its own frames, and a frame just drawn
// is shown as it is.
void frmMain::paintEvent(QPaintEvent*) {
    if (!drawn_ || (!frameFresh_ && !composer_->Playing)) composeFrame();
    frameFresh_ = false;
    QPainter painter(this);
    painter.drawImage(0, 0, window_.image());
}

bool frmMain::focusNextPrevChild(bool) {
    return false;
}

}  // namespace orvane
