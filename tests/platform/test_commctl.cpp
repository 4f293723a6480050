// The communication control against a simulated modem on a pseudo-terminal,
// with the real lrzsz programs as the far side of the transfers.
#include <gtest/gtest.h>

#include "platform/commctl.h"
#include "support/ptymodem.h"
#include "support/testenv.h"

namespace {

struct Recorder {
    int connects = 0, closes = 0;
    std::vector<int> finishes;
    vq::CommControl::Events events() {
        return {[this] { ++connects; }, [this] { ++closes; }, [this](int e) { finishes.push_back(e); }, nullptr};
    }
};

// Polls until a transfer ends, then reaps the far-end program.
void finish(vq::CommControl& c, Recorder& r, pid_t peer) {
    for (int i = 0; i < 6000 && r.finishes.empty(); ++i) {
        c.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    vqtest::reap(peer);
}

}  // namespace

TEST(CommControl, DialsRetriesAndConnects) {
    vqtest::Line line;
    Recorder r;
    vq::CommControl c;
    c.setDevice(line.device);
    c.setEvents(r.events());
    c.MaxAttempts = 2;
    c.TapiRetryWait = 0;
    c.TapiNumber = "5551234";
    c.TapiDial();
    EXPECT_NE(line.readUntil("\r", c).find("ATDT5551234"), std::string::npos);
    line.say("\r\nBUSY\r\n");
    // The second attempt dials again.
    EXPECT_NE(line.readUntil("ATDT5551234\r", c).find("ATDT5551234\r"), std::string::npos);
    line.say("\r\nCONNECT 19200\r\n");
    line.readUntil("never", c, 100);
    EXPECT_EQ(r.connects, 1);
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

TEST(CommControl, GivesUpAfterTheLastAttempt) {
    vqtest::Line line;
    Recorder r;
    vq::CommControl c;
    c.setDevice(line.device);
    c.setEvents(r.events());
    c.MaxAttempts = 1;
    c.TapiNumber = "1";
    c.TapiDial();
    line.readUntil("\r", c);
    line.say("NO CARRIER\r\n");
    line.readUntil("never", c, 100);
    EXPECT_EQ(r.connects, 0);
    EXPECT_EQ(r.closes, 1);
}

TEST(CommControl, UploadsWithZmodemToARealReceiver) {
    if (!vqtest::have("sz") || !vqtest::have("rz")) GTEST_SKIP() << "lrzsz is not installed";
    vqtest::TempDir d;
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
    c.ReceiveDirectory = d.file("download");
    // The sender first: the receiver's first frame then starts the transfer,
    // whatever the receiver flushed while setting up the line.
    pid_t peer = line.run({"sz", "-q", "report.999"}, d.file("far"));
    c.StartReceive();
    finish(c, r, peer);
    ASSERT_EQ(r.finishes, (std::vector<int>{0}));
    EXPECT_EQ(vqtest::readFile(d.file("download/report.999")), "ISA*00~IEA*1*1~");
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
    EXPECT_EQ(r.finishes.size(), 1u);
    EXPECT_NE(r.finishes[0], 0);
}
