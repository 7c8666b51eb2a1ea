#pragma once
// What the history export shows: the status line and the file-name and length
// boxes of the control panel. The panel implements it; tests record it.

#include <string_view>

namespace brimvale {

class ExportView {
public:
    // Each call replaces the whole text of its box.
    virtual void setStatusText(std::string_view text) = 0;
    virtual void setFileNameText(std::string_view text) = 0;
    virtual void setLengthText(std::string_view text) = 0;

protected:
    ~ExportView() = default;
};

}  // namespace brimvale
