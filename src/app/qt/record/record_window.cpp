/*
 * Shows the record controller's state as widgets and passes the user's input back to it. The
 * constructor builds a box per choice and a caption and label per text, kept in vectors whose
 * indexes match the controller's lists. Handlers call the controller first; showState then copies
 * its answer into the widgets, so the widgets hold no state of their own that counts. The timer
 * does the same through refresh, and runs only while the window is shown.
 */
#include "record_window.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "record_layout.h"
#include "spectrum_layout.h"

namespace brimvale {
namespace {

QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString styleOf(TextTone tone) {
    // An empty style sheet also clears the colour left by an earlier warning or alarm, since
    // showState sets the style again on every pass.
    if (tone == TextTone::Plain) return {};
    const std::uint32_t colour = tone == TextTone::Alarm ? kAlarmTextColour : kWarningTextColour;
    return QStringLiteral("color: %1; font-weight: bold").arg(QColor::fromRgb(colour).name());
}

}  // namespace

// Qt::Window makes this a separate top-level window even though it has a parent, which still owns
// and deletes it.
RecordWindow::RecordWindow(ProgramRecorder& recorder, QWidget* parent)
    : QWidget(parent, Qt::Window), controller_(recorder, defaultRecordingFolder()) {
    setWindowTitle(toQString(kRecordTitle));
    setObjectName(QStringLiteral("recordWindow"));

    auto* form = new QGridLayout;
    form->setColumnStretch(1, 1);
    int row = 0;
    folder_ = new QLineEdit(toQString(controller_.folder()), this);
    folder_->setObjectName(QStringLiteral("folderField"));
    // textEdited reports typing only, not setText, so the texts written by browse and showState do
    // not come back through here.
    connect(folder_, &QLineEdit::textEdited, this,
            [this](const QString& text) { controller_.OnFolder(text.toStdString()); });
    browse_ = new QPushButton(toQString(kBrowseText), this);
    browse_->setObjectName(QStringLiteral("browseButton"));
    connect(browse_, &QPushButton::clicked, this, &RecordWindow::browse);
    form->addWidget(new QLabel(toQString(kFolderCaption), this), row, 0);
    form->addWidget(folder_, row, 1);
    form->addWidget(browse_, row++, 2);

    for (std::size_t i = 0; i < controller_.choices().size(); ++i) {
        const RecordChoice& choice = controller_.choices()[i];
        auto* box = new QComboBox(this);
        box->setObjectName(toQString(choice.name));
        for (const std::string& item : choice.items) box->addItem(toQString(item));
        // Set before the signal is connected, so filling the box does not reach the controller as
        // a choice made by the user.
        box->setCurrentIndex(choice.chosen);
        connect(box, &QComboBox::currentIndexChanged, this,
                [this, i](int item) { controller_.OnChoice(i, item); });
        choiceBoxes_.push_back(box);
        form->addWidget(new QLabel(toQString(choice.label), this), row, 0);
        form->addWidget(box, row++, 1, 1, 2, Qt::AlignLeft);
    }

    // The boxes one width, the widest's, so that they line up.
    int boxWidth = 0;
    for (QComboBox* box : choiceBoxes_) boxWidth = std::max(boxWidth, box->sizeHint().width());
    for (QComboBox* box : choiceBoxes_) box->setMinimumWidth(boxWidth);

    start_ = new QPushButton(toQString(kStartText), this);
    start_->setObjectName(QStringLiteral("startButton"));
    stop_ = new QPushButton(toQString(kStopText), this);
    stop_->setObjectName(QStringLiteral("stopButton"));
    // The state is shown at once, so the buttons and texts follow the click without waiting for
    // the next tick. Stop does the same.
    connect(start_, &QPushButton::clicked, this, [this] {
        controller_.OnStart();
        showState();
    });
    connect(stop_, &QPushButton::clicked, this, [this] {
        controller_.OnStop();
        showState();
    });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(start_);
    buttons->addWidget(stop_);
    buttons->addStretch();
    form->addLayout(buttons, row++, 1, 1, 2);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    form->addWidget(line, row++, 0, 1, 3);

    for (const RecordText& text : controller_.texts()) {
        auto* label = new QLabel(this);
        label->setObjectName(toQString(text.name));
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto* caption = new QLabel(toQString(text.caption), this);
        caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // A text without a caption takes the full width. Its caption label is still made and
        // stored, though not laid out, so that captions_ and texts_ keep the same indexes;
        // showState keeps it hidden while the caption is empty.
        if (text.caption.empty()) {
            form->addWidget(label, row++, 0, 1, 3);
        } else {
            form->addWidget(caption, row, 0, Qt::AlignTop);
            form->addWidget(label, row++, 1, 1, 2);
        }
        captions_.push_back(caption);
        texts_.push_back(label);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch();
    setMinimumWidth(520);

    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &RecordWindow::refresh);
    // Comes last because showState uses the buttons, the labels and the installed layout.
    showState();
}

void RecordWindow::browse() {
    const QString chosen =
        QFileDialog::getExistingDirectory(this, toQString(kFolderCaption), folder_->text());
    // The dialog returns an empty string when cancelled, and the folder then stays as it was.
    if (chosen.isEmpty()) return;
    folder_->setText(chosen);
    // setText does not raise textEdited, so the controller has to be told directly.
    controller_.OnFolder(chosen.toStdString());
}

void RecordWindow::showEvent(QShowEvent* event) {
    // The timer was stopped while the window was hidden, so the state is read now; otherwise the
    // old one would stand until the first tick.
    refresh();
    timer_->start(kRefreshMs);
    QWidget::showEvent(event);
}

void RecordWindow::hideEvent(QHideEvent* event) {
    timer_->stop();
    QWidget::hideEvent(event);
}

void RecordWindow::refresh() {
    controller_.OnRefreshTimer();
    showState();
}

void RecordWindow::showState() {
    const bool change = controller_.canChange();
    folder_->setEnabled(change);
    browse_->setEnabled(change);
    for (std::size_t i = 0; i < choiceBoxes_.size(); ++i) {
        choiceBoxes_[i]->setEnabled(change);
        // Setting a different index raises currentIndexChanged and so calls OnChoice with the
        // value the controller already holds. The comparison keeps that from happening on every
        // tick.
        if (choiceBoxes_[i]->currentIndex() != controller_.choices()[i].chosen) {
            choiceBoxes_[i]->setCurrentIndex(controller_.choices()[i].chosen);
        }
    }
    // Written only when different, because setText moves the cursor to the end and would disturb
    // someone typing in the field.
    if (folder_->text().toStdString() != controller_.folder()) {
        folder_->setText(toQString(controller_.folder()));
    }
    start_->setEnabled(controller_.canStart());
    stop_->setEnabled(controller_.canStop());
    const std::vector<RecordText>& texts = controller_.texts();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        texts_[i]->setText(toQString(texts[i].text));
        texts_[i]->setStyleSheet(styleOf(texts[i].tone));
        // A label with no text is hidden together with its caption, so its row takes no space
        // until there is something to say.
        const bool shown = !texts[i].text.empty();
        texts_[i]->setVisible(shown);
        captions_[i]->setVisible(shown && !texts[i].caption.empty());
    }
    // The window grows as a message appears, so that none is cut off.
    layout()->activate();
    // Wrapped labels make the height depend on the width, so it is asked for at the present width.
    // The layout was activated first so that the labels just shown or hidden count.
    const int needed = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width())
                                                     : sizeHint().height();
    // Only ever grows: a need of 300 at height 260 resizes to 300, while a later need of 260
    // leaves the window at 300, as it does a height the user chose.
    if (needed > height()) resize(width(), needed);
}

}  // namespace brimvale
