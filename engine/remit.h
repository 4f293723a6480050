// Remittance conversions: an X12 835 remittance into ERA parts for the
// practice-management system, a billing file into adjustment claims, and a
// downloaded response file into an HTML report.
//
// ERA parts: the remittance is copied segment by segment into numbered part
// files named after it ("remit.835" + part number + payee name + ".era"). A
// part ends after an SE that another transaction set of the same group
// follows (unless the remittance comes from the exempt sender) and whenever
// it has taken more claims than the remittance control table allows. That
// cut falls only between claims: between two claims of one transaction set,
// where the part gets rebuilt trailers and its BPR02 rewritten to the exact
// sum of its own claims, and the next part repeats the envelope, the BPR with
// the exact remaining total, the header segments and the LX loop header of
// its first claim; or, when the count runs over the limit at the end of a
// set or group, before the next one, which starts the new part whole. Every
// trailer counts and names what its part holds. A remittance that cannot
// give such parts (a transaction set without its BPR or without claims, an
// amount that is no number or has more decimals than the split can carry) is
// refused before any part is written. Every part is written to a
// temporary file and renamed into place when it is complete; the remittance
// then gets ".proc" appended, never replacing an existing file.
//
// All three conversions run on the user-interface thread and use the
// engine's globals (report buffers, claim variables, run counters).
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "engine/segment.h"
#include "platform/CString.h"

namespace vq { class AppServices; class AtomicFile; }

// --- globals of the remittance conversion
// ISA06 of the remittance as read.
extern CString sSaveERAIns;
// Payee N1 element 2 and 4 of the last payee found; kept between conversions.
extern CString sSaveProvName, sSaveBillNPI;
// Values of the current claim gathered ahead of its CLP.
extern CString sSavedNM1QCLastName, sSavedRefEA, sSavedRefEAPart2, sSavedRefLQ;
// "NEW" (prepare a remittance) or "OLD" (one sent with wrong values).
extern CString sSavedRemitOption;

// Claim limit of a part when the remittance control table gives none.
constexpr int kDfltRemitClaimLimit = 200;

// Installation settings of the conversion. The exempt sender (an ISA06 of
// nine characters) keeps all transaction sets of a group in one part; empty
// exempts no one. The hyphen list holds claim numbers whose blanks become
// "-" rather than "_" under REMITCHARTREPLACE.
struct RemitSettings {
    CString exemptSender;
    std::vector<CString> hyphenBillNumbers;
};
RemitSettings& remitSettings();

// Where the conversion gets the practices' crossover flags. By default the
// practice table of the configuration database (loaded at each
// conversion); tests install their own.
struct RemitPracticeHooks {
    void (*load)() = nullptr;
    CString (*crossoverFlag)(const CString& payeeNpi) = nullptr;
};
void setRemitPracticeHooks(RemitPracticeHooks hooks);

// Converts the remittance file into ERA parts. 0 when every part was
// written completely and the remittance renamed to ".proc"; -1 otherwise,
// with the reason in remitFailure() when the remittance was refused
// (the remittance then keeps its name, so it can be converted again). A
// part whose write failed is removed; parts committed before stay.
int ProcessRemitFileToEra(vq::AppServices* app, CString file);
// Why the last conversion answered -1, when it can say more than its log
// line ("" otherwise).
CString& remitFailure();

// Applies the rewrite rules to one segment in place and, unless it is
// dropped, appends its claim-file text to the report buffer. The streams
// are passed along and not written.
void processRemitRpt(Segment& seg, std::ofstream& rFile, std::ofstream& eFile);
void clearNewRemitLineVariables();
// Makes outside text (a payee name) usable inside a file name: separators
// and control characters become "_", and no ".." is left.
std::string remitSafeNamePart(const std::string& text);

// --- adjustment claims from a billing file
// Writes the adjustment file (the billing file's name + "adj") from the
// selected billing file: the claims holding a "90849" line, each a
// replacement with its TCN, in an envelope of its own. The argument is not
// read. 0 when the adjustment file was written whole; -1 when none was
// written (failures are logged), so that no earlier file is taken for it.
// A selected claim without its H0005 line, member id or statement date is
// left out and reported (log and adjustLeftOut); a billing file that gives
// no claim at all writes no adjustment file (-1, the reason in
// adjustFailure()).
int ProcessRemitToAdjust(vq::AppServices* app, CString sClaimResultFilename);
CString& adjustFailure();
// The reports of the claims the last conversion left out.
std::vector<CString>& adjustLeftOut();
void processAdjustAddSegments(Segment& MakeS, int iPass, int iBillNoAdjust, CString sSaveBHTBatchNo);
// Appends one segment's claim-file text and CR LF; an empty text writes
// nothing.
void writePlainFile(Segment& S, vq::AtomicFile& oOutFile);

// --- downloaded response reports
// Makes file + ".down.html" from a downloaded file (a PEND or DENY report,
// or an X12 interchange) with the report control table of its kind. 0 when
// the report was written to the end, -1 when no report was made.
int ProcessRemitFile(CString file);
