// The terminal front end on a pseudo-terminal: raw mode and the alternate
// screen while it runs, keys decoded and posted, the screen drawn, and the
// terminal settings given back at the end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "pc/host/terminal.h"
#include "pc/machine.h"

namespace {

using pc::host::TerminalFrontEnd;

// A pseudo-terminal whose far side is read all the time by a thread (a full
// buffer would block the front end's writes).
class Pty {
 public:
  Pty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    reader_ = std::thread([this] {
      char buf[4096];
      while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) break;
        std::lock_guard<std::mutex> lock(mu_);
        seen_.append(buf, size_t(n));
      }
    });
  }
  ~Pty() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  bool ok() const { return slave_ >= 0; }
  int slave() const { return slave_; }
  void Type(const std::string& bytes) { ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  std::string Seen() {
    std::lock_guard<std::mutex> lock(mu_);
    return seen_;
  }
  // Waits a little for the terminal to have received the text.
  bool SawEventually(const std::string& text) {
    for (int i = 0; i < 100; ++i) {
      if (Seen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  int master_ = -1, slave_ = -1;
  std::atomic<bool> stop_{false};
  std::thread reader_;
  std::mutex mu_;
  std::string seen_;
};

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!pty_.ok()) GTEST_SKIP() << "no pseudo-terminal here";
    pc::MachineConfig cfg;
    cfg.virtualTime = true;
    cfg.emsKb = 0;
    m_ = std::make_unique<pc::Machine>(cfg);
    m_->SetVector(9, m_->AddHandler("test int 9", [this](pc::Regs&) { keys_.push_back(m_->KeyLatch()); }));
  }
  // Idles as a key read does until a key arrived (or a second passed).
  void WaitForKeys(TerminalFrontEnd& fe, size_t n) {
    for (int i = 0; i < 200 && keys_.size() < n; ++i) {
      fe.OnIdle(*m_, pc::IdleKind::kKeyWait);
      m_->Poll();
    }
  }

  Pty pty_;
  std::unique_ptr<pc::Machine> m_;
  std::deque<pc::KeyEvent> keys_;
};

TEST_F(TerminalTest, RawWhileRunningRestoredAfter) {
  termios before{};
  ASSERT_EQ(::tcgetattr(pty_.slave(), &before), 0);
  ASSERT_TRUE(before.c_lflag & ICANON);
  {
    TerminalFrontEnd fe(*m_, pty_.slave(), pty_.slave());
    termios during{};
    ::tcgetattr(pty_.slave(), &during);
    EXPECT_FALSE(during.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_TRUE(pty_.SawEventually("\x1b[?1049h"));
    fe.Finish(*m_);
  }
  termios after{};
  ::tcgetattr(pty_.slave(), &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_TRUE(pty_.SawEventually("\x1b[?1049l"));
}

TEST_F(TerminalTest, RestoredWhenLeftByAnException) {
  termios before{};
  ::tcgetattr(pty_.slave(), &before);
  try {
    TerminalFrontEnd fe(*m_, pty_.slave(), pty_.slave());
    throw pc::SessionEnd{124, "test"};
  } catch (const pc::SessionEnd&) {
  }
  termios after{};
  ::tcgetattr(pty_.slave(), &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
}

TEST_F(TerminalTest, KeysTypedReachTheMachine) {
  TerminalFrontEnd fe(*m_, pty_.slave(), pty_.slave());
  pty_.Type("q\x1b[1;5D\x1c");
  WaitForKeys(fe, 3);
  ASSERT_EQ(keys_.size(), 3u);
  EXPECT_EQ(keys_[0].word, 0x1071);
  EXPECT_EQ(keys_[1].word, 0x73E0);  // Ctrl-Left
  EXPECT_TRUE(keys_[2].ctrlBreak);
  // A lone ESC becomes the Esc key once no more bytes follow.
  pty_.Type("\x1b");
  WaitForKeys(fe, 4);
  ASSERT_EQ(keys_.size(), 4u);
  EXPECT_EQ(keys_[3].word, 0x011B);
  fe.Finish(*m_);
}

TEST_F(TerminalTest, TheTextScreenIsDrawn) {
  // Text memory of the colour screen: "Hi" in bright white on blue at row 0.
  m_->Mem().Write16(0xB8000, 0x1F48);
  m_->Mem().Write16(0xB8002, 0x1F69);
  TerminalFrontEnd fe(*m_, pty_.slave(), pty_.slave());
  fe.OnIdle(*m_, pc::IdleKind::kKeyWait);
  EXPECT_TRUE(pty_.SawEventually("\x1b[0;97;44mHi"));
  fe.Finish(*m_);
}

}  // namespace
