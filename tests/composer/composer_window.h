#pragma once

#include <gtest/gtest.h>

#include <QPointer>

#include "composer/ui/frm_main.h"
#include "dialogs/app_services.h"
#include "platform/qt_event_pump.h"
#include "tests/support/capture_rig.h"
#include "tests/support/memory_settings.h"

namespace orvane::test {

// A shown Composer window that deletes itself when it is closed.
inline QPointer<frmMain> OpenComposerWindow(AppServices& app) {
    QPointer<frmMain> w = new frmMain(app);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    return w;
}

// A real Composer window on the offscreen platform, with the real clock and
// event pump and a capturing MIDI output.
class ComposerWindowTest : public testing::Test, public CaptureRig<SteadyClock> {
  protected:
    QPointer<frmMain> openWindow() { return OpenComposerWindow(app); }

    QtEventPump pump;
    AppServices app{settings, control, clock, pump};
};

}  // namespace orvane::test
