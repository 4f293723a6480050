// Envelope fields: the transmission id, control numbers and HL numbering.
#include "engine/state.h"
#include "procfn/registry.h"

namespace {

// Keeps the last n characters of a longer text, or puts "0" in front of a
// shorter one.
CString adjustZeroes(const CString& v, int n) {
    if (v.GetLength() > n) return v.Right(n);
    return CString(static_cast<std::size_t>(n - v.GetLength()), '0') + v;
}

void saveTransmissionID(CString& v) {
    v = adjustZeroes(v, 9);
    sTransmissionID = v;
}
void setTransmissionID(CString& v) { v = sTransmissionID; }

const ProcFnEntry kFns[] = {
    VQ_PROCFN("SAVETRANSMISSIONID", saveTransmissionID, PF_NONE),
    VQ_PROCFN("SETTRANSMISSIONID", setTransmissionID, PF_NONE),
};

}  // namespace

std::span<const ProcFnEntry> envelopeFns() { return kFns; }
