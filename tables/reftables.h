// Reference tables that processing and check functions consult while a
// billing file is processed: facilities, providers, procedure replacements,
// pay amounts, identifier validation rules, payer types, provider licence
// types, version settings and procedure codes whose lines need a note.
//
// Each table is a global with a row count and its rows (index 0..count-1,
// file order), filled from one section of a control file by its loader.
// Every loader starts from an empty table; a file that cannot be opened is
// logged (the loader's message followed by the file's full name) and leaves
// the table empty; a missing section leaves it empty silently; lines beyond
// the table's capacity are ignored silently. A value that a line does not
// supply is empty (or 0 for a number), never a value of an earlier row.
//
// Lookups by key go through indexes built at load; pattern tables are
// walked in order by their consumers, since the first matching row wins.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/CString.h"

// Row limits of the tables, as the stored control files have always been
// sized; the pay table is larger because it lists codes per payer.
constexpr int kMaxFacRows = 200;
constexpr int kMaxProvRows = 200;
constexpr int kMaxProcRows = 200;
constexpr int kMaxPayRows = 1000;
constexpr int kMaxInsIDChkDefRows = 200;
constexpr int kMaxPayorIDRows = 200;
constexpr int kMaxProvLicTypeRows = 200;
constexpr int kMaxVersionRows = 200;
constexpr int kMaxCPTInfoRows = 200;
// A pay id splits at "-" into at most this many parts (PAYMATCH1..5).
constexpr int kPayIDParts = 5;

template <class Row>
struct RefTable {
    int count = 0;
    std::vector<Row> rows;  // exactly count rows

    const Row& operator[](int i) const { return rows[static_cast<std::size_t>(i)]; }
    void clearRows() {
        count = 0;
        rows.clear();
    }
};

// FAC_CTL: facility code, facility id, place of service, a kept fourth value.
struct stFacility {
    CString sFacCode, sFacID, sPOS, sFacExtra;
};
struct stFacilityTbl : RefTable<stFacility> {
    std::unordered_map<std::string, int> byCode;  // first row of each code
    void clear();
};

// PROV_CTL: provider code, referring flag ("N" billing or rendering, "Y"
// referring), tax-id type, tax id, licence-id type, licence id, kept value.
struct stProvider {
    CString sProvCode, sReferFlag, sTaxIDType, sTaxID, sLicIDType, sLicID, sProvExtra;
};
struct stProviderTbl : RefTable<stProvider> {
    std::unordered_map<std::string, int> byCodeN, byCodeY;  // first row of each code per flag
    void clear();
};

// PROCEDURE_CTL: procedure-code pattern, replacement code, kept value.
struct ProcedureRow {
    CString sCodePattern, sReplacement, sProcExtra;
};
struct ProcedureTbl : RefTable<ProcedureRow> {
    void clear() { clearRows(); }
};

// PAY_CTL: pay id, allowed amount, paid amount (decimal texts), and the pay
// id split at "-" into its parts.
struct PayRow {
    CString sPayID, sAllowed, sPaid;
    CString sIDPart[kPayIDParts];
};
struct PayTbl : RefTable<PayRow> {
    void clear() { clearRows(); }
};

// INS_ID_CHK_DEF_CTL: id type qualifier, payer id or "*", eight limits,
// position pattern ("0" digit, "A" letter, "Z" letter or digit).
struct InsIDChkDef {
    CString sIDType, sPayorID;
    int iMinLen = 0, iMaxLen = 0, iMinDigits = 0, iMaxDigits = 0, iMinAlpha = 0, iMaxAlpha = 0, iMinAlnum = 0,
        iMaxAlnum = 0;
    CString sPattern;
};
struct InsIDChkDefTbl : RefTable<InsIDChkDef> {
    std::unordered_map<std::string, std::vector<int>> byIDType;  // rows of each id type, in order
    void clear();
};

// PAYOR_ID_CTL: payer-id pattern, payer type of the claim's payer, payer
// type of the other payer.
struct PayorIDRow {
    CString sPayorPattern, sPayorType, sOtherPayorType;
};
struct PayorIDDefTbl : RefTable<PayorIDRow> {
    void clear() { clearRows(); }
};

// PROV_LIC_TYPE_CTL: licence code, payer-id pattern, insurance-name text or
// "*", identifier pattern, expected length or "*", replacement licence
// type, number of characters to strip.
struct ProvLicTypeRow {
    CString sLicCode, sPayorPattern, sInsName, sIDPattern, sIDLength, sLicType, sStripCount;
};
struct ProvLicTypeTbl : RefTable<ProvLicTypeRow> {
    std::unordered_map<std::string, std::vector<int>> byLicCode;  // rows of each licence code, in order
    void clear();
    // Rows whose licence code equals code, in table order.
    const std::vector<int>& rowsOfCode(const CString& code) const;
};

// VERSION_TBL: version setting, lookup key, claim-variable name without
// its angle brackets.
struct VersionRow {
    CString sVersion, sKey, sVarName;
};
struct VersionTbl : RefTable<VersionRow> {
    std::unordered_map<std::string, int> byVersionKey;  // first row of each (version, key)
    void clear();
};

// CPT_INFO_CTL: procedure-code pattern of a service whose line needs a note.
struct CPTInfoRow {
    CString sCodePattern;
};
struct CPTInfoDefTbl : RefTable<CPTInfoRow> {
    void clear() { clearRows(); }
};

extern stFacilityTbl stFacTbl;
extern stProviderTbl stProvTbl;
extern ProcedureTbl stProcTbl;
extern PayTbl stPayTbl;
extern InsIDChkDefTbl stInsIDChkDefTbl;
extern PayorIDDefTbl stPayorIDDefTbl;
extern ProvLicTypeTbl stProvLicTypeTbl;
extern VersionTbl stVersionTbl;
extern CPTInfoDefTbl stCPTInfoDefTbl;

// The loaders: each takes the full name of the file holding its section.
void loadFacCtlTbl(CString fileName);
void loadProvCtlTbl(CString fileName);
void loadProcedureTbl(CString fileName);
void loadPayTbl(CString fileName);
void loadIDValidationTbl(CString fileName);
void loadPayorIDTbl(CString fileName);
void loadProvLicTypeTbl(CString fileName);
void loadVersionTbl(CString fileName);
void loadCPTInfoTbl(CString fileName);

// Empties all nine tables.
void clearRefTables();

// Lookups through the load-time indexes (nullptr when no row matches).
// First row whose facility code equals code.
const stFacility* findFacility(const CString& code);
// First row whose provider code equals code and whose flag is "N"/"n"
// (referring false) or "Y"/"y" (referring true).
const stProvider* findProvider(const CString& code, bool referring);
// First row whose version and key equal the given ones.
const VersionRow* findVersionRow(const CString& version, const CString& key);
// First row whose id type equals idType and whose payer is "*" or payer.
const InsIDChkDef* findIDValidationRule(const CString& idType, const CString& payer);

// One section of a control file read into rows of texts: the generic step
// every loader shares.
struct SectionLayout {
    const char* section;      // "FAC_CTL": lines between <START_FAC_CTL> and <END_FAC_CTL>
    int columns;              // values kept per line; missing ones are empty, extra ones ignored
    int capacity;             // rows kept at most; later lines are ignored
    bool keepEmptyFirst;      // a line whose first value is empty still makes a row
    const char* openFailMsg;  // logged, followed by the file name, when the file cannot be opened
};
// Reads the section's rows (each exactly layout.columns values) into rows.
// Returns false when the file cannot be opened (after logging).
bool loadSectionRows(const CString& fileName, const SectionLayout& layout, std::vector<std::vector<CString>>& rows);

// Splits a pay id at "-" into kPayIDParts parts: the text after a fifth
// part is ignored; parts the id does not have are empty.
void splitPayID(const CString& id, CString (&parts)[kPayIDParts]);
