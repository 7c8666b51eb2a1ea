#include "spectrum_painting.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace brimvale::win32 {
namespace {

constexpr int kAxisWidth = 44;
constexpr int kLegendWidth = 56;
constexpr int kMeterWidth = 76;
constexpr int kTitleHeight = 18;
constexpr int kTimeAxisHeight = 18;
constexpr int kLineHeight = 18;
constexpr int kTextLines = 4;
constexpr int kPaneGap = 8;
constexpr double kTopHz = kSampleRate / 2.0;
constexpr double kMeterBottomDb = -90.0;

std::wstring widen(const std::string& text) {
    if (text.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), length);
    return wide;
}

void fill(HDC dc, const RECT& rect, COLORREF colour) {
    SetDCBrushColor(dc, colour);
    FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

void line(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour) {
    SetDCPenColor(dc, colour);
    SelectObject(dc, GetStockObject(DC_PEN));
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

void text(HDC dc, RECT rect, const std::wstring& words, UINT format, COLORREF colour) {
    SetTextColor(dc, colour);
    DrawTextW(dc, words.c_str(), int(words.size()), &rect, format | DT_SINGLELINE | DT_NOPREFIX);
}

COLORREF fromArgb(std::uint32_t argb) {
    return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

void paintPane(HDC dc, const RECT& area, SpectrumAnalysis& analysis, SpectrumChannel channel,
               int seconds) {
    const RECT pane{area.left + kAxisWidth, area.top + kTitleHeight, area.right,
                    area.bottom - kTimeAxisHeight};
    const int width = pane.right - pane.left;
    const int height = pane.bottom - pane.top;
    if (width <= 0 || height <= 0) return;
    const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
    text(dc, {pane.left, area.top, pane.right, pane.top},
         channel == SpectrumChannel::Output ? L"Played (output)" : L"Heard (input)",
         DT_LEFT | DT_VCENTER, ink);

    std::vector<std::uint32_t> pixels(std::size_t(width) * std::size_t(height));
    analysis.waterfall(channel).render(seconds, width, height, pixels.data(), width);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, pane.left, pane.top, DWORD(width), DWORD(height), 0, 0, 0, UINT(height),
                      pixels.data(), &info, DIB_RGB_COLORS);

    const auto yOf = [&](double hz) { return pane.bottom - 1 - int(hz / kTopHz * (height - 1)); };
    for (int hz = 0; hz <= int(kTopHz); hz += 1000) {
        const int y = yOf(hz);
        line(dc, pane.left - 5, y, pane.left, y, ink);
        if (hz % 2000 == 0) {
            text(dc, {area.left, y - 7, pane.left - 7, y + 8},
                 hz == 0 ? std::wstring(L"0 Hz") : std::to_wstring(hz / 1000) + L"k",
                 DT_RIGHT | DT_VCENTER, ink);
        }
    }
    for (const double hz : analysis.readout().harmonicMarksHz) {
        if (hz > kTopHz) break;
        const int y = yOf(hz);
        line(dc, pane.left - 12, y, pane.left - 6, y, RGB(0, 200, 240));
    }
    const int step = seconds <= 20 ? 5 : 10;
    for (int s = 0; s <= seconds; s += step) {
        const int x = pane.right - 1 - int(double(s) / seconds * (width - 1));
        line(dc, x, pane.bottom, x, pane.bottom + 4, ink);
        text(dc, {x - 30, pane.bottom + 3, x + 30, area.bottom},
             s == 0 ? std::wstring(L"now") : L"-" + std::to_wstring(s) + L" s",
             (s == 0 ? DT_RIGHT : DT_CENTER) | DT_TOP, ink);
    }
}

void paintLegend(HDC dc, const RECT& area) {
    const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
    const RECT bar{area.left + 6, area.top + kTitleHeight, area.left + 20,
                   area.bottom - kTimeAxisHeight};
    const int height = bar.bottom - bar.top;
    if (height <= 1) return;
    for (int y = 0; y < height; ++y) {
        const float db =
            kScaleTopDb - float(y) / float(height - 1) * (kScaleTopDb - kScaleBottomDb);
        fill(dc, {bar.left, bar.top + y, bar.right, bar.top + y + 1},
             fromArgb(waterfallColour(db)));
    }
    text(dc, {area.left, area.top, area.right, bar.top}, L"dBFS", DT_CENTER | DT_VCENTER, ink);
    for (int db = int(kScaleTopDb); db >= int(kScaleBottomDb); db -= 20) {
        const int y = bar.top + int((kScaleTopDb - float(db)) / (kScaleTopDb - kScaleBottomDb) *
                                    float(height - 1));
        line(dc, bar.right, y, bar.right + 4, y, ink);
        text(dc, {bar.right + 6, y - 7, area.right, y + 8}, std::to_wstring(db),
             DT_LEFT | DT_VCENTER, ink);
    }
}

void paintMeter(HDC dc, const RECT& area, const SpectrumReadout& r) {
    const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
    text(dc, {area.left, area.top, area.right, area.top + kTitleHeight}, L"Input",
         DT_LEFT | DT_VCENTER, ink);
    const RECT lamp{area.left, area.top + kTitleHeight, area.right - 4,
                    area.top + kTitleHeight + 22};
    fill(dc, lamp, r.clipLit ? RGB(230, 30, 30) : RGB(70, 20, 20));
    text(dc, lamp, L"CLIP", DT_CENTER | DT_VCENTER,
         r.clipLit ? RGB(255, 255, 255) : RGB(150, 110, 110));
    const RECT bar{area.left + 30, lamp.bottom + 8, area.right - 4, area.bottom - 2 * kLineHeight};
    const int height = bar.bottom - bar.top;
    if (height <= 0) return;
    const auto yOf = [&](double db) {
        const double t = std::clamp((db - kMeterBottomDb) / -kMeterBottomDb, 0.0, 1.0);
        return bar.bottom - int(t * height);
    };
    fill(dc, bar, RGB(0, 0, 0));
    const COLORREF level = r.levelDb > -6.0    ? RGB(230, 60, 40)
                           : r.levelDb > -20.0 ? RGB(240, 200, 40)
                                               : RGB(60, 200, 80);
    fill(dc, {bar.left, yOf(r.levelDb), bar.right, bar.bottom}, level);
    line(dc, bar.left, yOf(r.peakDb), bar.right, yOf(r.peakDb), RGB(255, 255, 255));
    fill(dc, {bar.left, yOf(r.peakHoldDb) - 1, bar.right, yOf(r.peakHoldDb) + 1}, RGB(255, 80, 80));
    for (int db = 0; db >= int(kMeterBottomDb); db -= 10) {
        const int y = yOf(db);
        line(dc, bar.left - 4, y, bar.left, y, ink);
        text(dc, {area.left, y - 7, bar.left - 5, y + 8}, std::to_wstring(db),
             DT_RIGHT | DT_VCENTER, ink);
    }
    wchar_t figures[64];
    std::swprintf(figures, 64, L"%.1f dBFS", r.levelDb);
    text(dc, {area.left, bar.bottom + 2, area.right, bar.bottom + kLineHeight}, figures, DT_LEFT,
         ink);
    std::swprintf(figures, 64, L"peak %.1f", r.peakHoldDb);
    text(dc, {area.left, bar.bottom + kLineHeight, area.right, area.bottom}, figures, DT_LEFT, ink);
}

}  // namespace

void paintSpectrum(HDC dc, const RECT& area, SpectrumAnalysis& analysis,
                   const SpectrumPicture& picture, HFONT font) {
    fill(dc, area, GetSysColor(COLOR_BTNFACE));
    SetBkMode(dc, TRANSPARENT);
    const HGDIOBJ oldFont = SelectObject(dc, font);
    const SpectrumReadout& r = analysis.readout();
    const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);

    // The input's condition, in red, only when something is wrong.
    RECT condition{area.left + 8, area.top, area.right - 8, area.top + kLineHeight};
    text(dc, condition, widen(r.conditionText), DT_LEFT | DT_VCENTER, RGB(192, 0, 0));

    const RECT texts{area.left + 8, area.bottom - kTextLines * kLineHeight - 4, area.right - 8,
                     area.bottom - 4};
    const RECT pictureArea{area.left + 8, condition.bottom + 2, area.right - 8, texts.top - 4};
    const RECT meter{pictureArea.right - kMeterWidth, pictureArea.top, pictureArea.right,
                     pictureArea.bottom};
    const RECT legend{meter.left - kLegendWidth - 4, pictureArea.top, meter.left - 4,
                      pictureArea.bottom};
    const int panes = int(picture.channels.size());
    const int paneWidth = (legend.left - pictureArea.left - (panes - 1) * kPaneGap) / panes;
    for (int i = 0; i < panes; ++i) {
        const int left = pictureArea.left + i * (paneWidth + kPaneGap);
        paintPane(dc, {left, pictureArea.top, left + paneWidth, pictureArea.bottom}, analysis,
                  picture.channels[std::size_t(i)], picture.seconds);
    }
    paintLegend(dc, legend);
    paintMeter(dc, meter, r);

    const std::wstring lines[kTextLines] = {L"Mains:  " + widen(r.mainsText), widen(r.hintText),
                                            widen(r.humRemovedText), widen(r.guardText)};
    for (int i = 0; i < kTextLines; ++i) {
        const RECT row{texts.left, texts.top + i * kLineHeight, texts.right,
                       texts.top + (i + 1) * kLineHeight};
        text(dc, row, lines[i], DT_LEFT | DT_VCENTER, i == 1 ? RGB(160, 80, 0) : ink);
    }
    SelectObject(dc, oldFont);
}

}  // namespace brimvale::win32
