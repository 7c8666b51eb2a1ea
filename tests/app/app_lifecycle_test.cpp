// The whole application on the simulated sound card: start-up runs the panel
// modally, and once it has been closed the program has nothing left running.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "audio/simulated/simulated_device.h"
#include "brimvale_app.h"
#include "brimvale_dlg.h"
#include "panel_layout.h"

namespace brimvale {
namespace {

TEST(BrimvaleApp, RunsThePanelModallyUntilQuitThenEnds) {
    SimulatedDevice device;
    BrimvaleApp app(device);
    bool sawPanel = false;
    QString greeting;
    QTimer::singleShot(0, [&] {
        auto* panel = qobject_cast<BrimvaleDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(panel, nullptr);
        sawPanel = true;
        greeting = qobject_cast<QLineEdit*>(panel->control(kIdStatusLine))->text();
        EXPECT_TRUE(panel->isModal());
        EXPECT_TRUE(device.playbackOpen());
        device.advance(2);
        QTest::keyClick(panel, Qt::Key_Escape);
    });

    EXPECT_FALSE(app.InitInstance());

    EXPECT_TRUE(sawPanel);
    EXPECT_EQ(greeting, "Brimvale lives!");
    EXPECT_FALSE(device.playbackOpen());
    EXPECT_FALSE(device.captureOpen());
    EXPECT_EQ(QApplication::topLevelWidgets().count(), 0) << "the panel is destroyed";
}

}  // namespace
}  // namespace brimvale
