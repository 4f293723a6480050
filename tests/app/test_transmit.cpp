/*
 * Runs the transmit dialog against a simulated modem line and checks what becomes of the claim
 * file, the buttons, the terminal and the messages to the clerk. A test loads its upload settings
 * into the global CConfigParam, builds a Dialog, brings the line up with connectLine, sets the
 * answer of the file dialog and calls OnUpload. The transfer moves on only while the control is
 * polled, so waitIdle comes between OnUpload and the checks on a real transfer. Tests that depend
 * on the date also fix the process-wide clock and clear it again at their end.
 */
#include <gtest/gtest.h>

#include <optional>

#include "app/transmit.h"
#include "config/cfgparam.h"
#include "platform/clock.h"
#include "support/ptymodem.h"
#include "support/testenv.h"

namespace {

// Loads the settings at level "c" for practice "P" and insurance "I"; the records given by the
// tests carry the same level. It has to run before OnUpload, as the protocol and the extra lines
// of the upload come from here.
void params(std::vector<ConfigParam::CfgRecord> recs) { CConfigParam.load("c", "P", "I", std::move(recs)); }

// A dialog on a simulated line, with events wired as the window wires them.
struct Dialog {
    // The order of these members matters: they are destroyed in reverse, so the dialog goes before
    // the control it was given, and the control before the line whose device it uses.
    vqtest::Line line;
    vq::CommControl control;
    std::string chosen;  // what the file dialog answers
    // The starting text tells a file dialog that was never opened from one that was opened with an
    // empty name.
    std::string offeredName = "(not asked)";
    std::unique_ptr<CTransmitConnection> dlg;
    // The callbacks set up here capture this, so a Dialog has to stay where it was built; the
    // tests keep it as a local variable and never move it.
    Dialog(const std::string& sendDir, const std::string& recvDir, const std::string& defaultFile) {
        control.setDevice(line.device);
        // Small limits make a transfer that nobody answers give up while waitIdle is still
        // polling. The passes without a receiver depend on that.
        control.KermitTimeout = 1;
        control.KermitRetries = 3;
        control.TransferIdleTimeout = 3;
        dlg = std::make_unique<CTransmitConnection>(control, "CLINIC", "5551234", "123", "0", CString(sendDir),
                                                    CString(recvDir), CString(defaultFile),
                                                    [this](const std::string&, const std::string& offered) {
                                                        offeredName = offered;
                                                        return chosen;
                                                    });
        // The lambdas look up dlg when an event arrives, not when they are made, so the dialog has
        // to exist before the line can raise any event.
        control.setEvents({[this] { dlg->OnTapiConnect(); }, [this] { dlg->OnTapiPortClose(); },
                           [this](int e) { dlg->OnProtocolFinish(e); }, nullptr});
        dlg->setNotify([this](const std::string& m) { messages.push_back(m); });
        dlg->OnInitDialog();
    }
    std::vector<std::string> messages;
    // Polls until the transfer ends, for at most 6000 rounds of 5 ms, about 30 seconds plus the
    // time spent in poll. Running out of rounds is not reported here: the checks after the call
    // have to show it. With no transfer running it returns at once.
    void waitIdle() {
        for (int i = 0; i < 6000 && control.transferring(); ++i) {
            control.poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
};

}  // namespace

TEST(Transmit, ProtocolsAndSentNames) {
    struct P { const char* value; int number; };
    // The match is exact: "zmodem" in lower case gets 8 like an empty or Kermit setting, not the 7
    // of "ZMODEM".
    for (P p : {P{"NOPROTOCOL", 0}, P{"XMODEM", 1}, P{"ZMODEM", 7}, P{"", 8}, P{"KERMIT", 8}, P{"zmodem", 8}})
        EXPECT_EQ(setCurProtocol(p.value), p.number) << p.value;  // callers pass values upper-cased
    // The date goes in front of a .clm extension, but another extension is not split off: a.b
    // becomes a.b.20210715.sent.
    EXPECT_EQ(uploadSentName("/out/000000123.clm", "20210715"), "/out/000000123.20210715.clm.sent");
    EXPECT_EQ(uploadSentName("/out/a.b", "20210715"), "/out/a.b.20210715.sent");
}

TEST(Transmit, ButtonsFollowTheLineAndEditsAreCut) {
    vqtest::TempDir d;
    Dialog t(d.path(), d.path(), "");
    EXPECT_EQ(t.dlg->attempts(), 123);  // the dialog's text until the edit cuts it
    t.dlg->setRetries("123");
    // The edit keeps the first two characters, so "123" becomes 12 attempts.
    EXPECT_EQ(t.dlg->attempts(), 12);
    EXPECT_TRUE(t.dlg->buttons().connect);
    EXPECT_FALSE(t.dlg->buttons().upload);
    vqtest::connectLine(t.line, t.control);
    EXPECT_FALSE(t.dlg->buttons().connect);
    EXPECT_TRUE(t.dlg->buttons().upload && t.dlg->buttons().download && t.dlg->buttons().disconnect);
    // Enter sends one carriage return to the far end and shows it.
    t.dlg->OnOK();
    // Comparing the whole text, not just its end, shows that nothing is sent ahead of the carriage
    // return.
    EXPECT_EQ(t.line.readUntil("\r", t.control, 500), "\r");
    t.dlg->OnDisconnect();
    EXPECT_TRUE(t.dlg->buttons().connect);
}

TEST(Transmit, UploadRenamesTheClaimFileOnlyOnSuccess) {
    if (!vqtest::have("sz") || !vqtest::have("rz")) GTEST_SKIP() << "lrzsz is not installed";
    vqtest::TempDir d;
    vq::setTimeZone("UTC");
    // The sent name holds the current date, so clock and time zone are fixed to make it 20210715
    // wherever the test runs.
    vq::setClock([] { return std::time_t(1626350400); });  // 2021-07-15 12:00 UTC
    params({{"UPLOADPROTOCOL", "ZMODEM", "c"}, {"EXTRACRLF", "3", "c"}});
    std::string claim = d.write("out/000000123.clm", "ISA*00~IEA*1*000000123~");
    std::filesystem::create_directories(d.file("insurer"));
    Dialog t(d.file("out"), d.file("download"), "000000123.clm");
    vqtest::connectLine(t.line, t.control);
    // OnUpload opens the file dialog itself, so the answer has to be in place before the call.
    t.chosen = claim;
    pid_t peer = t.line.run({"rz", "-q", "-R"}, d.file("insurer"));
    t.dlg->OnUpload();
    // The default file exists in the send folder, so its name is offered; a default file that is
    // gone gives an empty offer.
    EXPECT_EQ(t.offeredName, "000000123.clm");
    t.waitIdle();
    // The receiver is reaped before the file it wrote is read.
    vqtest::reap(peer);
    EXPECT_TRUE(vqtest::exists(d.file("out/000000123.20210715.clm.sent")));
    EXPECT_FALSE(vqtest::exists(claim));
    EXPECT_EQ(vqtest::readFile(d.file("insurer/000000123.clm")), "ISA*00~IEA*1*000000123~");
    // EXTRACRLF empty lines: the cursor three rows down an empty screen.
    EXPECT_EQ(t.control.terminalText(), "");
    EXPECT_EQ(t.control.screen().cursorRow(), 3);
    EXPECT_EQ(t.control.Protocol, 0);
    vq::setClock(nullptr);
}

// An upload whose sent names are both taken (sent twice in one second): the
// claim file keeps its name, nothing is replaced, and the clerk is told it
// was sent.
TEST(Transmit, ASentClaimThatCannotBeRenamedIsSaidToBeSent) {
    if (!vqtest::have("sz") || !vqtest::have("rz")) GTEST_SKIP() << "lrzsz is not installed";
    vqtest::TempDir d;
    vq::setTimeZone("UTC");
    vq::setClock([] { return std::time_t(1626350400); });  // 2021-07-15 12:00 UTC
    params({{"UPLOADPROTOCOL", "ZMODEM", "c"}});
    std::string claim = d.write("out/000000123.clm", "ISA*00~IEA*1*000000123~");
    // Both candidates are taken: first the name with the date, then the one with date and time,
    // 20210715120000 for noon. Their different contents would show which one had been overwritten.
    d.write("out/000000123.20210715.clm.sent", "first");
    d.write("out/000000123.20210715120000.clm.sent", "second");
    std::filesystem::create_directories(d.file("insurer"));
    Dialog t(d.file("out"), d.file("download"), "000000123.clm");
    vqtest::connectLine(t.line, t.control);
    t.chosen = claim;
    pid_t peer = t.line.run({"rz", "-q", "-R"}, d.file("insurer"));
    t.dlg->OnUpload();
    t.waitIdle();
    vqtest::reap(peer);
    EXPECT_EQ(vqtest::readFile(d.file("insurer/000000123.clm")), "ISA*00~IEA*1*000000123~");
    EXPECT_TRUE(vqtest::exists(claim));
    EXPECT_EQ(vqtest::readFile(d.file("out/000000123.20210715.clm.sent")), "first");
    EXPECT_EQ(vqtest::readFile(d.file("out/000000123.20210715120000.clm.sent")), "second");
    // Stops the test here if there is no message, since the next check reads messages[0].
    ASSERT_EQ(t.messages.size(), 1u);
    EXPECT_EQ(t.messages[0], "The claim file " + claim + " was sent, but it could not be renamed to " +
                                 d.file("out/000000123.20210715120000.clm.sent") +
                                 " (a file of that name exists): it keeps its name.  Do not send it again.");
    vq::setClock(nullptr);
}

// Two ways an upload ends without anything sent: the clerk cancels the file dialog, or the
// transfer fails. Neither may rename the claim file, because the .sent name stands for a finished
// upload.
TEST(Transmit, FailedOrCancelledUploadKeepsTheName) {
    vqtest::TempDir d;
    params({{"UPLOADPROTOCOL", "NOPROTOCOL", "c"}});
    std::string claim = d.write("out/000000124.clm", "x");
    Dialog t(d.file("out"), d.file("download"), "gone.clm");
    vqtest::connectLine(t.line, t.control);
    t.chosen = "";  // the file dialog is cancelled
    t.dlg->OnUpload();
    EXPECT_EQ(t.offeredName, "");  // the default file no longer exists
    EXPECT_TRUE(t.control.TerminalActive);
    t.chosen = claim;
    t.dlg->OnUpload();  // no protocol: the transfer fails at once
    EXPECT_TRUE(vqtest::exists(claim));
}

TEST(Transmit, UploadByEachProtocolRenamesOnlyWhatWasSent) {
    if (!vqtest::have("sz") || !vqtest::have("rz") || !vqtest::have("kermit")) GTEST_SKIP() << "transfer programs missing";
    vq::setTimeZone("UTC");
    vq::setClock([] { return std::time_t(1626350400); });  // 2021-07-15
    struct P { const char* value; const char* receiver; };
    // The empty setting selects Kermit, which is why its receiver is the kermit program.
    for (P p : {P{"XMODEM", "rx"}, P{"ZMODEM", "rz"}, P{"", "kermit"}}) {
        SCOPED_TRACE(p.receiver);
        params({{"UPLOADPROTOCOL", p.value, "c"}});
        vqtest::TempDir d;
        std::filesystem::create_directories(d.file("insurer"));
        const std::string body = "ISA*00~GS*HC~ST*837*0001~SE*2*0001~GE*1*1~IEA*1*000000123~";
        // Each protocol runs twice in one folder, first with a receiver and then without, so a
        // rename that ignored the result of the transfer would fail the second pass.
        for (bool farSide : {true, false}) {
            std::string claim = d.write("out/000000123.clm", body);
            Dialog t(d.file("out"), d.file("download"), "000000123.clm");
            t.control.setLockDir(d.file("nolock"));
            vqtest::connectLine(t.line, t.control);
            ASSERT_TRUE(t.dlg->buttons().upload);
            t.chosen = claim;
            pid_t peer = -1;
            std::optional<vqtest::PtyPeer> kpeer;
            if (farSide) {
                // XMODEM carries no file name, so rx has to be given one; ZMODEM and Kermit send
                // the name along.
                if (std::string(p.receiver) == "kermit") kpeer.emplace(vqtest::kermitPeer(t.line, d.file("insurer")));
                else if (std::string(p.receiver) == "rx")
                    kpeer.emplace(vqtest::runOnSocket(t.line, {"rx", "-q", "000000123.clm"}, d.file("insurer")));
                else kpeer.emplace(vqtest::runOnSocket(t.line, {"rz", "-q"}, d.file("insurer")));
            }
            t.dlg->OnUpload();
            t.waitIdle();
            if (kpeer) vqtest::reap(*kpeer);
            if (peer > 0) vqtest::reap(peer);
            if (farSide) {
                EXPECT_FALSE(vqtest::exists(claim));
                EXPECT_EQ(vqtest::readFile(d.file("out/000000123.20210715.clm.sent")), body);
                // The second pass uses the same folder and checks that no sent file exists, so the
                // one made by this pass has to go.
                std::filesystem::remove(d.file("out/000000123.20210715.clm.sent"));
            } else {
                // Nobody received it: the claim file keeps its name and bytes.
                EXPECT_EQ(vqtest::readFile(claim), body);
                EXPECT_FALSE(vqtest::exists(d.file("out/000000123.20210715.clm.sent")));
            }
            EXPECT_TRUE(t.control.TerminalActive);  // the terminal comes back
            EXPECT_EQ(t.control.Protocol, 0);
        }
    }
    vq::setClock(nullptr);
}

TEST(Transmit, APhoneNumberWithCommandsIsRefused) {
    vqtest::TempDir d;
    Dialog t(d.path(), d.path(), "");
    t.control.setLockDir(d.file("nolock"));
    t.dlg->setPhone("5551234;\rATS0=1\rATH1");
    t.dlg->OnConnect();
    // The awaited word does not come, so the call returns whatever arrived before its time limit;
    // an empty text means the number was refused before anything was written to the line.
    EXPECT_EQ(t.line.readUntil("never", t.control, 200), "");  // nothing reached the modem
    ASSERT_EQ(t.messages.size(), 1u);
    EXPECT_NE(t.messages[0].find("cannot be dialled"), std::string::npos);
    EXPECT_TRUE(t.dlg->buttons().connect);
    // Blanks and dashes typed for reading are dropped.
    t.control.InitString.clear();
    t.dlg->setPhone("1-800 555 1234");
    t.dlg->OnConnect();
    // "1-800 555 1234" goes out as 18005551234, so the searched digits run across the places where
    // the dash and a blank stood.
    EXPECT_NE(t.line.readUntil("\r", t.control).find("1800555"), std::string::npos);
}

TEST(Transmit, ExtraLinesAreCapped) {
    vqtest::TempDir d;
    // The setting asks for 99999999 lines; the upload writes 200 and tells the clerk so.
    params({{"UPLOADPROTOCOL", "NOPROTOCOL", "c"}, {"EXTRACRLF", "99999999", "c"}});
    std::string claim = d.write("out/000000124.clm", "x");
    Dialog t(d.file("out"), d.file("download"), "");
    t.control.setLockDir(d.file("nolock"));
    vqtest::connectLine(t.line, t.control);
    t.chosen = claim;
    t.dlg->OnUpload();  // no protocol: fails at once, then the extra lines
    ASSERT_EQ(t.messages.size(), 1u);
    EXPECT_NE(t.messages[0].find("200 are written"), std::string::npos);
    // 200 empty lines from the top of a cleared screen: the cursor on the
    // last row, the rest scrolled off.
    EXPECT_EQ(t.control.screen().lineCount() - vq::TerminalScreen::kRows + t.control.screen().cursorRow(), 200);
    EXPECT_TRUE(vqtest::exists(claim));
}
