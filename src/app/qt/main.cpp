// brimvale: removes mains hum from live sound, from one small window.

#include <QApplication>

#include "audio/portaudio/portaudio_backend.h"
#include "brimvale_app.h"

int main(int argc, char** argv) {
    QApplication toolkit(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brimvale"));
    QApplication::setDesktopFileName(QStringLiteral("brimvale"));
    brimvale::PortAudioBackend backend;
    brimvale::BrimvaleApp app(backend);
    if (app.InitInstance()) return QApplication::exec();
    return 0;
}
