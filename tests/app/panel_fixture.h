#pragma once
// The real control panel on the simulated sound card.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "audio/simulated/simulated_device.h"
#include "audio_engine.h"
#include "brimvale_dlg.h"
#include "panel_layout.h"
#include "up_down_control.h"

namespace brimvale {

class PanelFixture : public ::testing::Test {
protected:
    void TearDown() override {
        panel.reset();
        engine.reset();
    }

    // Constructs the panel and shows it, which runs its initialisation.
    void openPanel() {
        panel = std::make_unique<BrimvaleDlg>(*engine);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    }

    template <typename Control>
    Control* control(int id) const {
        auto* found = qobject_cast<Control*>(panel->control(id));
        EXPECT_NE(found, nullptr) << "no control " << id;
        return found;
    }

    QCheckBox* box(int id) const { return control<QCheckBox>(id); }
    QString text(int id) const { return control<QLineEdit>(id)->text(); }

    // A user's click on a check box, on its tick mark.
    static void clickBox(QCheckBox* box) {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    }

    // Shown boxes are clicked as the user would; the hidden ones cannot be, so
    // their click is raised directly.
    void clickModeBox(int id) const {
        QCheckBox* target = box(id);
        if (target->isVisible()) {
            clickBox(target);
        } else {
            target->click();
        }
    }

    SimulatedDevice device;
    std::unique_ptr<AudioEngine> engine = AudioEngine::create(device);
    std::unique_ptr<BrimvaleDlg> panel;
};

}  // namespace brimvale
