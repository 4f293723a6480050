/*
 * Loads the reference tables from control files and answers lookups in them through indexes. A
 * loader clears its table, and loadTable has loadSectionRows read the section as text and moves
 * the values into typed rows; the loader then builds the index from the finished rows. The find
 * functions turn an index entry, a row number, into a pointer to the row. The tables are shared
 * globals, so a load has to be complete before a lookup.
 */
#include "tables/reftables.h"

#include <array>
#include <fstream>

#include "platform/paths.h"
#include "tables/ctlfile.h"
#include "tables/strutil.h"

stFacilityTbl stFacTbl;
stProviderTbl stProvTbl;
ProcedureTbl stProcTbl;
PayTbl stPayTbl;
InsIDChkDefTbl stInsIDChkDefTbl;
PayorIDDefTbl stPayorIDDefTbl;
ProvLicTypeTbl stProvLicTypeTbl;
VersionTbl stVersionTbl;
CPTInfoDefTbl stCPTInfoDefTbl;

// The index holds row numbers, so it is emptied together with the rows; a stale entry could point
// past the end of a shorter table.
void stFacilityTbl::clear() {
    clearRows();
    byCode.clear();
}
void stProviderTbl::clear() {
    clearRows();
    byCodeN.clear();
    byCodeY.clear();
}
void InsIDChkDefTbl::clear() {
    clearRows();
    byIDType.clear();
}
void ProvLicTypeTbl::clear() {
    clearRows();
    byLicCode.clear();
}
// A code without rows gives a shared empty list, so the caller can loop without a test. A
// reference into the index ends with the next clear.
const std::vector<int>& ProvLicTypeTbl::rowsOfCode(const CString& code) const {
    static const std::vector<int> kNone;
    auto it = byLicCode.find(code.str());
    return it == byLicCode.end() ? kNone : it->second;
}
void ProcedureTbl::clear() {
    clearRows();
    byPattern.clear();
}
// Has to run after a change to the rows. Ascending i is the order PatternIndex relies on, and
// without the clear an old entry would win over the new, because a pattern already held is not
// replaced.
void ProcedureTbl::reindex() {
    byPattern.clear();
    for (int i = 0; i < count; ++i) byPattern.add(i, (*this)[i].sCodePattern);
}
void PayTbl::clear() {
    clearRows();
    byParts.clear();
}
// Reads sIDPart and not sPayID, so the ids must have been split before. kPayIDParts may not exceed
// PartsIndex::kParts, the size of the array filled here.
void PayTbl::reindex() {
    byParts.clear();
    for (int i = 0; i < count; ++i) {
        vq::PartsIndex::Parts parts;
        for (int k = 0; k < kPayIDParts; ++k) parts[static_cast<std::size_t>(k)] = (*this)[i].sIDPart[k];
        byParts.add(i, parts);
    }
}
void PayorIDDefTbl::clear() {
    clearRows();
    byPattern.clear();
}
void PayorIDDefTbl::reindex() {
    byPattern.clear();
    for (int i = 0; i < count; ++i) byPattern.add(i, (*this)[i].sPayorPattern);
}
void CPTInfoDefTbl::clear() {
    clearRows();
    byPattern.clear();
}
void CPTInfoDefTbl::reindex() {
    byPattern.clear();
    for (int i = 0; i < count; ++i) byPattern.add(i, (*this)[i].sCodePattern);
}
void VersionTbl::clear() {
    clearRows();
    byVersionKey.clear();
}

// True means that the file was opened; a missing section gives true with no rows. The lines come
// upper-cased from readFileWithTag, so the stored texts are upper case whatever the file holds.
bool loadSectionRows(const CString& fileName, const SectionLayout& layout, std::vector<std::vector<CString>>& rows) {
    rows.clear();
    // Names come from parameters and tables written for a case-blind file
    // system: the file is found whatever the case of its name.
    std::ifstream in(vq::resolvePath(fileName.str()), std::ios::binary);
    if (!in) {
        outputSystemError(CString(layout.openFailMsg) + fileName);
        return false;
    }
    const CString start = CString("<START_") + layout.section + ">";
    const CString end = CString("<END_") + layout.section + ">";
    bool notFound = readStartTag(in, start);
    CString line;
    while (readFileWithTag(in, notFound, end, line)) {
        // Lines past the capacity are read and dropped without a log entry.
        if (static_cast<int>(rows.size()) >= layout.capacity) continue;
        // A fresh row per line: a value the line lacks is empty, never the
        // value an earlier line left in the same row.
        std::vector<CString> values(static_cast<std::size_t>(layout.columns));
        int idx = 0;
        // With 4 columns, "A,,C" takes idx through 1, 2 and -1 and gives "A", "", "C"; the fourth
        // value stays empty. Values past the last column are ignored.
        for (int c = 0; c < layout.columns && idx >= 0; ++c) idx = getNxtVal(line, idx, ',', values[static_cast<std::size_t>(c)]);
        if (!layout.keepEmptyFirst && (values.empty() || values[0].IsEmpty())) continue;
        rows.push_back(std::move(values));
    }
    return true;
}

// "A-B" gives "A", "B" and empty parts after them; "A--C" gives an empty second part. The parts
// are emptied first because the loop returns at the last one found. Text after a dash that ends
// the final part is dropped.
void splitPayID(const CString& id, CString (&parts)[kPayIDParts]) {
    for (auto& p : parts) p.Empty();
    const std::string& s = id.str();
    std::size_t from = 0;
    for (int k = 0; k < kPayIDParts; ++k) {
        std::size_t dash = s.find('-', from);
        if (dash == std::string::npos) {
            parts[k] = CString(std::string_view(s).substr(from));
            return;
        }
        parts[k] = CString(std::string_view(s).substr(from, dash - from));
        from = dash + 1;
    }
}

namespace {

// Where one column of a section goes in a table's row: a text, or a whole
// number read with CStringToInt (empty or non-numeric text reads as 0).
template <class Row>
struct Column {
    CString Row::*text = nullptr;
    int Row::*number = nullptr;
};
template <class Row>
constexpr Column<Row> T(CString Row::*m) { return {m, nullptr}; }
template <class Row>
constexpr Column<Row> N(int Row::*m) { return {nullptr, m}; }

// Cols has to equal the number of columns listed: with a shorter list the rest would have two null
// pointers, and number is used untested when text is null. The table comes in as its RefTable
// part, so the loader has to clear the index itself.
template <class Row, std::size_t Cols>
void loadTable(const CString& fileName, const char* section, int capacity, bool keepEmptyFirst, const char* msg,
               const std::array<Column<Row>, Cols>& cols, RefTable<Row>& table) {
    table.clearRows();
    std::vector<std::vector<CString>> rows;
    SectionLayout layout{section, static_cast<int>(Cols), capacity, keepEmptyFirst, msg};
    if (!loadSectionRows(fileName, layout, rows)) return;
    table.rows.reserve(rows.size());
    for (auto& values : rows) {
        Row r{};
        for (std::size_t c = 0; c < Cols; ++c) {
            if (cols[c].text) r.*(cols[c].text) = std::move(values[c]);
            else r.*(cols[c].number) = CStringToInt(values[c]);
        }
        table.rows.push_back(std::move(r));
    }
    table.count = static_cast<int>(table.rows.size());
}

// A key made of two texts that cannot collide with another pair.
std::string pairKey(const CString& a, const CString& b) { return a.str() + '\0' + b.str(); }

}  // namespace

// emplace keeps the first row of a code, so a later row with the same code stays in the table but
// is not found by findFacility.
void loadFacCtlTbl(CString fileName) {
    stFacTbl.clear();
    using R = stFacility;
    loadTable<R, 4>(fileName, "FAC_CTL", kMaxFacRows, false, "Cannot open facility control file ",
                    {T(&R::sFacCode), T(&R::sFacID), T(&R::sPOS), T(&R::sFacExtra)}, stFacTbl);
    for (int i = 0; i < stFacTbl.count; ++i) stFacTbl.byCode.emplace(stFacTbl[i].sFacCode.str(), i);
}

void loadProvCtlTbl(CString fileName) {
    stProvTbl.clear();
    using R = stProvider;
    loadTable<R, 7>(fileName, "PROV_CTL", kMaxProvRows, false, "Cannot open provider control file ",
                    {T(&R::sProvCode), T(&R::sReferFlag), T(&R::sTaxIDType), T(&R::sTaxID), T(&R::sLicIDType),
                     T(&R::sLicID), T(&R::sProvExtra)},
                    stProvTbl);
    // One code may have an N row and a Y row, each found in its own index. A row with another flag
    // stays in the table but is in neither.
    for (int i = 0; i < stProvTbl.count; ++i) {
        const CString& flag = stProvTbl[i].sReferFlag;
        if (flag == "N" || flag == "n") stProvTbl.byCodeN.emplace(stProvTbl[i].sProvCode.str(), i);
        else if (flag == "Y" || flag == "y") stProvTbl.byCodeY.emplace(stProvTbl[i].sProvCode.str(), i);
    }
}

void loadProcedureTbl(CString fileName) {
    stProcTbl.clear();
    using R = ProcedureRow;
    loadTable<R, 3>(fileName, "PROCEDURE_CTL", kMaxProcRows, true, "Cannot open procedure control file ",
                    {T(&R::sCodePattern), T(&R::sReplacement), T(&R::sProcExtra)}, stProcTbl);
    stProcTbl.reindex();
}

void loadPayTbl(CString fileName) {
    stPayTbl.clear();
    using R = PayRow;
    loadTable<R, 3>(fileName, "PAY_CTL", kMaxPayRows, true, "Cannot open pay table control file ",
                    {T(&R::sPayID), T(&R::sAllowed), T(&R::sPaid)}, stPayTbl);
    // Splitting comes before reindex, which would otherwise index empty parts.
    for (auto& r : stPayTbl.rows) splitPayID(r.sPayID, r.sIDPart);
    stPayTbl.reindex();
}

void loadIDValidationTbl(CString fileName) {
    stInsIDChkDefTbl.clear();
    using R = InsIDChkDef;
    loadTable<R, 11>(fileName, "INS_ID_CHK_DEF_CTL", kMaxInsIDChkDefRows, false,
                     "Cannot open Insurance ID Check Defintion control file ",
                     {T(&R::sIDType), T(&R::sPayorID), N(&R::iMinLen), N(&R::iMaxLen), N(&R::iMinDigits),
                      N(&R::iMaxDigits), N(&R::iMinAlpha), N(&R::iMaxAlpha), N(&R::iMinAlnum), N(&R::iMaxAlnum),
                      T(&R::sPattern)},
                     stInsIDChkDefTbl);
    for (int i = 0; i < stInsIDChkDefTbl.count; ++i)
        stInsIDChkDefTbl.byIDType[stInsIDChkDefTbl[i].sIDType.str()].push_back(i);
}

void loadPayorIDTbl(CString fileName) {
    stPayorIDDefTbl.clear();
    using R = PayorIDRow;
    loadTable<R, 3>(fileName, "PAYOR_ID_CTL", kMaxPayorIDRows, false, "Cannot open PayorID Defintion control file ",
                    {T(&R::sPayorPattern), T(&R::sPayorType), T(&R::sOtherPayorType)}, stPayorIDDefTbl);
    stPayorIDDefTbl.reindex();
}

void loadProvLicTypeTbl(CString fileName) {
    stProvLicTypeTbl.clear();
    using R = ProvLicTypeRow;
    loadTable<R, 7>(fileName, "PROV_LIC_TYPE_CTL", kMaxProvLicTypeRows, false,
                    "Cannot open Physician License Replacement File Defintion control file ",
                    {T(&R::sLicCode), T(&R::sPayorPattern), T(&R::sInsName), T(&R::sIDPattern), T(&R::sIDLength),
                     T(&R::sLicType), T(&R::sStripCount)},
                    stProvLicTypeTbl);
    // The rows of a code are listed in file order for rowsOfCode, duplicates included.
    for (int i = 0; i < stProvLicTypeTbl.count; ++i)
        stProvLicTypeTbl.byLicCode[stProvLicTypeTbl[i].sLicCode.str()].push_back(i);
}

void loadVersionTbl(CString fileName) {
    stVersionTbl.clear();
    using R = VersionRow;
    loadTable<R, 3>(fileName, "VERSION_TBL", kMaxVersionRows, false,
                    "Cannot open Lytec Version Control File Defintion control file ",
                    {T(&R::sVersion), T(&R::sKey), T(&R::sVarName)}, stVersionTbl);
    for (int i = 0; i < stVersionTbl.count; ++i)
        stVersionTbl.byVersionKey.emplace(pairKey(stVersionTbl[i].sVersion, stVersionTbl[i].sKey), i);
}

void loadCPTInfoTbl(CString fileName) {
    stCPTInfoDefTbl.clear();
    using R = CPTInfoRow;
    loadTable<R, 1>(fileName, "CPT_INFO_CTL", kMaxCPTInfoRows, false, "Cannot open CPT Info control file ",
                    {T(&R::sCodePattern)}, stCPTInfoDefTbl);
    stCPTInfoDefTbl.reindex();
}

// Calls each table's own clear, so that the indexes go with the rows. Pointers from the find
// functions are not valid afterwards.
void clearRefTables() {
    stFacTbl.clear();
    stProvTbl.clear();
    stProcTbl.clear();
    stPayTbl.clear();
    stInsIDChkDefTbl.clear();
    stPayorIDDefTbl.clear();
    stProvLicTypeTbl.clear();
    stVersionTbl.clear();
    stCPTInfoDefTbl.clear();
}

// The comparison is exact and the loaded codes are upper case, so a lower-case code finds nothing.
// The pointer is into the table and holds until the next load or clear.
const stFacility* findFacility(const CString& code) {
    auto it = stFacTbl.byCode.find(code.str());
    return it == stFacTbl.byCode.end() ? nullptr : &stFacTbl[it->second];
}

// There is no fallback: a code with only an N row gives null when referring is true.
const stProvider* findProvider(const CString& code, bool referring) {
    const auto& index = referring ? stProvTbl.byCodeY : stProvTbl.byCodeN;
    auto it = index.find(code.str());
    return it == index.end() ? nullptr : &stProvTbl[it->second];
}

const VersionRow* findVersionRow(const CString& version, const CString& key) {
    auto it = stVersionTbl.byVersionKey.find(pairKey(version, key));
    return it == stVersionTbl.byVersionKey.end() ? nullptr : &stVersionTbl[it->second];
}

// The first fitting row in file order wins, so a "*" row above the row for payer "123" hides it.
// Only a lone "*" stands for any payer; "12*" is compared as plain text.
const InsIDChkDef* findIDValidationRule(const CString& idType, const CString& payer) {
    auto it = stInsIDChkDefTbl.byIDType.find(idType.str());
    if (it == stInsIDChkDefTbl.byIDType.end()) return nullptr;
    for (int i : it->second) {
        const InsIDChkDef& r = stInsIDChkDefTbl[i];
        if (r.sPayorID == "*" || r.sPayorID == payer) return &r;
    }
    return nullptr;
}
