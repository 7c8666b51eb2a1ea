#pragma once
// The history export lives for the whole run, the panel only while it is
// open: the export shows its texts through this relay, which passes them on
// to the panel while one is attached and drops them otherwise.

#include "export/export_view.h"

namespace brimvale {

class ExportViewRelay final : public ExportView {
public:
    void attach(ExportView* panel) noexcept { panel_ = panel; }

    void setStatusText(std::string_view text) override {
        if (panel_ != nullptr) panel_->setStatusText(text);
    }
    void setFileNameText(std::string_view text) override {
        if (panel_ != nullptr) panel_->setFileNameText(text);
    }
    void setLengthText(std::string_view text) override {
        if (panel_ != nullptr) panel_->setLengthText(text);
    }

private:
    ExportView* panel_ = nullptr;
};

}  // namespace brimvale
