/*
 * Converts between the two encodings by calling the Windows function twice, first for the length
 * and then to fill a string of exactly that length.
 */
#pragma once
// The program's texts are UTF-8; the native windows take and give UTF-16.

#include <windows.h>

#include <string>
#include <string_view>

namespace brimvale::win32 {

inline std::wstring widen(std::string_view text) {
    // The Windows call treats a zero length as an error, so empty text is answered here.
    if (text.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), length);
    return wide;
}

inline std::string narrow(std::wstring_view text) {
    if (text.empty()) return {};
    // The length is passed explicitly, so no terminator is counted.
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string utf8(std::size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), utf8.data(), length, nullptr,
                        nullptr);
    return utf8;
}

}  // namespace brimvale::win32
