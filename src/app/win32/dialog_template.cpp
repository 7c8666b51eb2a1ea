/*
 * Packs the layout table into the dialog template format that Windows reads from memory.
 * buildPanelTemplate writes the header and then one record per table entry, with the class from
 * classNameOf and the style from styleOf. The format has no field names, so the order and width of
 * the writes are the format itself: one left out or swapped shifts the meaning of what follows.
 */
#include "dialog_template.h"

#include <windows.h>
// The headers below need windows.h first.
#include <commctrl.h>

#include <cstring>
#include <string>

namespace brimvale::win32 {
namespace {

// Little writer of the packed template: WORDs, DWORDs and strings, with the
// DWORD alignment each item's header needs.
class TemplateWriter {
public:
    void word(std::uint16_t value) { bytes_.append(reinterpret_cast<const char*>(&value), 2); }
    void dword(std::uint32_t value) { bytes_.append(reinterpret_cast<const char*>(&value), 4); }
    void text(const std::wstring& value) {
        // A wchar_t is 16 bits on Windows, so the cast loses nothing. An empty string becomes the
        // single zero WORD that ends it.
        for (const wchar_t c : value) word(static_cast<std::uint16_t>(c));
        word(0);
    }
    // Counts from the start of the template, so it holds in memory only if the buffer itself
    // starts on a DWORD; finish returns 32-bit words for that reason. At 30 bytes it adds two
    // zeros.
    void alignToDword() {
        while (bytes_.size() % 4 != 0) bytes_.push_back('\0');
    }
    std::vector<std::uint32_t> finish() {
        alignToDword();
        // The padding above makes the size a multiple of 4; otherwise the division would round
        // down and the copy would run past the vector.
        std::vector<std::uint32_t> words(bytes_.size() / 4);
        std::memcpy(words.data(), bytes_.data(), bytes_.size());
        return words;
    }

private:
    std::string bytes_;
};

// Captions are ASCII in the table; widened as they are.
std::wstring widen(std::string_view text) { return std::wstring(text.begin(), text.end()); }

}  // namespace

const wchar_t* classNameOf(ControlKind kind) noexcept {
    switch (kind) {
        // Both are the system's button class; the BS_ type chosen in styleOf tells them apart.
        case ControlKind::PushButton:
        case ControlKind::CheckBox: return WC_BUTTONW;
        case ControlKind::EditBox: return WC_EDITW;
        case ControlKind::Label: return WC_STATICW;
        case ControlKind::Slider: return TRACKBAR_CLASSW;
        case ControlKind::Spinner: return UPDOWN_CLASSW;
    }
    return WC_STATICW;
}

std::uint32_t styleOf(const ControlEntry& entry) noexcept {
    std::uint32_t style = WS_CHILD;
    if (entry.shown) style |= WS_VISIBLE;
    if (entry.styles & kTabStop) style |= WS_TABSTOP;
    switch (entry.kind) {
        case ControlKind::PushButton:
            // The BS_ types are numbers sharing the low bits, not separate flags, so exactly one
            // may be set.
            style |= (entry.styles & kDefaultButton) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
            break;
        case ControlKind::CheckBox:
            style |= (entry.styles & kAutoCheckBox) ? BS_AUTOCHECKBOX : BS_CHECKBOX;
            break;
        case ControlKind::EditBox:
            style |= ES_AUTOHSCROLL;
            if (entry.styles & kReadOnly) style |= ES_READONLY;
            style |= (entry.styles & kTextCentred) ? ES_CENTER : ES_LEFT;
            if (!(entry.styles & kNoBorder)) style |= WS_BORDER;
            break;
        case ControlKind::Label: style |= SS_LEFT; break;
        case ControlKind::Slider:
            style |= TBS_HORZ;
            if (entry.styles & kNoTicks) style |= TBS_BOTH | TBS_NOTICKS;
            break;
        case ControlKind::Spinner:
            if (entry.styles & kArrowKeys) style |= UDS_ARROWKEYS;
            break;
    }
    return style;
}

std::vector<std::uint32_t> buildPanelTemplate(std::span<const ControlEntry> layout) {
    TemplateWriter out;
    // A modal pop-up with caption and close box, no minimise or maximise box,
    // not resizable, centred, with a taskbar button of its own.
    out.dword(DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_VISIBLE | WS_CAPTION |
              WS_SYSMENU);
    out.dword(WS_EX_APPWINDOW);
    // The reader takes this many item records, so it must match the loop below.
    out.word(static_cast<std::uint16_t>(layout.size()));
    out.word(0);  // x
    out.word(0);  // y
    out.word(static_cast<std::uint16_t>(kPanelWidthDlu));
    out.word(static_cast<std::uint16_t>(kPanelHeightDlu));
    out.word(0);  // no menu
    out.word(0);  // the standard dialog class
    out.text(widen(kPanelCaption));
    // The font size and name are read only because DS_SETFONT is set above; the flag and these two
    // fields must stay or go together.
    out.word(kDialogFontPoints);
    out.text(kDialogFont);
    for (const ControlEntry& entry : layout) {
        // The strings before may end on any WORD, but an item's header must start on a DWORD.
        out.alignToDword();
        out.dword(styleOf(entry));
        out.dword(0);
        out.word(static_cast<std::uint16_t>(entry.x));
        out.word(static_cast<std::uint16_t>(entry.y));
        out.word(static_cast<std::uint16_t>(entry.width));
        out.word(static_cast<std::uint16_t>(entry.height));
        out.word(static_cast<std::uint16_t>(entry.id));  // labels: -1, "no identifier"
        out.text(classNameOf(entry.kind));
        out.text(widen(entry.caption));
        out.word(0);  // no creation data
    }
    return out.finish();
}

}  // namespace brimvale::win32
