/*
 * Translates the program's state into enabled and disabled menu commands. The functions at the end
 * send fixed series of item and choice pairs through AppServices, and CMenuFlags spreads each item
 * over its command numbers and answers for a single command. Groups share commands, so the last
 * setting of a command wins and the order of pairs and calls matters.
 */
#include "app/menu_state.h"

#include <initializer_list>
#include <vector>

#include "app/resource_ids.h"
#include "config/cfgparam.h"
#include "platform/app_services.h"

namespace {

struct Group {
    int item;
    std::vector<int> commands;
};

// Which flags each MENU_ITEM sets.
const std::vector<Group>& groups() {
    // Groups overlap: 32771 belongs to MENU_FILE, MENU_TABLE_FILES and MENU_CHANGE_SETTINGS, so
    // setting one of them changes part of the others. A command added here also belongs in
    // kFlagged, or hasFlag will deny a flag that SetMenuItem stores.
    static const std::vector<Group> g = {
        {MENU_FILE, {32772, 32773, 32771, 32799, 32804, 32803, 32774, ID_FILE_MRU_FILE1, 32806, 32814, 32818}},
        {MENU_SETTINGS, {32776, 32810, 32813, 32812}},
        {MENU_RUN, {32777}},
        {MENU_VIEW, {32779, 32778, 32780}},
        {MENU_SENDRECEIVE, {32781, 32792, 32791, 32797}},
        {MENU_NEW_FROM_TEMPLATE, {32772}},
        {MENU_COPY_TABLE, {32773}},
        {MENU_TABLE_FILES, {32771, 32799, 32804, 32803, 32806}},
        {MENU_SELECT_BILLFILE, {32774}},
        {MENU_RECENT_FILES, {ID_FILE_MRU_FILE1}},
        {MENU_EDIT_PRACTICE, {32775}},
        {MENU_SELECT_PRACTICE, {32776}},
        {MENU_PROCESS, {32777}},
        {MENU_ERR_REPORTS, {32779}},
        {MENU_CLM_REPORTS, {32778}},
        {MENU_DOWNLOAD_FILES, {32780}},
        {MENU_CONNECT_NOW, {32781}},
        {MENU_PACKAGE, {32792}},
        {MENU_MARK_SENT, {32791}},
        {MENU_CONNECT_WEB, {32797}},
        {MENU_REMIT, {32808, 32809, 32811}},
        {MENU_CHANGE_SETTINGS, {32771, 32804}},
    };
    return g;
}

// The 27 commands that carry a flag; all start enabled.
constexpr int kFlagged[] = {32774, 32771, 32804, 32803, 32799, 32806, 32814, 32772, 32773,
                            ID_FILE_MRU_FILE1, 32775, 32776, 32810, 32813, 32812, 32777, 32779, 32778,
                            32780, 32781, 32792, 32791, 32797, 32808, 32809, 32811, 32818};

// Pairs are applied from left to right, which lets a narrow item correct a broad one set before
// it.
void set(vq::AppServices* app, std::initializer_list<std::pair<int, int>> items) {
    for (auto [item, choice] : items) app->SetMenuItem(item, choice);
}

}  // namespace

CMenuFlags::CMenuFlags() {
    for (int c : kFlagged) flags_[c] = MENU_ON;
}

void CMenuFlags::SetMenuItem(int item, int choice) {
    // An item without a group matches nothing and leaves the flags unchanged. Any choice other
    // than zero switches on.
    for (const Group& g : groups())
        if (g.item == item)
            for (int c : g.commands) flags_[c] = choice ? MENU_ON : MENU_OFF;
}

bool CMenuFlags::hasFlag(int command) {
    // The whole recent-file range counts as flagged, though only its first number is in kFlagged.
    if (command >= ID_FILE_MRU_FILE1 && command <= ID_FILE_MRU_LAST) return true;
    for (int c : kFlagged)
        if (c == command) return true;
    return false;
}

bool CMenuFlags::isEnabled(int command) const {
    // The third recent file, ID_FILE_MRU_FILE1 + 2, reads the flag of the first, the only one
    // stored.
    if (command >= ID_FILE_MRU_FILE1 && command <= ID_FILE_MRU_LAST) command = ID_FILE_MRU_FILE1;
    auto it = flags_.find(command);
    return it == flags_.end() || it->second != MENU_OFF;
}

void setRemitMenu(vq::AppServices* app) { app->SetMenuItem(MENU_REMIT, MENU_ON); }

void setTransmitMenu(vq::AppServices* app) {
    // The two ways of sending exclude each other, so all four items are set in both branches and
    // nothing remains from an earlier configuration. A missing or different value takes the second
    // branch.
    if (CConfigParam.getVal("SENTBYVARNOQUISTE") == "Y")
        set(app, {{MENU_CONNECT_NOW, MENU_ON}, {MENU_PACKAGE, MENU_OFF}, {MENU_MARK_SENT, MENU_OFF},
                  {MENU_CONNECT_WEB, MENU_OFF}});
    else
        set(app, {{MENU_CONNECT_NOW, MENU_OFF}, {MENU_PACKAGE, MENU_ON}, {MENU_MARK_SENT, MENU_ON},
                  {MENU_CONNECT_WEB, MENU_ON}});
}

// Run stays off: a usable working folder alone does not allow processing, which validConfigMenuSet
// switches on.
void validWorkDirMenuSet(vq::AppServices* app) {
    set(app, {{MENU_FILE, MENU_ON}, {MENU_SETTINGS, MENU_ON}, {MENU_RUN, MENU_OFF}, {MENU_VIEW, MENU_ON}});
    setRemitMenu(app);
    setTransmitMenu(app);
}

// With a bad configuration the user can still open files and settings, but not run.
void invalidConfigMenuSet(vq::AppServices* app) { validWorkDirMenuSet(app); }

void validConfigMenuSet(vq::AppServices* app) {
    set(app, {{MENU_FILE, MENU_ON}, {MENU_SETTINGS, MENU_ON}, {MENU_RUN, MENU_ON}, {MENU_VIEW, MENU_ON}});
    setRemitMenu(app);
    setTransmitMenu(app);
}

// The order is essential. MENU_SETTINGS switches off 32776 and MENU_FILE switches off 32771 and
// 32804; the later MENU_SELECT_PRACTICE and MENU_CHANGE_SETTINGS switch them on again. With those
// pairs first, the user would have no command left to choose another practice.
void invalidWorkDirMenuSet(vq::AppServices* app) {
    set(app, {{MENU_FILE, MENU_OFF}, {MENU_SETTINGS, MENU_OFF}, {MENU_RUN, MENU_OFF}, {MENU_VIEW, MENU_OFF},
              {MENU_SENDRECEIVE, MENU_OFF}, {MENU_REMIT, MENU_OFF}, {MENU_SELECT_PRACTICE, MENU_ON},
              {MENU_CHANGE_SETTINGS, MENU_ON}, {MENU_EDIT_PRACTICE, MENU_ON}});
}
