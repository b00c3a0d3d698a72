#include "dialogs/soundfont_load.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <atomic>
#include <optional>
#include <thread>

#include "platform/translate.h"
#include "sound/soundfont_list.h"

namespace orvane {

Result<LoadedSoundFont> LoadSoundFontWithProgress(const std::string& path, QWidget* parent) {
    QProgressDialog dialog(TrQ("SoundFontLoad", "SoundFontを読み込んでいます: ") +
                               QString::fromStdString(SoundFontName(path)),
                           QString(), 0, 0, parent);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setMinimumDuration(kSoundFontProgressDelayMs);
    dialog.setValue(0);

    std::optional<Result<LoadedSoundFont>> result;
    std::atomic<bool> finished{false};
    QEventLoop loop;
    std::thread worker([&] {
        result.emplace(LoadedSoundFont::Load(path));
        finished = true;
        // Wakes the wait below.
        QMetaObject::invokeMethod(
            &loop, [] {}, Qt::QueuedConnection);
    });
    while (!finished) {
        // Until the dialog shows, input waits, so that nothing acts in the
        // middle of the load; the dialog then blocks it.
        const auto input =
            dialog.isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
        loop.processEvents(input | QEventLoop::WaitForMoreEvents);
    }
    worker.join();
    return std::move(*result);
}

}  // namespace orvane
