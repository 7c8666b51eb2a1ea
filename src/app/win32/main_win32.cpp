// brimvale.exe: the control panel on the system's waveform audio.

#include <windows.h>
// The headers below need windows.h first.
#include <commctrl.h>

#include "audio/winmm/winmm_backend.h"
#include "audio_engine.h"
#include "panel_dialog.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    // The sliders and spinners are common controls (version 6, by the manifest).
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&controls);

    brimvale::WinmmBackend backend;
    const auto engine = brimvale::AudioEngine::create(backend);
    brimvale::win32::PanelDialog panel(*engine);
    // Whether the window could be made or not, the program ends here; nothing
    // is saved between runs.
    panel.run(instance);
    return 0;
}
