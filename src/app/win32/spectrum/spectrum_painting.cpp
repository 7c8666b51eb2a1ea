/*
 * Draws the whole spectrum picture into the given device context from the controller's current
 * state, keeping nothing between calls. paintSpectrum divides the area and has the panes, legend
 * and meter painted in their own rectangles, with text rows above and below. The small drawing
 * helpers change the context's pen, brush and text colours, and the labels rely on the font and
 * transparent background that paintSpectrum sets first.
 */
#include "spectrum_painting.h"

#include <string>
#include <vector>

#include "spectrum_controller.h"
#include "spectrum_layout.h"
#include "win32/wide_text.h"

namespace brimvale::win32 {
namespace {

COLORREF fromArgb(std::uint32_t argb) {
    return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

// Recolours the stock brush, so no brush has to be made and deleted per call; the legend calls
// this once per row.
void fill(HDC dc, const RECT& rect, COLORREF colour) {
    SetDCBrushColor(dc, colour);
    FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

// LineTo leaves out the end point, so a line from x 10 to 15 covers 10 to 14. The stock pen stays
// selected afterwards and needs no deleting.
void line(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour) {
    SetDCPenColor(dc, colour);
    SelectObject(dc, GetStockObject(DC_PEN));
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

// DT_VCENTER takes effect only together with DT_SINGLELINE, and without DT_NOPREFIX an ampersand
// would turn into an underline.
void text(HDC dc, RECT rect, std::string_view words, UINT format, COLORREF colour) {
    const std::wstring wide = widen(words);
    SetTextColor(dc, colour);
    DrawTextW(dc, wide.c_str(), int(wide.size()), &rect, format | DT_SINGLELINE | DT_NOPREFIX);
}

COLORREF toneColour(TextTone tone, COLORREF ink) {
    switch (tone) {
        case TextTone::Alarm: return fromArgb(kAlarmTextColour);
        case TextTone::Warning: return fromArgb(kWarningTextColour);
        default: return ink;
    }
}

void paintPane(HDC dc, const RECT& area, SpectrumController& controller, SpectrumChannel channel) {
    const RECT pane{area.left + kFrequencyAxisWidth, area.top + kPaneTitleHeight, area.right,
                    area.bottom - kTimeAxisHeight};
    const int width = pane.right - pane.left;
    const int height = pane.bottom - pane.top;
    // A small window can leave no room; the buffer size below relies on both being positive.
    if (width <= 0 || height <= 0) return;
    const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
    text(dc, {pane.left, area.top, pane.right, pane.top}, channelTitle(channel),
         DT_LEFT | DT_VCENTER, ink);

    std::vector<std::uint32_t> pixels(std::size_t(width) * std::size_t(height));
    controller.analysis().waterfall(channel).render(controller.seconds(), width, height,
                                                    pixels.data(), width);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // 32-bit BI_RGB reads a pixel as 0x00RRGGBB, with red and blue the other way round from
    // COLORREF, so the rendered values do not pass through fromArgb.
    SetDIBitsToDevice(dc, pane.left, pane.top, DWORD(width), DWORD(height), 0, 0, 0, UINT(height),
                      pixels.data(), &info, DIB_RGB_COLORS);

    // Offsets count upwards from the last row inside the pane: with pane.bottom at 200, offset 0
    // is row 199 and offset 50 is row 149. The marks are drawn after the picture so that they lie
    // on top of it.
    const int bottomRow = pane.bottom - 1;
    for (const AxisTick& tick : frequencyTicks(height)) {
        const int y = bottomRow - tick.offset;
        line(dc, pane.left - 5, y, pane.left, y, ink);
        text(dc, {area.left, y - 7, pane.left - 7, y + 8}, tick.label, DT_RIGHT | DT_VCENTER, ink);
    }
    for (const FrequencyMarks& marks : frequencyMarks(controller.readout(), height)) {
        for (const int offset : marks.offsets) {
            line(dc, pane.left + marks.fromColumn, bottomRow - offset, pane.left + marks.toColumn,
                 bottomRow - offset, fromArgb(marks.colour));
        }
    }
    // Time offsets count leftwards from the last column: with pane.right at 500, offset 100 is
    // column 399.
    for (const AxisTick& tick : timeTicks(controller.seconds(), width)) {
        const int x = pane.right - 1 - tick.offset;
        line(dc, x, pane.bottom, x, pane.bottom + 4, ink);
        text(dc, {x - 30, pane.bottom + 3, x + 30, area.bottom}, tick.label,
             (tick.alignedToEnd ? DT_RIGHT : DT_CENTER) | DT_TOP, ink);
    }
}

void paintLegend(HDC dc, const RECT& area) {
    const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
    const RECT bar{area.left + 6, area.top + kPaneTitleHeight, area.left + 6 + kLegendBarWidth,
                   area.bottom - kTimeAxisHeight};
    const int height = bar.bottom - bar.top;
    // Below two rows there is no gradient to show, and the title and ticks are left out with it.
    if (height <= 1) return;
    for (int y = 0; y < height; ++y) {
        fill(dc, {bar.left, bar.top + y, bar.right, bar.top + y + 1},
             fromArgb(legendColour(y, height)));
    }
    text(dc, {area.left, area.top, area.right, bar.top}, kLegendTitle, DT_CENTER | DT_VCENTER, ink);
    for (const AxisTick& tick : legendTicks(height)) {
        // Offsets count down from the top here, unlike those of the frequency axis.
        const int y = bar.top + tick.offset;
        line(dc, bar.right, y, bar.right + 4, y, ink);
        text(dc, {bar.right + 6, y - 7, area.right, y + 8}, tick.label, DT_LEFT | DT_VCENTER, ink);
    }
}

void paintMeter(HDC dc, const RECT& area, const SpectrumReadout& readout) {
    const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
    text(dc, {area.left, area.top, area.right, area.top + kPaneTitleHeight}, kMeterTitle,
         DT_LEFT | DT_VCENTER, ink);
    const RECT lamp{area.left, area.top + kPaneTitleHeight, area.right - 4,
                    area.top + kPaneTitleHeight + kClipLampHeight};
    const RECT bar{area.left + kMeterScaleWidth, lamp.bottom + 8, area.right - 4,
                   area.bottom - 2 * kTextLineHeight};
    // Worked out before the height check because the lamp takes its colours from it even when no
    // bar fits.
    const MeterPicture meter = meterPicture(readout, bar.bottom - bar.top);
    fill(dc, lamp, fromArgb(meter.lampColour));
    text(dc, lamp, kClipText, DT_CENTER | DT_VCENTER, fromArgb(meter.lampTextColour));
    if (bar.bottom <= bar.top) return;
    fill(dc, bar, fromArgb(kMeterBackground));
    fill(dc, {bar.left, bar.bottom - meter.levelHeight, bar.right, bar.bottom},
         fromArgb(meter.levelColour));
    const int peak = bar.bottom - meter.peakOffset;
    line(dc, bar.left, peak, bar.right, peak, fromArgb(kPeakColour));
    const int held = bar.bottom - meter.peakHoldOffset;
    // Two rows thick, against one for the peak line: with held at 120 it fills rows 119 and 120.
    fill(dc, {bar.left, held - 1, bar.right, held + 1}, fromArgb(kPeakHoldColour));
    for (const AxisTick& tick : meter.scale) {
        const int y = bar.bottom - tick.offset;
        line(dc, bar.left - 4, y, bar.left, y, ink);
        text(dc, {area.left, y - 7, bar.left - 5, y + 8}, tick.label, DT_RIGHT | DT_VCENTER, ink);
    }
    // The bar ends two text rows above the area's bottom; the level and the held peak go there.
    text(dc, {area.left, bar.bottom + 2, area.right, bar.bottom + kTextLineHeight}, meter.levelText,
         DT_LEFT, ink);
    text(dc, {area.left, bar.bottom + kTextLineHeight, area.right, area.bottom}, meter.peakHoldText,
         DT_LEFT, ink);
}

}  // namespace

void paintSpectrum(HDC dc, const RECT& area, SpectrumController& controller, HFONT font) {
    fill(dc, area, GetSysColor(COLOR_BTNFACE));
    SetBkMode(dc, TRANSPARENT);
    const HGDIOBJ oldFont = SelectObject(dc, font);
    const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);

    // The input's condition, only when something is wrong.
    const SpectrumText condition = controller.condition();
    const RECT conditionRow{area.left + 8, area.top, area.right - 8, area.top + kTextLineHeight};
    text(dc, conditionRow, condition.text, DT_LEFT | DT_VCENTER, toneColour(condition.tone, ink));

    // The number of figures fixes the height of the bottom block, and the pictures get what is
    // left between it and the condition row. The meter sits at the right, the legend 4 pixels
    // before it, and the panes share the remaining width. With area.right at 1000, the meter ends
    // at 992.
    const std::vector<SpectrumText> figures = controller.figures();
    const int textLines = int(figures.size());
    const RECT texts{area.left + 8, area.bottom - textLines * kTextLineHeight - 4, area.right - 8,
                     area.bottom - 4};
    const RECT pictureArea{area.left + 8, conditionRow.bottom + 2, area.right - 8, texts.top - 4};
    const RECT meter{pictureArea.right - kMeterWidth, pictureArea.top, pictureArea.right,
                     pictureArea.bottom};
    const RECT legend{meter.left - kLegendWidth - 4, pictureArea.top, meter.left - 4,
                      pictureArea.bottom};
    const std::vector<SpectrumChannel>& channels = controller.channels();
    const std::vector<PaneSpan> spans =
        paneSpans(int(channels.size()), legend.left - pictureArea.left);
    for (std::size_t i = 0; i < spans.size(); ++i) {
        // Spans are measured from the picture's left edge, which is added here; span i belongs to
        // channel i.
        const int left = pictureArea.left + spans[i].left;
        paintPane(dc, {left, pictureArea.top, left + spans[i].width, pictureArea.bottom},
                  controller, channels[i]);
    }
    paintLegend(dc, legend);
    paintMeter(dc, meter, controller.readout());

    for (int i = 0; i < textLines; ++i) {
        const SpectrumText& figure = figures[std::size_t(i)];
        const RECT row{texts.left, texts.top + i * kTextLineHeight, texts.right,
                       texts.top + (i + 1) * kTextLineHeight};
        const std::string words =
            figure.caption.empty() ? figure.text : std::string(figure.caption) + "  " + figure.text;
        text(dc, row, words, DT_LEFT | DT_VCENTER, toneColour(figure.tone, ink));
    }
    // The caller's font must not stay selected, since a font in use by a device context should not
    // be deleted.
    SelectObject(dc, oldFont);
}

}  // namespace brimvale::win32
