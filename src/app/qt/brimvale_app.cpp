#include "brimvale_app.h"

#include "audio_engine.h"
#include "brimvale_dlg.h"

namespace brimvale {

BrimvaleApp::BrimvaleApp(AudioBackend& backend) noexcept : backend_(backend) {}

BrimvaleApp::~BrimvaleApp() = default;

bool BrimvaleApp::InitInstance() {
    // Made once for the run, before the panel, and outliving it.
    engine_ = AudioEngine::create(backend_);
    {
        BrimvaleDlg panel(*engine_);
        // The panel initialises, shows itself and runs until one of its close
        // paths has stopped the streams; how it ended makes no difference.
        panel.exec();
    }
    return false;
}

}  // namespace brimvale
