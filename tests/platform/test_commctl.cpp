// The communication control against a simulated modem on a pseudo-terminal,
// with the real lrzsz programs as the far side of the transfers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/commctl.h"
#include "support/ptymodem.h"
#include "support/testenv.h"

namespace {

// Checks dialling, port handling, terminal display and file transfers of the communication
// control. Apart from the terminal test, which needs no line, each test gives the control the
// device of a vqtest::Line, plays the modem or far end through that line, and reads the outcome
// from a Recorder whose callbacks count connects and closes and keep finish codes. The control
// advances while it is polled, either through line.readUntil, which is handed the control, or by a
// loop calling poll. A test therefore sets device, events and options, starts an action, polls,
// and then checks.
struct Recorder {
    int connects = 0, closes = 0;
    std::vector<int> finishes;
    // The callbacks hold a pointer to this Recorder, so it must stay in place while the control
    // can raise events. Declaring it before the control ensures that, since locals are destroyed
    // in reverse order. The fourth event is left unset.
    vq::CommControl::Events events() {
        return {[this] { ++connects; }, [this] { ++closes; }, [this](int e) { finishes.push_back(e); }, nullptr};
    }
};

// Polls until a transfer ends, then reaps the far-end program.
template <class P>
void finish(vq::CommControl& c, Recorder& r, P& peer) {
    // At most 3000 rounds of 5 ms, about 15 seconds. Running out is not reported here; callers see
    // it because finishes is still empty.
    for (int i = 0; i < 3000 && r.finishes.empty(); ++i) {
        c.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Runs after a timeout too. The peer's type is a template parameter because the upload test
    // holds a plain pid and the download test a PtyPeer.
    vqtest::reap(peer);
}

}  // namespace

// Plays a modem that fails twice and then connects, so the third answer uses up the last allowed
// attempt. Attempts that will be retried must not raise the close event.
TEST(CommControl, InitialisesDialsRetriesAndConnects) {
    vqtest::Line line;
    Recorder r;
    vq::CommControl c;
    c.setDevice(line.device);
    c.setEvents(r.events());
    c.MaxAttempts = 3;
    c.TapiRetryWait = 0;
    c.TapiNumber = "555-1234";  // the dash is for reading
    c.TapiDial();
    // Every attempt sends the init string, waits for OK, then dials.
    for (const char* answer : {"\r\nBUSY\r\n", "\r\nNO ANSWER\r\n", "\r\nCONNECT 19200\r\n"}) {
        EXPECT_NE(line.readUntil("ATZ\r", c).find("ATZ\r"), std::string::npos);
        EXPECT_EQ(c.TapiState(), 0);
        line.say("\r\nOK\r\n");
        EXPECT_NE(line.readUntil("ATDT5551234\r", c).find("ATDT5551234\r"), std::string::npos);
        line.say(answer);
    }
    // The text "never" does not arrive, so this call simply keeps the control running until its
    // limit of 100 runs out, long enough to take in the CONNECT line.
    line.readUntil("never", c, 100);
    EXPECT_EQ(r.connects, 1);
    EXPECT_EQ(r.closes, 0);
    EXPECT_EQ(c.TapiState(), vq::CommControl::kConnected);
    // Text from the far end shows in the active terminal.
    c.TerminalActive = true;
    line.say("WELCOME TO THE CLAIMS SYSTEM\r\n");
    line.readUntil("never", c, 100);
    EXPECT_NE(c.terminalText().find("WELCOME"), std::string::npos);
    c.TapiCancelCall();
    EXPECT_EQ(r.closes, 1);
    EXPECT_EQ(c.TapiState(), 0);
}

// With a single attempt allowed, each failure must end in exactly one close event and no connect.
TEST(CommControl, GivesUpAfterTheLastAttemptOrARefusedInit) {
    struct Case { const char* initAnswer; const char* dialAnswer; };
    for (Case k : {Case{"OK\r\n", "NO CARRIER\r\n"}, Case{"OK\r\n", "NO DIALTONE\r\n"}, Case{"ERROR\r\n", nullptr}}) {
        vqtest::Line line;
        Recorder r;
        vq::CommControl c;
        c.setDevice(line.device);
        c.setEvents(r.events());
        c.MaxAttempts = 1;
        c.TapiNumber = "1";
        c.TapiDial();
        line.readUntil("ATZ\r", c);
        line.say(k.initAnswer);
        // Without a dial answer the wait is for text that does not come, cut to 200, so that sent
        // holds whatever followed the refused init and can be searched for a dial command.
        std::string sent = line.readUntil(k.dialAnswer ? "ATDT1\r" : "never", c, k.dialAnswer ? 3000 : 200);
        if (k.dialAnswer) {
            line.say(k.dialAnswer);
        } else {
            EXPECT_EQ(sent.find("ATDT"), std::string::npos);  // no dial after ERROR
        }
        line.readUntil("never", c, 100);
        EXPECT_EQ(r.connects, 0) << k.initAnswer;
        EXPECT_EQ(r.closes, 1) << k.initAnswer;
        EXPECT_EQ(c.TapiState(), 0);
    }
}

// Dashes and spaces are dropped, so "9,,1 800 555 1234" becomes "9,,18005551234", while a control
// character, bracket, plus sign or a letter such as A refuses the whole number.
TEST(CommControl, OnlyDialCharactersReachTheModem) {
    struct Case { const char* typed; const char* dial; };  // dial nullptr: refused
    for (Case k : {Case{"555-1234", "5551234"}, Case{"9,,1 800 555 1234", "9,,18005551234"},
                   Case{"*70W5551234#", "*70W5551234#"}, Case{"P1234;", "P1234;"}, Case{"T!@5", "T!@5"},
                   Case{"5551234;\rATS0=1\rATH1", nullptr}, Case{"5551234\nATH", nullptr},
                   Case{"(555) 1234", nullptr}, Case{"555+1234", nullptr}, Case{"ATDT5", nullptr}}) {
        // The preset value shows that a refused number leaves the output argument untouched.
        std::string dial = "unchanged";
        EXPECT_EQ(vq::CommControl::dialString(k.typed, dial), k.dial != nullptr) << k.typed;
        EXPECT_EQ(dial, k.dial ? k.dial : "unchanged") << k.typed;
    }
    // The control itself refuses such a number: nothing goes on the line.
    vqtest::Line line;
    Recorder r;
    vq::CommControl c;
    c.setDevice(line.device);
    c.setEvents(r.events());
    // Sent as it stands, the carriage returns would end the dial command and start two more modem
    // commands.
    c.TapiNumber = "5551234;\rATS0=1\rATH1";
    c.TapiDial();
    // Empty means that not even the init string went out: the number is checked before the modem
    // is addressed.
    EXPECT_EQ(line.readUntil("never", c, 300), "");
    EXPECT_FALSE(c.dialing());
    EXPECT_NE(c.statusText().find("only digits"), std::string::npos);
}

TEST(CommControl, CarrierLossEndsTheConnection) {
    // The modem's "NO CARRIER", split across reads, and a far end that
    // closes: both end the connection with the port-close event.
    for (bool closeFarEnd : {false, true}) {
        vqtest::Line line;
        Recorder r;
        vq::CommControl c;
        c.setDevice(line.device);
        c.setEvents(r.events());
        vqtest::connectLine(line, c);
        ASSERT_EQ(c.TapiState(), vq::CommControl::kConnected);
        c.TerminalActive = true;
        // Half of the message must not count as carrier loss, hence the check below that the line
        // is still connected.
        line.say("BYE\r\nNO CAR");
        line.readUntil("never", c, 100);
        EXPECT_EQ(c.TapiState(), vq::CommControl::kConnected);
        if (closeFarEnd) {
            ::close(line.master);
            // Marks the descriptor as gone, since its number may be reused. The loop below calls
            // poll directly because there is no master left to read from.
            line.master = -1;
            for (int i = 0; i < 100 && r.closes == 0; ++i) {
                c.poll();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        } else {
            line.say("RIER\r\n");
            line.readUntil("never", c, 100);
        }
        EXPECT_EQ(r.closes, 1) << closeFarEnd;
        EXPECT_EQ(c.TapiState(), 0) << closeFarEnd;
    }
}

// One control goes through a refused dial, a successful one and a hang-up, so this also shows that
// a refusal does not prevent a later connection.
TEST(CommControl, PortIsLockedAndItsSettingsRestored) {
    vqtest::TempDir d;
    std::filesystem::create_directories(d.file("lock"));
    vqtest::Line line;
    // The line's settings before the control opens it.
    termios before{};
    ASSERT_EQ(::tcgetattr(line.slave, &before), 0);
    // Turns on line editing, echo and output processing, so that both the switch to raw mode and
    // the later restoration make a visible difference.
    before.c_lflag |= ICANON | ECHO;
    before.c_oflag |= OPOST | ONLCR;
    ASSERT_EQ(::tcsetattr(line.slave, TCSANOW, &before), 0);
    // For example "/dev/pts/7" gives "pts/7", then "pts_7", and the lock file is LCK..pts_7.
    std::string base = line.device.substr(5);  // "pts/N"
    std::replace(base.begin(), base.end(), '/', '_');
    std::string lock = d.file("lock/LCK.." + base);

    // A lock held by a live process keeps the port closed.
    d.write("lock/LCK.." + base, std::to_string(::getppid()) + "\n");
    Recorder r;
    vq::CommControl c;
    c.setDevice(line.device);
    c.setLockDir(d.file("lock"));
    c.setEvents(r.events());
    c.TapiNumber = "1";
    c.TapiDial();
    EXPECT_FALSE(c.dialing());
    EXPECT_NE(c.statusText().find("in use by process"), std::string::npos);
    EXPECT_EQ(line.readUntil("never", c, 100), "");

    // A stale lock is replaced by the control's own while the port is open.
    d.write("lock/LCK.." + base, "    999999\n");
    vqtest::connectLine(line, c);
    ASSERT_EQ(c.TapiState(), vq::CommControl::kConnected);
    // std::stol skips leading blanks, so a padded process number compares equally well.
    EXPECT_EQ(std::stol(vqtest::readFile(lock)), static_cast<long>(::getpid()));
    termios during{};
    ASSERT_EQ(::tcgetattr(line.slave, &during), 0);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);  // raw while in use
    c.TapiCancelCall();
    EXPECT_FALSE(vqtest::exists(lock));
    termios after{};
    // Terminal settings belong to the device, not to a descriptor, so the test's own slave
    // descriptor shows what the control restored.
    ASSERT_EQ(::tcgetattr(line.slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
}

TEST(CommControl, TerminalIsAVt100OfLimitedHistory) {
    vq::CommControl c;
    auto& s = c.screen();
    // Cursor movement and erasure as a VT100 does them.
    c.TerminalWriteString("ABCDEF\x1b[3DX\x1b[K\r\n\x1b[2;70HRIGHT");
    EXPECT_EQ(s.line(0), "ABCX");
    EXPECT_EQ(s.line(1).substr(69), "RIGHT");
    c.Clear();
    EXPECT_EQ(c.terminalText(), "");
    // 1000 lines keep the last 200 above the screen.
    for (int i = 0; i < 1000; ++i) c.TerminalWriteStringCRLF("line " + std::to_string(i));
    EXPECT_EQ(s.lineCount(), vq::TerminalScreen::kScrollBack + vq::TerminalScreen::kRows);
    EXPECT_EQ(s.line(0), "line 777");
    EXPECT_EQ(s.line(s.lineCount() - 2), "line 999");
    // Keys become the bytes a VT100 sends.
    std::string sent;
    s.setOutput([&](const std::string& b) { sent += b; });
    s.typeChar('a');
    s.typeKey(vq::TerminalScreen::Key::Up);
    s.typeKey(vq::TerminalScreen::Key::Left);
    s.typeKey(vq::TerminalScreen::Key::Enter);
    EXPECT_EQ(sent, "a\x1b[A\x1b[D\r");
}

// Reverse, bold and underlined text keeps its attributes cell by cell, also
// once scrolled off the screen; the line-drawing set (ESC ( 0) gives box
// characters until ESC ( B brings ASCII back.
TEST(CommControl, TerminalKeepsAttributesAndLineDrawing) {
    using Cell = vq::TerminalScreen::Cell;
    vq::CommControl c;
    auto& s = c.screen();
    c.TerminalWriteString("\x1b[7mR\x1b[0m \x1b[1mB\x1b[0m \x1b[4mU\x1b[0m \x1b[1;4;7mA\x1b[0mp\r\n\x1b(0lqkxmj\x1b(Bq");
    const Cell plain{U' '}, rev{U'R', false, false, true}, bold{U'B', true, false, false}, under{U'U', false, true, false},
        all{U'A', true, true, true}, p{U'p'};
    std::vector<Cell> row = s.cells(0);
    ASSERT_EQ(row.size(), static_cast<std::size_t>(vq::TerminalScreen::kCols));
    EXPECT_EQ(std::vector<Cell>(row.begin(), row.begin() + 9), (std::vector<Cell>{rev, plain, bold, plain, under, plain, all, p, {}}));
    EXPECT_EQ(s.line(0), "R B U Ap");
    std::u32string drawn;
    for (const Cell& cell : s.cells(1)) drawn += cell.ch ? cell.ch : U' ';
    EXPECT_EQ(drawn.substr(0, 7), U"\u250C\u2500\u2510\u2502\u2514\u2518q");
    EXPECT_EQ(s.line(1), "??????q");
    // Scrolled into the history: the attributes stay.
    for (int i = 0; i < vq::TerminalScreen::kRows; ++i) c.TerminalWriteStringCRLF("");
    ASSERT_GT(s.lineCount(), vq::TerminalScreen::kRows);
    EXPECT_EQ(s.cells(0)[0], rev);
    EXPECT_EQ(s.cells(1)[0].ch, U'\u250C');
}

TEST(CommControl, UploadsWithZmodemToARealReceiver) {
    if (!vqtest::have("sz") || !vqtest::have("rz")) GTEST_SKIP() << "lrzsz is not installed";
    vqtest::TempDir d;
    // The distinct trailer after the filler makes a cut-off end show up in the comparison.
    std::string claim = d.write("send/000000123.clm", std::string(20000, 'X') + "~IEA*1*000000123~");
    std::filesystem::create_directories(d.file("recv"));
    vqtest::Line line;
    Recorder r;
    vq::CommControl c;
    c.setDevice(line.device);
    c.setEvents(r.events());
    vqtest::connectLine(line, c);
    ASSERT_EQ(c.TapiState(), vq::CommControl::kConnected);
    pid_t peer = line.run({"rz", "-q", "-R"}, d.file("recv"));
    c.Protocol = vq::CommControl::kProtocolZmodem;
    c.SendFileName = claim;
    c.StartTransmit();
    finish(c, r, peer);
    // Compares the whole list, so a second finish event fails the test as well as a non-zero code.
    ASSERT_EQ(r.finishes, (std::vector<int>{0}));
    EXPECT_EQ(vqtest::readFile(d.file("recv/000000123.clm")), vqtest::readFile(claim));
    EXPECT_EQ(c.TapiState(), vq::CommControl::kConnected);  // the line stays up
}

TEST(CommControl, DownloadsIntoTheReceiveFolderOnly) {
    if (!vqtest::have("sz") || !vqtest::have("rz")) GTEST_SKIP() << "lrzsz is not installed";
    vqtest::TempDir d;
    d.write("far/report.999", "ISA*00~IEA*1*1~");
    std::filesystem::create_directories(d.file("download"));
    vqtest::Line line;
    Recorder r;
    vq::CommControl c;
    c.setDevice(line.device);
    c.setEvents(r.events());
    vqtest::connectLine(line, c);
    c.Protocol = vq::CommControl::kProtocolZmodem;
    // Counted in tenths of a second, so two seconds a try.
    c.LrzszTimeout = 20;
    c.ReceiveDirectory = d.file("download");
    // The sender at the far end of the line.
    vqtest::PtyPeer peer = vqtest::runOnSocket(line, {"sz", "-q", "report.999"}, d.file("far"));
    c.StartReceive();
    finish(c, r, peer);
    ASSERT_EQ(r.finishes, (std::vector<int>{0}));
    // The far end offers report.999; on a case-sensitive file system this path exists only if the
    // name was changed to capitals.
    EXPECT_EQ(vqtest::readFile(d.file("download/REPORT.999")), "ISA*00~IEA*1*1~");  // names upper-cased
}

TEST(CommControl, NoProtocolTransfersNothing) {
    vqtest::Line line;
    Recorder r;
    vq::CommControl c;
    c.setDevice(line.device);
    c.setEvents(r.events());
    vqtest::connectLine(line, c);
    c.Protocol = vq::CommControl::kProtocolNone;
    c.SendFileName = "/nonexistent";
    c.StartTransmit();
    // No poll comes between the start and this check, so the failure must be reported from within
    // StartTransmit itself.
    EXPECT_EQ(r.finishes.size(), 1u);
    EXPECT_NE(r.finishes[0], 0);
}
