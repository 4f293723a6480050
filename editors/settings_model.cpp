/*
 * Shows and edits configuration values tag by tag, respecting which level may change which tag.
 * Each tab supplies a fixed table of its tags; getValue turns a stored value into the text shown,
 * and setValue turns edited text back and stores it in the working set. Both look up the tag's
 * definition for its list of values or maximum length, so the definitions must be loaded before
 * the tabs are used. GetStandardValues offers the same labels that setValue translates back. The
 * last function reduces a chosen path to its file name.
 */
#include "editors/settings_model.h"

#include "editors/tag_defs.h"

namespace Maintenance {

using M = PropertyMark;

// Static, so all converters share one working set at a time; null until some code points it at
// one.
ConfigParam::CCfgParam* ValueConverter::config_param = nullptr;

// Compares the working set's level with the tag's own level. Level s may change every tag, i all
// but those of s, and c only those of c. So at level c a tag of level i is read-only, while at
// level i a tag of level c can be edited. An unknown level can change only tags that bear the very
// same level.
bool isWritableIn(const ConfigParam::CCfgParam* cfg, const std::string& tag) {
    std::string L = cfg ? cfg->getCurrentLevel() : std::string();
    std::string R = cfg ? cfg->getTagLevel(tag) : std::string();
    // Also the answer without a configuration: both texts are then empty and match. A caller that
    // goes on to store a value has to check for null itself.
    if (L == R) return true;
    if (L == "s") return true;
    if (L == "c") return false;
    if (L == "i") return R != "s";
    return false;
}

// The tables mark a property List by its usual kind, but a free-form definition has no values to
// pick from, so such a property is edited as Text. The other marks pass unchanged, even for a
// free-form tag: a Folder stays a Folder.
PropertyMark effectiveMark(const PropertyInfo& p) {
    if (p.mark == PropertyMark::List && Tag::getTagParameters(p.name).isFreeForm()) return PropertyMark::Text;
    return p.mark;
}

// Compares names exactly, case included, so "dme" does not find "DME". The tabs below return
// static tables, so a pointer into them stays valid until the program ends; an unknown name gives
// null.
const PropertyInfo* Category::property(const std::string& name) const {
    for (const auto& p : properties())
        if (name == p.name) return &p;
    return nullptr;
}

// Builds the text for display, not the stored value. For a tag with a list of values the first
// entry equal to the stored value supplies its label, and a value not in the list is shown as it
// is. Without a configuration the text is empty.
std::string Category::getValue(const std::string& tag) const {
    std::string text = cfg ? cfg->getValManaged(tag) : std::string();
    Tag def = Tag::getTagParameters(tag);
    if (!def.isFreeForm())
        for (const auto& v : def.getValidValues())
            if (v.getValue() == text) {
                text = v.getHumanReadableValue();
                break;
            }
    if (isWritable(tag)) return text;
    // Marks a value that another level controls. At level c, a tag of level i storing "Y" with the
    // label "Yes" is shown as "(Insurance) Yes"; a read-only tag of a level other than i gets
    // "(System)". The prefix cannot reach the configuration through setValue, which turns
    // read-only tags away.
    std::string prefix = cfg && cfg->getTagLevel(tag) == "i" ? "(Insurance)" : "(System)";
    return prefix + " " + text;
}

// Reverses getValue: a label is translated to its stored value, and text matching no label is
// passed on as it is. The value is taken by copy because it may be translated or cut before
// storing. A read-only tag returns at once, without a message.
SetValueResult Category::setValue(const std::string& tag, std::string value) {
    SetValueResult out;
    if (!isWritable(tag)) return out;
    Tag def = Tag::getTagParameters(tag);
    if (!def.isFreeForm()) {
        for (const auto& v : def.getValidValues())
            if (value == v.getHumanReadableValue()) value = v.getValue();
    } else if (value.size() > static_cast<std::size_t>(def.getMaxLength() < 0 ? 0 : def.getMaxLength())) {
        // Cuts free-form text to the maximum length, a negative maximum counting as 0. With a
        // maximum of 5, "ABCDEFG" becomes "ABCDE" and a message gives the limit. The shortened
        // text is still stored, so a result can carry a message and be stored as well.
        value.resize(static_cast<std::size_t>(def.getMaxLength() < 0 ? 0 : def.getMaxLength()));
        out.messages.push_back(kMaxLengthMessage + std::to_string(def.getMaxLength()));
    }
    // The null test comes first, so setVal is not called without a configuration. Both that case
    // and a result of -1 give the same error message and leave stored unset.
    if (!cfg || cfg->setVal(CString(tag), CString(value)) == -1) {
        out.messages.push_back(kSetValueError);
        return out;
    }
    out.stored = true;
    return out;
}

// Builds the drop-down entries as labels in the order of the definition, not as stored values,
// since setValue expects labels. A read-only tag gets one entry saying that it is overridden.
std::vector<std::string> ValueConverter::GetStandardValues(const std::string& tag) {
    if (!isWritable(tag)) return {kOverriddenEntry};
    std::vector<std::string> out;
    Tag def = Tag::getTagParameters(tag);
    if (!def.isFreeForm())
        for (const auto& v : def.getValidValues()) out.push_back(v.getHumanReadableValue());
    // The empty entry comes last and lets the user clear the value; for a free-form tag it is the
    // only entry.
    out.emplace_back();
    return out;
}

// ---- the properties of each tab ------------------------------------------

const std::vector<PropertyInfo>& CategoryPractice::properties() const {
    // The leading digits make a sort by title give the same order as the declarations here. A new
    // group needs a number that fits this sequence.
    static const char* g1 = "1 General Settings";
    static const char* g2 = "2 Claims Sent through the internet";
    static const char* g3 = "3 Auto Posting ERA Settings";
    static const char* g4 = "4 Secondary claim Settings";
    static const char* g5 = "5 Medicare Secondary only";
    static const char* g6 = "6 Medicaid Settings";
    static const char* g7 = "7 Medicaid Clinic Settings";
    static const char* g8 = "8 Physical Address Override";
    // Built once, on the first call, and then shared. The first text of a row is the tag under
    // which the value is read and stored, so renaming it would cut the property off from its
    // configuration value; the texts after it can be reworded freely. The mark at the end chooses
    // the editor, subject to effectiveMark.
    static const std::vector<PropertyInfo> p = {
        {"billfiledir", g1, "billing file folder", "folder the billing files are exported to", M::Folder},
        {"vqbasepath", g1, "base folder", "folder under which every practice's working folder lies", M::Folder},
        {"contactname", g1, "contact name", "name of the person the insurance company may contact", M::Text},
        {"contactphone", g1, "contact phone", "phone number of the contact person", M::Text},
        {"faccodequalif", g1, "facility code qualifier", "qualifier of the facility code", M::Text},
        {"name", g1, "configuration name *", "name shown in the title of the main window", M::Text},
        {"patsigsource", g1, "patient signature source", "patient signature source code", M::Text},
        {"practicename", g1, "practice name", "name of the practice as sent to the insurance company", M::Text},
        {"rptname", g1, "report name", "name printed on the reports", M::Text},
        {"sendid_isa06", g1, "sender id (ISA06)", "interchange sender id given by the insurance company", M::Text},
        {"sentbyvarnoquiste", g1, "sent by Varnoquiste?", "Y = the claims are sent by Varnoquiste", M::List},
        {"submitter_name", g1, "submitter name", "name of the submitter", M::Text},
        {"versionsetting", g1, "version setting", "version rules to apply to the claims", M::List},
        {"claimsfilename", g2, "claims file name", "cumulative claims file gathered for sending", M::File},
        {"downloaddir", g2, "download folder", "folder the responses are downloaded to", M::Folder},
        {"webconnect", g2, "sent through the internet?", "Y = the claims are sent through the internet", M::List},
        {"clm01value", g3, "CLM01 value", "what the ERA files return as the claim number", M::List},
        {"ref6rvalue", g3, "REF*6R value", "what the ERA files return as the line control number", M::List},
        {"refeavalue", g3, "REF*EA value", "what the ERA files return as the medical record number", M::List},
        {"inspayrate", g4, "insurance pay rate", "rate of the primary payment", M::Text},
        {"primpayorid", g4, "primary payer id", "payer id of the primary insurance", M::List},
        {"secpayzeroisdeduct", g4, "zero secondary payment is deductible?", "Y = a zero payment counts as deductible", M::List},
        {"totpayasline1", g4, "total payment as line 1?", "Y = the total payment is put on the first line", M::List},
        {"useprimpayorid", g4, "use primary payer id?", "Y = use the primary payer id", M::List},
        {"reasonsec", g5, "reason for secondary", "Medicare secondary reason code", M::List},
        {"factbl", g6, "facility table", "table file of the facilities", M::TableFile},
        {"loc", g6, "location", "location code", M::Text},
        {"ninetyday", g6, "ninety-day rule", "ninety-day exception rule", M::List},
        {"ninetyday2", g6, "ninety-day rule 2", "second ninety-day exception rule", M::List},
        {"nonpitbl", g6, "NoNPI table", "table file of the providers billed without an NPI", M::TableFile},
        {"saexcp", g6, "service authorization exception", "service authorization exception code", M::Text},
        {"frequencycode", g7, "frequency code", "claim frequency code", M::List},
        {"onlyrate", g7, "only rate", "rate applied only", M::Text},
        {"pos", g7, "place of service", "place of service code", M::Text},
        {"primwocontpttype", g7, "primary without contract patient type", "patient type without contract", M::Text},
        {"primwocontyn", g7, "primary without contract?", "Y = primary without contract", M::List},
        {"proctbl", g7, "procedure table", "table file of the procedures", M::TableFile},
        {"ratematch1", g7, "rate match 1", "first rate match field", M::List},
        {"ratematch2", g7, "rate match 2", "second rate match field", M::List},
        {"ratematch3", g7, "rate match 3", "third rate match field", M::List},
        {"ratematch4", g7, "rate match 4", "fourth rate match field", M::List},
        {"ratematch5", g7, "rate match 5", "fifth rate match field", M::List},
        {"revenuecode", g7, "revenue code", "revenue code of the clinic", M::Text},
        {"physicalAdd1", g8, "address line 1", "physical address, first line", M::Text},
        {"physicalAdd2", g8, "address line 2", "physical address, second line", M::Text},
        {"physicalCity", g8, "city", "physical address, city", M::Text},
        {"physicalName", g8, "name", "physical address, name", M::Text},
        {"physicalState", g8, "state", "physical address, state", M::Text},
        {"physicalZip", g8, "zip code", "physical address, zip code", M::Text},
    };
    return p;
}

const std::vector<PropertyInfo>& CategoryOptional::properties() const {
    static const char* ga = "Advanced replacement control";
    static const char* gm = "Claims Sent through a modem";
    static const char* gg = "General Optional settings";
    static const char* gs = "SQL Payment settings";
    static const char* gp = "Secondary Payments";
    // A List mark here is not final: modphone, for instance, is edited as Text when its definition
    // is free-form. sqlpass is the one property marked Masked, and effectiveMark keeps that mark
    // whatever its definition says.
    static const std::vector<PropertyInfo> p = {
        {"rplctltbl", ga, "replacement control table", "table file of the replacement rules", M::TableFile},
        {"rplvaluestbl", ga, "replacement values table", "table file of the replacement values", M::TableFile},
        {"downloadprotocol", gm, "download protocol", "file transfer protocol of downloads", M::List},
        {"modphone", gm, "modem phone number", "number the modem dials", M::List},
        {"modretries", gm, "modem retries", "how often the modem redials", M::Text},
        {"modwait", gm, "modem wait", "seconds to wait for the connection", M::Text},
        {"uploadprotocol", gm, "upload protocol", "file transfer protocol of uploads", M::List},
        {"nogroup", gg, "no group?", "Y = send no group number", M::List},
        {"onediag", gg, "one diagnosis?", "Y = send one diagnosis per claim", M::List},
        {"practice_tax_type", gg, "practice tax type", "kind of the practice's tax id", M::List},
        {"procreplace", gg, "procedure replacement table", "table file of procedure replacements", M::TableFile},
        {"taxidtbl", gg, "tax id table", "table file of the tax ids", M::TableFile},
        {"useacceptassign", gg, "Always accept assignment?",
         "Y = Accept assignment always; N = use billing system's accept assignment flag; The default is N.", M::List},
        {"allowinsminadj", gs, "allow insurance minimum adjustment?", "Y = allowed", M::List},
        {"billovrallowforline", gs, "bill override allowed for line?", "Y = allowed", M::List},
        {"dlinkpay", gs, "payments from the practice database?", "Y = payments are read from the practice database", M::List},
        {"incclaimlvlpay", gs, "include claim-level payment?", "Y = included", M::List},
        {"mustovrallowif0pay", gs, "override allowed if zero payment?", "Y = must override", M::List},
        {"nocustorigref", gs, "no custom original reference?", "Y = none", M::List},
        {"nopayoverride", gs, "no payment override?", "Y = no override", M::List},
        {"priminspayonly", gs, "primary insurance payment only?", "Y = only the primary payment", M::List},
        {"scrubber", gs, "scrubber", "Y = apply the scrub rules", M::List},
        {"sqlclaimpayonly", gs, "claim payment only?", "Y = only claim payments", M::List},
        {"sqldeductnote", gs, "deductible note?", "Y = use the deductible note", M::List},
        {"sqltranovr", gs, "transaction override?", "Y = override", M::List},
        {"suppressAdjudDate", gs, "suppress adjudication date?", "Y = suppressed", M::List},
        {"sqldatasource", gs, "SQL data source", "practice datasource which is often your computer name\\LYTEC_SQL",
         M::Text},
        {"sqlpass", gs, "SQL password", "password of the practice database", M::Masked},
        {"paymatch1", gp, "pay match 1", "first pay-table match field", M::List},
        {"paymatch2", gp, "pay match 2", "second pay-table match field", M::List},
        {"paymatch3", gp, "pay match 3", "third pay-table match field", M::List},
        {"paymatch4", gp, "pay match 4", "fourth pay-table match field", M::List},
        {"paymatch5", gp, "pay match 5", "fifth pay-table match field", M::List},
        {"paytbl", gp, "pay table", "pay table file", M::File},
    };
    return p;
}

const std::vector<PropertyInfo>& CategoryStandard::properties() const {
    static const char* gb = "Billing Software ";
    static const char* gi = "Insurance Control";
    static const char* gn = "NPI Settings";
    static const char* gr = "Remittance System Control ";
    static const char* gs = "System Control";
    // Differs from gs only by the blank at its end, which makes it a separate title when groups
    // are told apart by their text. Trimming it would move ICD10_Start in among the separator and
    // control-table settings.
    static const char* gs2 = "System Control ";
    // Descriptions shared by many rows, so a change here shows on each property that uses them;
    // onebatch and specid have texts of their own within the same group.
    static const char* ic = "insurance control setting";
    static const char* fc = "used for internal file control; specified by the insurance company";
    // Tags keep their mixed case, as in DME, recname_NM109_40 and ICD10_Start, because
    // Category::property compares them exactly.
    static const std::vector<PropertyInfo> p = {
        {"soft", gb, "billing software", "the billing software that exported the file", M::List},
        {"softvrs", gb, "billing software version", "version of the billing software", M::Text},
        {"DME", gi, "durable medical equipment?", ic, M::List},
        {"ins_payor_name", gi, "insurance payer name", ic, M::List},
        {"insdir", gi, "insurance folder", ic, M::List},
        {"inspayorid", gi, "insurance payer id", ic, M::List},
        {"instype", gi, "insurance type", ic, M::List},
        {"noadjallowed", gi, "no adjustment allowed?", ic, M::List},
        {"onebatch", gi, "send only one batch per transmission",
         "Should always be yes. If no, then new testing must be done. Send as one batch (one BHT)", M::List},
        {"specid", gi, "X12 version id *", "X12 version of the claim file", M::List},
        {"usevqpayorname", gi, "use Varnoquiste payer name?", ic, M::List},
        {"useinspayorid", gi, "use insurance payer id?", ic, M::List},
        {"prefix", gi, "prefix", ic, M::Text},
        {"providtype", gi, "provider id type", ic, M::Text},
        {"provlictypectl", gi, "provider licence type table", ic, M::Text},
        {"provtbl", gi, "provider table", ic, M::Text},
        {"recname_gs03", gi, "receiver id (GS03)", ic, M::Text},
        {"recname_isa08", gi, "receiver id (ISA08) *", ic, M::Text},
        {"recname_NM109_40", gi, "receiver id (NM109)", ic, M::Text},
        {"recname_short", gi, "receiver short name", ic, M::Text},
        {"rectype", gi, "receiver type", ic, M::Text},
        {"sendid_isa06_ovr", gi, "sender id override (ISA06)", ic, M::Text},
        {"sendtype_isa05", gi, "sender id qualifier (ISA05)", ic, M::Text},
        {"taxonomy", gi, "taxonomy", ic, M::Text},
        {"npi", gn, "send NPI?", "NPI setting", M::List},
        {"npinm109", gn, "NPI in NM109", "NPI setting", M::List},
        {"npiref", gn, "Put NPI in ref02 *", "T = NPI & tax id (should always be T) ", M::List},
        {"extracrlf", gr, "extra line ends", "remittance file control", M::Text},
        {"keepcasco", gr, "keep CAS CO?", "remittance file control", M::List},
        {"remitchartreplace", gr, "replace chart number?", "remittance file control", M::List},
        {"ansicomponent", gs, "component separator (usually *) *", fc, M::List},
        {"ansielement", gs, "element separator (usually :) *", fc, M::List},
        {"ansilineend", gs, "end of line indicator(usually ~) *", fc, M::List},
        {"errctl", gs, "error control table", "error report control", M::List},
        {"rptctl", gs, "report control table", "claim report control", M::List},
        {"newlinetbl", gs, "new-line table", "table file of the new-line rules", M::Text},
        {"ICD10_Start", gs2, "Date to Start Using ICD 10",
         "claims with service dates earlier than this date will use ICD9, on or after will use ICD10", M::Text},
    };
    return p;
}

const std::vector<PropertyInfo>& CategoryTest::properties() const {
    // A table of one row; the group title stands in the row itself, as no other row shares it.
    static const std::vector<PropertyInfo> p = {
        {"test", "Test", "test flag *", "If this is set to test, your claims will not be paid and you will receive no EOB",
         M::List},
    };
    return p;
}

}  // namespace Maintenance

namespace FileNameEditorNamespace {
// Keeps only what follows the last separator, with both slash kinds accepted: "C:\data\fac.txt"
// and "data/fac.txt" both give "fac.txt", and a bare name is returned whole. Without a chosen path
// the present value stays. A path ending in a separator gives an empty name.
std::string FileNameEditorOverride::EditValue(const std::optional<std::string>& chosenPath, const std::string& value) {
    if (!chosenPath) return value;
    std::size_t slash = chosenPath->find_last_of("/\\");
    return slash == std::string::npos ? *chosenPath : chosenPath->substr(slash + 1);
}
}  // namespace FileNameEditorNamespace
