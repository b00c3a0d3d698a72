#include "dialogs/song_export_progress.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <atomic>
#include <thread>

namespace orvane {
namespace {

constexpr int kSteps = 1000;
constexpr int kPollMs = 50;

// The render yields the cores to the live synthesizer's audio thread.
void lowerThisThreadsPriority() {
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
}

struct RenderState {
    std::atomic<std::int64_t> done{0};
    std::atomic<std::int64_t> total{0};
    std::atomic<bool> cancelled{false};
    std::atomic<bool> finished{false};
};

// Holds off closing the window while the export runs on its stack: before
// the progress dialog shows, nothing else would.
class CloseHold final : public QObject {
  public:
    explicit CloseHold(QWidget* parent) {
        if (parent) parent->window()->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Close) return false;
        event->ignore();
        return true;
    }
};

void showProgress(QProgressDialog& dialog, const RenderState& state) {
    const std::int64_t total = state.total;
    if (total > 0) dialog.setValue(static_cast<int>(state.done * kSteps / total));
}

}  // namespace

ExportResult ExportSongWithProgress(const EventTable& events, const std::string& path,
                                    std::string_view title, const ExportSound& sound,
                                    QWidget* parent) {
    if (SongFormatOf(path) != SongFormat::Wav) return ExportSong(events, path, title, sound);

    QProgressDialog dialog(
        QCoreApplication::translate("SongExport", "WAVファイルに書き出しています…"),
        QCoreApplication::translate("SongExport", "キャンセル"), 0, kSteps, parent);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setMinimumDuration(kRenderProgressDelayMs);
    dialog.setAutoReset(false);
    dialog.setAutoClose(false);
    dialog.setValue(0);

    const CloseHold hold(parent);
    RenderState state;
    QObject::connect(&dialog, &QProgressDialog::canceled, [&state] { state.cancelled = true; });
    ExportResult result;
    std::thread worker([&] {
        lowerThisThreadsPriority();
        result = ExportWav(events, path, sound, [&state](std::int64_t done, std::int64_t total) {
            state.done = done;
            state.total = total;
            return !state.cancelled;
        });
        state.finished = true;
    });

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Its Cancel button, Escape and its close button all end here.
        if (dialog.wasCanceled()) state.cancelled = true;
        showProgress(dialog, state);
    });
    poll.start(kPollMs);
    QEventLoop loop;
    while (!state.finished) {
        // Until the dialog shows, input waits, so that nothing in the window
        // acts in the middle of the export; the dialog then blocks it.
        const auto input =
            dialog.isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
        loop.processEvents(input | QEventLoop::WaitForMoreEvents);
    }
    worker.join();
    return result;
}

}  // namespace orvane
