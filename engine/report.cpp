#include "engine/report.h"

#include "config/cfgparam.h"
#include "engine/state.h"
#include "tables/globals.h"
#include "tables/strutil.h"

RptHeader stRptHeader, stErrHeader;
CString sHtmlStart, sHtmlEnd;
CString sSystemName, sCompanyName, sTodayDate;
std::string tmpRptBuf, tmpErrBuf;

void clearRptBuffers() {
    tmpRptBuf.clear();
    tmpErrBuf.clear();
}

void appendErrMsg(const CString& line) { tmpErrBuf += line.str(); }

void buildCommonHeader() {
    sSystemName = "Varnoquiste - ";
    sCompanyName = CConfigParam.getVal("NAME").Left(15);
    sTodayDate = " - " + fmtDate() + " ";
}

void writeHeader(const RptHeader& header, std::ostream& file) {
    file << "<TITLE>" << sSystemName.str() << sCompanyName.str() << sTodayDate.str();
    for (int i = 0; i < header.count && i < 5; ++i) file << header.line[i].str();
    file << "</TITLE>" << sEOL.str();
}

void writeHtmlPageBreak(std::ostream& file) { file << "<P style=\"page-break-before: always\">" << sEOL.str(); }

void processRpt(Segment&, std::ostream&, std::ostream&) {}

void writeToRptFile(std::ostream& file) {
    file << tmpRptBuf << tmpErrBuf;
    clearRptBuffers();
}

namespace {
void writeKindTotals(std::ostream& f, bool valid) {
    const CString& E = sHtmlEOL;
    struct Kind { const char* name; int valid, invalid; Money vCharge, iCharge; };
    const Kind kinds[] = {
        {"Primary", iTotPrimValidClaims, iTotPrimInvalidClaims, dTotPrimValidCharges, dTotPrimInvalidCharges},
        {"Secondary", iTotSecValidClaims, iTotSecInvalidClaims, dTotSecValidCharges, dTotSecInvalidCharges},
        {"Tertiary", iTotTertValidClaims, iTotTertInvalidClaims, dTotTertValidCharges, dTotTertInvalidCharges},
        {"Regular", iTotRegValidClaims, iTotRegInvalidClaims, dTotRegValidCharges, dTotRegInvalidCharges},
        {"Adjustment", iTotAdjValidClaims, iTotAdjInvalidClaims, dTotAdjValidCharges, dTotAdjInvalidCharges},
        {"Void", iTotVoidValidClaims, iTotVoidInvalidClaims, dTotVoidValidCharges, dTotVoidInvalidCharges},
    };
    for (const Kind& k : kinds) {
        f << "Total " << k.name << " Claims: " << (valid ? k.valid : k.invalid) << E.str();
        f << "Total " << k.name << " Claim Charges: $" << (valid ? k.vCharge : k.iCharge).toString2() << E.str()
          << E.str();
    }
}
void writeClosing(std::ostream& f, bool finalEol) {
    if (!sHtmlEnd.IsEmpty()) f << sHtmlEnd.str() << sEOL.str();
    f << "</TT>" << sEOL.str() << "</HTML>";
    if (finalEol) f << sEOL.str();
}
}  // namespace

void writeFinalErr(std::ostream& f) {
    const std::string& E = sHtmlEOL.str();
    writeHtmlPageBreak(f);
    f << "INVALID CLAIM TOTALS:" << E;
    f << "Total Warnings: " << iTotErrWarn << E;
    f << "Total Errors: " << (iTotMinErr + iTotCritErr) << E << E;
    f << "Total Number of Bills: " << iTotInvalidBills << E;
    f << "Total Claims: " << iTotInvalidClaims << sEOL.str() << E;
    f << "Total Claim Charges: $" << dTotInvalidCharges.toString2() << E << E;
    writeKindTotals(f, false);
    writeClosing(f, true);
}

void writeFinalRpt(std::ostream& f) {
    const std::string& E = sHtmlEOL.str();
    writeHtmlPageBreak(f);
    f << "VALID CLAIM TOTALS:" << E;
    f << "Total Warnings: " << iTotRptWarn << E << E;
    f << "Total Number of Bills: " << iTotValidBills << E;
    f << "Total Claims: " << iTotValidClaims << E << E;
    f << "Total Claim Charges: $" << dTotValidCharges.toString2() << E << E;
    writeKindTotals(f, true);
    writeClosing(f, false);
}

namespace {
void foldBill(bool valid) {
    iTotCritErr += iCritErr;
    iTotMinErr += iMinErr;
    (valid ? iTotRptWarn : iTotErrWarn) += iWarn;
    iTotNbrErr = iTotMinErr + iTotCritErr;
    iNbrErr = iCritErr = iMinErr = iWarn = 0;

    (valid ? iTotValidClaims : iTotInvalidClaims) += iNbrClaims;
    (valid ? iTotValidBills : iTotInvalidBills) += iNbrBills;
    (valid ? dTotValidCharges : dTotInvalidCharges) += dTotClaimCharge;
    (valid ? iTotAdjValidClaims : iTotAdjInvalidClaims) += iNbrAdjClaims;
    (valid ? dTotAdjValidCharges : dTotAdjInvalidCharges) += dTotAdjClaimCharge;
    (valid ? iTotVoidValidClaims : iTotVoidInvalidClaims) += iNbrVoidClaims;
    (valid ? dTotVoidValidCharges : dTotVoidInvalidCharges) += dTotVoidClaimCharge;
    (valid ? iTotRegValidClaims : iTotRegInvalidClaims) += iNbrRegClaims;
    (valid ? dTotRegValidCharges : dTotRegInvalidCharges) += dTotRegClaimCharge;
    (valid ? iTotPrimValidClaims : iTotPrimInvalidClaims) += iNbrPrimClaims;
    (valid ? dTotPrimValidCharges : dTotPrimInvalidCharges) += dTotPrimClaimCharge;
    (valid ? iTotSecValidClaims : iTotSecInvalidClaims) += iNbrSecClaims;
    (valid ? dTotSecValidCharges : dTotSecInvalidCharges) += dTotSecClaimCharge;
    (valid ? iTotTertValidClaims : iTotTertInvalidClaims) += iNbrTertClaims;
    (valid ? dTotTertValidCharges : dTotTertInvalidCharges) += dTotTertClaimCharge;

    iNbrClaims = iNbrBills = iNbrAdjClaims = iNbrVoidClaims = iNbrRegClaims = iNbrPrimClaims = iNbrSecClaims =
        iNbrTertClaims = 0;
    dTotClaimCharge = dTotAdjClaimCharge = dTotVoidClaimCharge = dTotRegClaimCharge = dTotPrimClaimCharge =
        dTotSecClaimCharge = dTotTertClaimCharge = Money();
}
}  // namespace

void addToErrTotal() { foldBill(false); }
void addToRptTotal() { foldBill(true); }
