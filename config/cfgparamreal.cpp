/*
 * Turns a legacy parameter file into database rows by way of a fixed array of named slots.
 * loadFromFile fills the slots from the lines of the file and then lays two groups of insurance
 * defaults over them, all through setVal, so the last writer of a slot wins. saveToSql writes what
 * the slots hold at that moment, under the insurance found in the INSDIR slot, so loading has to
 * come first.
 */
#include "config/cfgparamreal.h"

#include <fstream>

#include "config/configdb.h"
#include "config/insdefault.h"
#include "config/vqsql.h"
#include "platform/db.h"
#include "platform/paths.h"
#include "tables/ctlfile.h"

namespace ConfigParamreal {

namespace {
// Slot names by index; empty slots never match a tag.
const char* const kTagNames[CCfgParamreal::kSlots] = {
    "NAME", "SOFT", "SOFTVRS", "CONTACTNAME", "CONTACTPHONE", "RPTCTL", "ERRCTL", "FACTBL", "PROVTBL",
    "ANSIELEMENT", "ANSICOMPONENT", "ANSILINEEND", "INSTYPE", "ETIN", "MODPHONE", "MODRETRIES", "MODWAIT",
    "INSGRPPRACT", "INSPAYRATE", "RECTYPE", "RECNAME_ISA08", "RECNAME_GS03", "RECNAME_SHORT", "TEST", "SPECID",
    "LOC", "POS", "NINETYDAY", "SAEXCP", "PROVIDTYPE", "INSDIR", "MEDICAIDID", "SENDTYPE_ISA05", "SENDID_ISA06",
    "SENDNAME_GS02", "SUBMITTER_NAME", "INS_PAYOR_NAME", "PRACTICE_TAX_TYPE", "UPLOADPROTOCOL",
    "DOWNLOADPROTOCOL", "EXTRACRLF", "BILLFILEDIR", "SENTBYVARNOQUISTE", "CLAIMSFILENAME", "INSPAYORID",
    "USEINSPAYORID", "PRIMPAYORID", "USEPRIMPAYORID", "TAXONOMY", "REVENUECODE", "PROCTBL", "DOWNLOADDIR",
    "RPTNAME", "WEBCONNECT", "PREFIX", "NOGROUP", "PAYTBL", "PROVLICTYPECTL", "CLM01VALUE", "REFEAVALUE",
    "REF6RVALUE", "KEEPCASCO", "PRACTICENAME", "RPLCTLTBL", "RPLVALUESTBL", "ONEBATCH", "ONLYPROC", "ONLYRATE",
    "RATEMATCH1", "RATEMATCH2", "RATEMATCH3", "RATEMATCH4", "RATEMATCH5", "REMITCHARTREPLACE", "NEWLINETBL", "NPI",
    "PAYMATCH1", "PAYMATCH2", "PAYMATCH3", "PAYMATCH4", "PAYMATCH5", "NPIREF", "NPINM109", "VERSIONSETTING",
    "USEACCEPTASSIGN", "REASONSEC", "TAXIDTBL", "PRIMWOCONTYN", "PRIMWOCONTPTTYPE", "", "", "", "NONPITBL",
    "DLINKPAY", "SQLPASS", "SQLCAT", "SQLDATASOURCE", "ALLOWINSMINADJ", "REMOVEMA07", "PRACTICETBL",
    "SENDID_ISA06_OVR", "", "", "", "", "", "", "", "", ""};
}  // namespace

CCfgParamreal::CCfgParamreal() {
    // Names are set once here; reset clears only the values and the file name, so the slots stay
    // usable.
    for (int i = 0; i < kSlots; ++i) m_tag[static_cast<std::size_t>(i)] = kTagNames[i];
    reset();
}

void CCfgParamreal::reset() {
    for (auto& v : m_value) v.Empty();
    m_fileName.Empty();
}

int CCfgParamreal::setVal(const CString& tag, const CString& value) {
    // Unused slots are named by an empty string, so without this test an empty tag would match the
    // first of them.
    if (tag.IsEmpty()) return kSlots;
    for (int i = 0; i < kSlots; ++i)
        if (m_tag[static_cast<std::size_t>(i)] == tag) {
            m_value[static_cast<std::size_t>(i)] = value;
            return i;
        }
    // One past the last index, so 110 where the slots run from 0 to 109; callers compare with it
    // to report an unknown tag.
    return kSlots;
}

CString CCfgParamreal::getVal(const CString& tag) const {
    for (int i = 0; i < kSlots; ++i)
        if (!tag.IsEmpty() && m_tag[static_cast<std::size_t>(i)] == tag) return m_value[static_cast<std::size_t>(i)];
    return {};
}

// Success is -1 and failure 0, unlike CCfgParam::loadFromFile, where 0 is success. Nothing is
// reset here, so slots that get no new value keep the one they had.
int CCfgParamreal::loadFromFile(const CString& fileName) {
    std::ifstream in(vq::resolvePath(fileName.str()), std::ios::binary);
    if (!in) {
        // A missing file with "defaultconfig" in its name is passed over in silence; the answer is
        // 0 either way.
        if (fileName.Find("defaultconfig") < 0) outputSystemError("Error openning config file.  File " + fileName);
        return 0;
    }
    CString line, recName;
    while (readDirectiveLine(in, line)) {
        if (!notCommentLine(line)) continue;
        CString tag;
        int colon = getTagID(line, tag);
        if (colon < 0) continue;
        tag.MakeUpper();
        CString value = getTagVal(line, colon);
        if (tag == "RECNAME_GS03") recName = value;
        // An unknown tag is reported, and the rest of the file is still read.
        if (setVal(tag, value) == kSlots)
            outputSystemError("Tag <" + tag + "> in config file " + fileName + " is invalid");
    }
    m_fileName = fileName;
    // Defaults replace what the file said: with X in the file, Y under the receiver and Z under
    // SYSTEM for one tag, the slot ends as Z.
    loadFromInsDefaultTbl(recName);
    loadFromInsDefaultTbl("SYSTEM");
    return -1;
}

int CCfgParamreal::loadFromInsDefaultTbl(const CString& insID) {
    CCfgInsDefault rows = CConfigInsDefault.getAllInsID(insID);
    for (int i = 0; i < rows.getTotalEntries(); ++i)
        if (setVal(rows.getSpecificTag(i), rows.getSpecificVal(i)) == kSlots)
            outputSystemError("Tag <" + rows.getSpecificTag(i) + "> in Ins Default file is invalid");
    return 0;
}

bool CCfgParamreal::saveToSql(const CString& practiceIn) {
    CString practice = practiceIn;
    practice.Trim(' ');
    CString insurance = getVal("INSDIR");
    insurance.Trim(' ');
    // Rows under an empty insurance would belong to no configuration.
    if (insurance.IsEmpty()) {
        outputSystemError("Cannot save converted configuration " + m_fileName + ": it names no insurance (INSDIR)");
        return false;
    }
    VqSQLHandler h = VqSQLHandler::getHandler();
    if (!connectOrNote(h)) return false;
    // One transaction: a failure part-way leaves the configuration as it was.
    try {
        vq::db::Transaction tx(h.getConnection());
        for (int i = 0; i < kSlots; ++i) {
            CString v = m_value[static_cast<std::size_t>(i)];
            // Tested before the trim, so a value of spaces only is written as an empty one. A
            // skipped slot sends nothing, so a row from an earlier save stays.
            if (v.IsEmpty()) continue;
            CString t = m_tag[static_cast<std::size_t>(i)];
            t.Trim(' ');
            v.Trim(' ');
            ConfigDb::callProcedure(h.getConnection(), ConfigDb::Procedure::ConfigValues,
                                    {practice.str(), insurance.str(), t.str(), v.str()});
        }
        tx.commit();
    } catch (const vq::db::DbError& e) {
        // tx is already destroyed when the handler runs, so the transaction is over before the
        // disconnect.
        outputSystemError(CString("Cannot save converted configuration: ") + e.what());
        h.disconnect();
        return false;
    }
    h.disconnect();
    return true;
}

}  // namespace ConfigParamreal
