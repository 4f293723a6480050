// The remittance conversion's installation settings, taken from the
// program settings (the data folder's settings file) before a conversion.
#pragma once

#include "engine/remit.h"
#include "platform/settings.h"

inline void loadRemitSettings() {
    RemitSettings s;
    s.exemptSender = CString(vq::settings::remitExemptSender());
    for (const std::string& n : vq::settings::remitHyphenBillNumbers()) s.hyphenBillNumbers.emplace_back(n);
    remitSettings() = std::move(s);
}
