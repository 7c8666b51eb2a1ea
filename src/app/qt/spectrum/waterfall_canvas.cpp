#include "waterfall_canvas.h"

#include <QPainter>

namespace brimvale {
namespace {

constexpr int kAxisWidth = 44;
constexpr int kLegendWidth = 56;
constexpr int kTitleHeight = 18;
constexpr int kTimeAxisHeight = 18;
constexpr int kPaneGap = 8;
constexpr double kTopHz = kSampleRate / 2.0;

QString channelTitle(SpectrumChannel channel) {
    return channel == SpectrumChannel::Output ? QObject::tr("Played (output)")
                                              : QObject::tr("Heard (input)");
}

}  // namespace

WaterfallCanvas::WaterfallCanvas(SpectrumAnalysis& analysis, QWidget* parent)
    : QWidget(parent), analysis_(analysis) {
    setMinimumSize(360, 220);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void WaterfallCanvas::setChannels(std::vector<SpectrumChannel> channels) {
    channels_ = std::move(channels);
    update();
}

void WaterfallCanvas::setSeconds(int seconds) {
    seconds_ = seconds;
    update();
}

void WaterfallCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const int panes = int(channels_.size());
    const int paneWidth = (width() - kLegendWidth - (panes - 1) * kPaneGap) / panes;
    for (int i = 0; i < panes; ++i) {
        const QRect area(i * (paneWidth + kPaneGap), 0, paneWidth, height());
        paintPane(painter, area, channels_[std::size_t(i)]);
    }
    paintLegend(painter, QRect(width() - kLegendWidth, 0, kLegendWidth, height()));
}

void WaterfallCanvas::paintPane(QPainter& painter, const QRect& area, SpectrumChannel channel) {
    const QRect pane(area.left() + kAxisWidth, area.top() + kTitleHeight, area.width() - kAxisWidth,
                     area.height() - kTitleHeight - kTimeAxisHeight);
    if (pane.width() <= 0 || pane.height() <= 0) return;
    painter.setPen(palette().windowText().color());
    painter.drawText(QRect(pane.left(), area.top(), pane.width(), kTitleHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, channelTitle(channel));
    if (image_.size() != pane.size()) image_ = QImage(pane.size(), QImage::Format_RGB32);
    analysis_.waterfall(channel).render(seconds_, pane.width(), pane.height(),
                                        reinterpret_cast<std::uint32_t*>(image_.bits()),
                                        int(image_.bytesPerLine() / 4));
    painter.drawImage(pane.topLeft(), image_);
    paintFrequencyAxis(painter, pane);

    // The time axis: seconds before now.
    painter.setPen(palette().windowText().color());
    const int step = seconds_ <= 20 ? 5 : 10;
    for (int s = 0; s <= seconds_; s += step) {
        const int x = pane.right() - int(double(s) / seconds_ * (pane.width() - 1));
        painter.drawLine(x, pane.bottom() + 1, x, pane.bottom() + 4);
        const QString label = s == 0 ? tr("now") : QStringLiteral("-%1 s").arg(s);
        painter.drawText(QRect(x - 30, pane.bottom() + 3, 60, kTimeAxisHeight - 3),
                         s == 0 ? Qt::AlignRight | Qt::AlignTop : Qt::AlignHCenter | Qt::AlignTop,
                         label);
    }
}

void WaterfallCanvas::paintFrequencyAxis(QPainter& painter, const QRect& pane) {
    const auto yOf = [&pane](double hz) {
        return pane.bottom() - int(hz / kTopHz * (pane.height() - 1));
    };
    painter.setPen(palette().windowText().color());
    for (int hz = 0; hz <= int(kTopHz); hz += 1000) {
        const int y = yOf(hz);
        painter.drawLine(pane.left() - 5, y, pane.left() - 1, y);
        if (hz % 2000 == 0) {
            painter.drawText(
                QRect(pane.left() - kAxisWidth, y - 7, kAxisWidth - 7, 14),
                Qt::AlignRight | Qt::AlignVCenter,
                hz == 0 ? QStringLiteral("0 Hz") : QStringLiteral("%1k").arg(hz / 1000));
        }
    }
    // The mains harmonics, as short marks in the axis and faint lines inside.
    painter.setPen(QPen(QColor(0, 220, 255), 1));
    for (const double hz : analysis_.readout().harmonicMarksHz) {
        if (hz > kTopHz) break;
        const int y = yOf(hz);
        painter.drawLine(pane.left() - 12, y, pane.left() - 6, y);
    }
}

void WaterfallCanvas::paintLegend(QPainter& painter, const QRect& area) {
    const QRect bar(area.left() + 6, area.top() + kTitleHeight, 14,
                    area.height() - kTitleHeight - kTimeAxisHeight);
    if (bar.height() <= 0) return;
    for (int y = 0; y < bar.height(); ++y) {
        const float db =
            kScaleTopDb - float(y) / float(bar.height() - 1) * (kScaleTopDb - kScaleBottomDb);
        painter.setPen(QColor::fromRgb(waterfallColour(db)));
        painter.drawLine(bar.left(), bar.top() + y, bar.right(), bar.top() + y);
    }
    painter.setPen(palette().windowText().color());
    painter.drawText(QRect(area.left(), area.top(), area.width(), kTitleHeight), Qt::AlignCenter,
                     tr("dBFS"));
    for (int db = int(kScaleTopDb); db >= int(kScaleBottomDb); db -= 20) {
        const int y = bar.top() + int((kScaleTopDb - float(db)) / (kScaleTopDb - kScaleBottomDb) *
                                      float(bar.height() - 1));
        painter.drawLine(bar.right() + 1, y, bar.right() + 4, y);
        painter.drawText(QRect(bar.right() + 6, y - 7, area.width() - 26, 14),
                         Qt::AlignLeft | Qt::AlignVCenter, QString::number(db));
    }
}

}  // namespace brimvale
