#include "record_menu.h"

#include <memory>

#include "program_recorder.h"
#include "record_window.h"
#include "window_offer.h"

namespace brimvale {

QKeySequence recordShortcut() { return windowShortcut(kRecordWindowCommand); }

void offerRecordWindow(QWidget& panel, AudioEngine& engine) {
    // Made now, on the engine before its streams start, and kept by the
    // opener, which the panel destroys after its own parts, when its streams
    // have stopped: the last file holds every block played.
    auto recorder = std::make_shared<ProgramRecorder>(engine);
    offerWindow(panel, kRecordWindowCommand, QStringLiteral("recordAction"),
                [recorder](QWidget& owner) { return new RecordWindow(*recorder, &owner); });
}

}  // namespace brimvale
