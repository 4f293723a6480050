// Transfers of the communication control by each protocol on a
// pseudo-terminal line, with the real programs on the far side (lrzsz,
// C-Kermit), with nobody there, with the carrier dropped mid-transfer, with
// the modem saying NO CARRIER on a line left open, and aborted by the user.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>

#include <filesystem>
#include <optional>
#include <variant>

#include "platform/commctl.h"
#include "platform/paths.h"
#include "support/ptymodem.h"
#include "support/testenv.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Proto {
    int number;
    const char* name;
};
const Proto kProtocols[] = {{vq::CommControl::kProtocolXmodem, "Xmodem"},
                            {vq::CommControl::kProtocolZmodem, "Zmodem"},
                            {vq::CommControl::kProtocolKermit, "Kermit"}};

// A claim file whose bytes a protocol must carry untouched: control
// characters, the protocols' own framing bytes and 8-bit text.
std::string claimBytes(std::size_t n) {
    std::string s = "ISA*00*          *00*          *ZZ*SENDER~";
    for (std::size_t i = 0; s.size() < n; ++i) s += static_cast<char>((i * 37 + 11) % 256);
    return s;
}

// The far-end program, joined to the line by a relay.
struct Peer {
    pid_t pid = -1;
    std::optional<vqtest::PtyPeer> pty;
    void reap() {
        if (pty) vqtest::reap(*pty);
        else if (pid > 0) vqtest::reap(pid);
    }
};

class Transfer : public ::testing::TestWithParam<Proto> {
protected:
    void SetUp() override {
        c.setDevice(line.device);
        c.setLockDir(d.file("nolock"));
        c.KermitTimeout = 1;
        c.KermitRetries = 3;
        // The receiver's wait for the sender's last "OO", sometimes lost
        // between two pseudo-terminals, is cut to two seconds a try.
        c.LrzszTimeout = 20;
        c.setEvents({[this] { ++connects; }, [this] { ++closes; }, [this](int e) { finishes.push_back(e); }, nullptr});
        fs::create_directories(d.file("out"));
        fs::create_directories(d.file("far"));
        fs::create_directories(d.file("download"));
        vqtest::connectLine(line, c);
        ASSERT_EQ(c.TapiState(), vq::CommControl::kConnected);
        c.Protocol = GetParam().number;
    }
    bool haveProgs() {
        return GetParam().number == vq::CommControl::kProtocolKermit ? vqtest::have("kermit")
                                                                     : vqtest::have("sz") && vqtest::have("rz");
    }
    // Polls until a file under folder holds data or the transfer ends.
    bool dataArrivesIn(const std::string& folder, int seconds = 30) {
        auto start = Clock::now();
        while (finishes.empty() && Clock::now() - start < std::chrono::seconds(seconds)) {
            c.poll();
            std::error_code ec;
            for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
                if (it->is_regular_file(ec) && it->file_size(ec) > 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // The far end's transfer program dies and its modem says NO CARRIER.
    void dropCarrier(Peer& peer) {
        ::kill(peer.pty ? peer.pty->pid : peer.pid, SIGKILL);
        peer.reap();
        peer.pty.reset();
        line.say("\r\nNO CARRIER\r\n");
    }
    // Polls until the line has been closed.
    void waitForClose(int seconds = 20) {
        auto start = Clock::now();
        while (closes == 0 && Clock::now() - start < std::chrono::seconds(seconds)) {
            c.poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Polls until the transfer ends; answers the seconds it took.
    double finish(int seconds = 20) {
        auto start = Clock::now();
        while (finishes.empty() && Clock::now() - start < std::chrono::seconds(seconds)) {
            c.poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
    Peer receiver() {
        Peer p;
        switch (GetParam().number) {
            case vq::CommControl::kProtocolXmodem:
                p.pty.emplace(vqtest::runOnSocket(line, {"rx", "-q", "000000123.clm"}, d.file("far")));
                break;
            case vq::CommControl::kProtocolZmodem:
                p.pty.emplace(vqtest::runOnSocket(line, {"rz", "-q"}, d.file("far")));
                break;
            default: p.pty.emplace(vqtest::kermitPeer(line, d.file("far")));
        }
        return p;
    }
    Peer sender(const std::string& name) {
        Peer p;
        switch (GetParam().number) {
            case vq::CommControl::kProtocolXmodem:
                p.pty.emplace(vqtest::runOnSocket(line, {"sx", "-q", name}, d.file("far")));
                break;
            case vq::CommControl::kProtocolZmodem:
                p.pty.emplace(vqtest::runOnSocket(line, {"sz", "-q", name}, d.file("far")));
                break;
            default: p.pty.emplace(vqtest::kermitPeer(line, d.file("far"), name));
        }
        return p;
    }
    // The one file in a folder, whatever case the peer gave its name.
    std::string onlyFile(const std::string& folder) {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        EXPECT_EQ(names.size(), 1u) << folder;
        return names.empty() ? "" : vqtest::readFile(vq::joinPath(folder, names[0]));
    }
    // XMODEM pads the last block with ^Z.
    std::string unpadded(std::string got, std::size_t size) {
        if (GetParam().number == vq::CommControl::kProtocolXmodem && got.size() > size &&
            got.find_first_not_of('\x1a', size) == std::string::npos)
            got.resize(size);
        return got;
    }

    vqtest::TempDir d;
    vqtest::Line line;
    vq::CommControl c;
    int connects = 0, closes = 0;
    std::vector<int> finishes;
};

std::string protoName(const ::testing::TestParamInfo<Proto>& i) { return i.param.name; }

}  // namespace

TEST_P(Transfer, UploadReachesTheRealReceiver) {
    if (!haveProgs()) GTEST_SKIP() << "transfer programs are not installed";
    std::string claim = d.write("out/000000123.clm", claimBytes(12000));
    Peer peer = receiver();
    c.SendFileName = claim;
    c.StartTransmit();
    finish();
    peer.reap();
    ASSERT_EQ(finishes, (std::vector<int>{0}));
    EXPECT_EQ(unpadded(onlyFile(d.file("far")), 12000), vqtest::readFile(claim));
    EXPECT_EQ(c.TapiState(), vq::CommControl::kConnected);  // the line stays up
    EXPECT_EQ(closes, 0);
}

TEST_P(Transfer, DownloadLandsInTheReceiveFolderUnderItsName) {
    if (!haveProgs()) GTEST_SKIP() << "transfer programs are not installed";
    std::string body;
    // The modem's words inside the data are data: only a line of their own
    // ends the call.
    for (int i = 0; body.size() < 3000; ++i) body += "ISA*00*RESPONSE*" + std::to_string(i) + "~\r\nNO CARRIER*FOUND~\r\n";
    d.write("far/report.999", body);
    d.write("download/REPORT.999", "an earlier report");
    fs::last_write_time(d.file("download/REPORT.999"), fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
    c.ReceiveDirectory = d.file("download");
    // The sender first, as when the insurer's system is told to send.
    Peer peer = sender("report.999");
    c.StartReceive();
    finish();
    peer.reap();
    ASSERT_EQ(finishes, (std::vector<int>{0}));
    ASSERT_EQ(c.received().size(), 1u);
    std::string name = c.received()[0];
    if (GetParam().number == vq::CommControl::kProtocolXmodem) {
        EXPECT_EQ(name.rfind("DOWNLOAD.", 0), 0u) << name;  // XMODEM carries no name
    } else {
        // Upper-cased; the earlier file with that name is kept.
        EXPECT_EQ(name, "REPORT_1.999");
        EXPECT_EQ(vqtest::readFile(d.file("download/REPORT.999")), "an earlier report");
    }
    EXPECT_EQ(unpadded(vqtest::readFile(d.file("download/" + name)), body.size()), body);
    // Nothing else is left: the private receive folder is gone.
    int entries = 0;
    for (auto& e : fs::directory_iterator(d.file("download"))) {
        ++entries;
        EXPECT_EQ(e.path().filename().string().find(".vqrecv"), std::string::npos);
    }
    EXPECT_EQ(entries, 2);
}

TEST_P(Transfer, NobodyReceivingFails) {
    if (!haveProgs()) GTEST_SKIP() << "transfer programs are not installed";
    // Kermit fails on its own timeouts; lrzsz, whose waits are minutes, is
    // stopped when the line stays silent. Nothing is answered or read.
    c.TransferIdleTimeout = GetParam().number == vq::CommControl::kProtocolKermit ? 30 : 3;
    std::string claim = d.write("out/000000125.clm", claimBytes(2000));
    c.SendFileName = claim;
    c.StartTransmit();
    double took = finish(25);
    ASSERT_EQ(finishes.size(), 1u);
    EXPECT_NE(finishes[0], 0);
    EXPECT_LT(took, 20.0);
    if (GetParam().number == vq::CommControl::kProtocolKermit) {
        EXPECT_GT(finishes[0], 0);  // Kermit's own status
    }
    EXPECT_EQ(c.TapiState(), vq::CommControl::kConnected);
}

TEST_P(Transfer, NobodySendingFailsAndLeavesNothing) {
    if (!haveProgs()) GTEST_SKIP() << "transfer programs are not installed";
    c.TransferIdleTimeout = GetParam().number == vq::CommControl::kProtocolKermit ? 30 : 3;
    double took = 0;
    c.ReceiveDirectory = d.file("download");
    c.StartReceive();
    took = finish(25);
    ASSERT_EQ(finishes.size(), 1u);
    EXPECT_NE(finishes[0], 0);
    EXPECT_LT(took, 20.0);
    EXPECT_TRUE(fs::is_empty(d.file("download")));
}

TEST_P(Transfer, CarrierDroppedMidTransferFailsAndClosesTheLine) {
    if (!haveProgs()) GTEST_SKIP() << "transfer programs are not installed";
    std::string claim = d.write("out/000000126.clm", claimBytes(4000000));
    Peer peer = receiver();
    c.SendFileName = claim;
    c.StartTransmit();
    // Once data flows, the receiver stops, the modem says NO CARRIER and
    // the far end closes.
    ASSERT_TRUE(dataArrivesIn(d.file("far")));
    ASSERT_TRUE(finishes.empty()) << "the transfer ended before the carrier dropped";
    dropCarrier(peer);
    ::close(line.master);
    line.master = -1;
    finish(30);
    waitForClose();
    ASSERT_EQ(finishes.size(), 1u);
    EXPECT_NE(finishes[0], 0);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(c.TapiState(), 0);
}

TEST_P(Transfer, NoCarrierMidTransferFailsAndEndsTheCallThoughTheLineStaysOpen) {
    if (!haveProgs()) GTEST_SKIP() << "transfer programs are not installed";
    // The far end's receiver dies and its modem says NO CARRIER, but the
    // line stays open (a modem back in command mode): the transfer fails at
    // once and the call ends, long before the transfer's silence timeout.
    c.TransferIdleTimeout = 60;
    std::string claim = d.write("out/000000128.clm", claimBytes(4000000));
    Peer peer = receiver();
    c.SendFileName = claim;
    c.StartTransmit();
    ASSERT_TRUE(dataArrivesIn(d.file("far")));
    ASSERT_TRUE(finishes.empty()) << "the transfer ended before the carrier dropped";
    dropCarrier(peer);
    // The carrier's own error, not the silence timeout's (kErrTimeout, a
    // minute away): the hang-up itself ended the transfer.
    finish(30);
    waitForClose();
    ASSERT_EQ(finishes, (std::vector<int>{vq::CommControl::kErrCarrierLost}));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(c.TapiState(), 0);
    EXPECT_FALSE(c.transferring());
    EXPECT_EQ(c.statusText(), "NO CARRIER");
    // Nothing typed reaches the line any more.
    c.TerminalActive = true;
    c.PutString("ATDT1\r");
    int fl = ::fcntl(line.master, F_GETFL);
    ::fcntl(line.master, F_SETFL, fl | O_NONBLOCK);
    char b[65536];
    while (::read(line.master, b, sizeof b) > 0) {
    }
    c.PutString("ATDT1\r");
    EXPECT_LE(::read(line.master, b, sizeof b), 0);
}

TEST_P(Transfer, NoCarrierMidDownloadFailsEndsTheCallAndLeavesNothing) {
    if (!haveProgs()) GTEST_SKIP() << "transfer programs are not installed";
    c.TransferIdleTimeout = 60;
    d.write("far/big.999", claimBytes(4000000));
    c.ReceiveDirectory = d.file("download");
    Peer peer = sender("big.999");
    c.StartReceive();
    // Data flows into the private receive folder.
    ASSERT_TRUE(dataArrivesIn(d.file("download")));
    ASSERT_TRUE(finishes.empty()) << "the transfer ended before the carrier dropped";
    dropCarrier(peer);
    finish(30);
    ASSERT_EQ(finishes, (std::vector<int>{vq::CommControl::kErrCarrierLost})) << "not the silence timeout";
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(c.TapiState(), 0);
    EXPECT_TRUE(fs::is_empty(d.file("download")));
    EXPECT_TRUE(c.received().empty());
}

TEST_P(Transfer, AbortEndsTheTransferAndKeepsTheLine) {
    if (!haveProgs()) GTEST_SKIP() << "transfer programs are not installed";
    std::string claim = d.write("out/000000127.clm", claimBytes(4000));
    c.SendFileName = claim;
    c.StartTransmit();  // nobody answers
    for (int i = 0; i < 50; ++i) {
        c.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(c.transferring());
    auto start = Clock::now();
    c.Abort();
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 3.0);
    EXPECT_EQ(finishes, (std::vector<int>{vq::CommControl::kErrAborted}));
    EXPECT_FALSE(c.transferring());
    EXPECT_EQ(c.TapiState(), vq::CommControl::kConnected);
    // The peer got the cancel sequence.
    EXPECT_NE(line.readUntil(std::string(8, '\x18'), c, 1000).find(std::string(8, '\x18')), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Protocols, Transfer, ::testing::ValuesIn(kProtocols), protoName);

TEST(CommControlDownload, PathNamesFromThePeerAreRefused) {
    if (!vqtest::have("sz") || !vqtest::have("rz")) GTEST_SKIP() << "lrzsz is not installed";
    // A ZMODEM sender that gives "../" in the name: nothing lands outside
    // the download folder, and the transfer is not reported as complete.
    vqtest::TempDir d;
    d.write("far/sub/evil.txt", "overwrite me");
    fs::create_directories(d.file("top/download"));
    vqtest::Line line;
    vq::CommControl c;
    std::vector<int> finishes;
    c.setDevice(line.device);
    c.setLockDir(d.file("nolock"));
    c.setEvents({nullptr, nullptr, [&](int e) { finishes.push_back(e); }, nullptr});
    c.TransferIdleTimeout = 5;
    vqtest::connectLine(line, c);
    c.Protocol = vq::CommControl::kProtocolZmodem;
    c.ReceiveDirectory = d.file("top/download");
    // -f sends the full name as given.
    vqtest::PtyPeer peer = vqtest::runOnSocket(line, {"sz", "-q", "-f", "../evil.txt"}, d.file("far/sub"));
    c.StartReceive();
    for (int i = 0; i < 4000 && finishes.empty(); ++i) {
        c.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    vqtest::reap(peer);
    ASSERT_EQ(finishes.size(), 1u);
    EXPECT_NE(finishes[0], 0);
    EXPECT_FALSE(vqtest::exists(d.file("top/evil.txt")));
    EXPECT_FALSE(vqtest::exists(d.file("top/EVIL.TXT")));
    EXPECT_TRUE(fs::is_empty(d.file("top/download")));
    EXPECT_TRUE(c.received().empty());
}
