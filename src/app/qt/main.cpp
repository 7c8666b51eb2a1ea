// brimvale: removes mains hum from live sound, from one small window.

#include <QApplication>

#include "audio_path.h"
#include "brimvale_app.h"

int main(int argc, char** argv) {
    QApplication toolkit(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brimvale"));
    QApplication::setDesktopFileName(QStringLiteral("brimvale"));
    // The sound server natively when one answers, else PortAudio.
    brimvale::AudioPath path;
    brimvale::BrimvaleApp app(path.backend(), path.health());
    if (app.InitInstance()) return QApplication::exec();
    return 0;
}
