/*
 * Draws the waterfalls from the controller's state on each paint event. The width left of the
 * legend is split into panes, and each pane draws its title, its image, the frequency ticks, the
 * harmonic marks and the time ticks, in that order. The layout functions return ticks and marks as
 * offsets, which are turned into widget coordinates here. A single image buffer serves every pane,
 * so a pane has to be rendered and drawn before the next one begins.
 */
#include "waterfall_canvas.h"

#include <QPainter>

#include "spectrum_controller.h"
#include "spectrum_layout.h"

namespace brimvale {
namespace {

// A string_view need not end in a null character, so its length is passed along.
QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace

WaterfallCanvas::WaterfallCanvas(SpectrumController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setMinimumSize(360, 220);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void WaterfallCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const std::vector<SpectrumChannel>& channels = controller_.channels();
    // The legend's strip comes off first, so the panes share only what is left. Span i belongs to
    // channel i.
    const std::vector<PaneSpan> spans = paneSpans(int(channels.size()), width() - kLegendWidth);
    for (std::size_t i = 0; i < spans.size(); ++i) {
        paintPane(painter, QRect(spans[i].left, 0, spans[i].width, height()), channels[i]);
    }
    paintLegend(painter, QRect(width() - kLegendWidth, 0, kLegendWidth, height()));
}

void WaterfallCanvas::paintPane(QPainter& painter, const QRect& area, SpectrumChannel channel) {
    const QRect pane(area.left() + kFrequencyAxisWidth, area.top() + kPaneTitleHeight,
                     area.width() - kFrequencyAxisWidth,
                     area.height() - kPaneTitleHeight - kTimeAxisHeight);
    // A widget squeezed below the size of its axes leaves no room for an image, so the pane is
    // skipped whole, title included.
    if (pane.width() <= 0 || pane.height() <= 0) return;
    const QColor ink = palette().windowText().color();
    painter.setPen(ink);
    painter.drawText(QRect(pane.left(), area.top(), pane.width(), kPaneTitleHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, toQString(channelTitle(channel)));
    // Kept between paints and allocated again only when the pane size differs. The 32-bit format
    // is what lets render() write whole std::uint32_t pixels.
    if (image_.size() != pane.size()) image_ = QImage(pane.size(), QImage::Format_RGB32);
    // The last argument is the line length in pixels, not bytes: 1600 bytes per line give 400.
    controller_.analysis().waterfall(channel).render(
        controller_.seconds(), pane.width(), pane.height(),
        reinterpret_cast<std::uint32_t*>(image_.bits()), int(image_.bytesPerLine() / 4));
    painter.drawImage(pane.topLeft(), image_);

    for (const AxisTick& tick : frequencyTicks(pane.height())) {
        // Offsets count upwards from the lowest row: QRect::bottom() is the last row inside the
        // pane, so offset 0 lands on it.
        const int y = pane.bottom() - tick.offset;
        painter.drawLine(pane.left() - 5, y, pane.left() - 1, y);
        if (tick.label.empty()) continue;
        painter.drawText(QRect(area.left(), y - 7, kFrequencyAxisWidth - 7, 14),
                         Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(tick.label));
    }
    for (const FrequencyMarks& marks : frequencyMarks(controller_.readout(), pane.height())) {
        painter.setPen(QPen(QColor::fromRgb(marks.colour), 1));
        for (const int offset : marks.offsets) {
            painter.drawLine(pane.left() + marks.fromColumn, pane.bottom() - offset,
                             pane.left() + marks.toColumn, pane.bottom() - offset);
        }
    }
    // The marks left their own colour in the pen; the time axis needs the text colour again.
    painter.setPen(ink);
    for (const AxisTick& tick : timeTicks(controller_.seconds(), pane.width())) {
        // Time offsets run leftwards from the newest column at the right edge.
        const int x = pane.right() - tick.offset;
        painter.drawLine(x, pane.bottom() + 1, x, pane.bottom() + 4);
        painter.drawText(QRect(x - 30, pane.bottom() + 3, 60, kTimeAxisHeight - 3),
                         (tick.alignedToEnd ? Qt::AlignRight : Qt::AlignHCenter) | Qt::AlignTop,
                         QString::fromStdString(tick.label));
    }
}

void WaterfallCanvas::paintLegend(QPainter& painter, const QRect& area) {
    const QRect bar(area.left() + 6, area.top() + kPaneTitleHeight, kLegendBarWidth,
                    area.height() - kPaneTitleHeight - kTimeAxisHeight);
    if (bar.height() <= 0) return;
    for (int y = 0; y < bar.height(); ++y) {
        painter.setPen(QColor::fromRgb(legendColour(y, bar.height())));
        painter.drawLine(bar.left(), bar.top() + y, bar.right(), bar.top() + y);
    }
    painter.setPen(palette().windowText().color());
    painter.drawText(QRect(area.left(), area.top(), area.width(), kPaneTitleHeight),
                     Qt::AlignCenter, toQString(kLegendTitle));
    for (const AxisTick& tick : legendTicks(bar.height())) {
        // Legend offsets count down from the top of the bar, unlike the frequency ticks.
        const int y = bar.top() + tick.offset;
        painter.drawLine(bar.right() + 1, y, bar.right() + 4, y);
        painter.drawText(QRect(bar.right() + 6, y - 7, area.width() - 26, 14),
                         Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(tick.label));
    }
}

}  // namespace brimvale
