// brimvale: removes mains hum from live sound, from one small window.

#include <QApplication>

#include "audio/audio_path.h"
#include "brimvale_app.h"

int main(int argc, char** argv) {
    QApplication toolkit(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brimvale"));
    QApplication::setDesktopFileName(QStringLiteral("brimvale"));
    // The sound server natively when one answers, else PortAudio.
    brimvale::AudioPath path;
    brimvale::BrimvaleApp app(path.backend());
    // The panel's modal run is the program's whole life: no event loop follows.
    app.InitInstance();
    return 0;
}
