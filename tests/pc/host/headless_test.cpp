// The headless front end on a machine whose keyboard services are a small
// stand-in: keys delivered at reads and polls, waits, the end of input, time.
#include <gtest/gtest.h>

#include <deque>

#include "pc/host/headless.h"
#include "pc/machine.h"

namespace {

using pc::host::HeadlessFrontEnd;
using pc::host::ParseKeyScript;

// A machine with a minimal keyboard: int 9 takes the latch into a queue, int 16h
// AH=10h waits for a key (idling as the BIOS does), AH=11h checks once.
class HeadlessTest : public ::testing::Test {
 protected:
  void Start(const std::string& script) {
    pc::MachineConfig cfg;
    cfg.virtualTime = true;
    cfg.mouse = false;
    cfg.emsKb = 0;
    m_ = std::make_unique<pc::Machine>(cfg);
    fe_ = std::make_unique<HeadlessFrontEnd>(ParseKeyScript(script));
    m_->SetFrontEnd(fe_.get());
    m_->SetVector(9, m_->AddHandler("test int 9", [this](pc::Regs&) { keys_.push_back(m_->KeyLatch()); }));
    m_->SetVector(0x16, m_->AddHandler("test int 16h", [this](pc::Regs& r) {
      if (r.AH() == 0x10) {
        while (keys_.empty()) m_->Idle(pc::IdleKind::kKeyWait);
        r.SetAX(keys_.front().word);
        keys_.pop_front();
      } else if (r.AH() == 0x11) {
        if (keys_.empty()) m_->Idle(pc::IdleKind::kKeyPoll);
        r.SetZero(keys_.empty());
        if (!keys_.empty()) r.SetAX(keys_.front().word);
      }
    }));
  }
  uint16_t Read() {
    pc::Regs r;
    r.SetAH(0x10);
    m_->Int(0x16, r);
    return r.AX();
  }
  bool Check() {
    pc::Regs r;
    r.SetAH(0x11);
    m_->Int(0x16, r);
    return !r.Zero();
  }

  std::unique_ptr<pc::Machine> m_;
  std::unique_ptr<HeadlessFrontEnd> fe_;
  std::deque<pc::KeyEvent> keys_;
};

TEST_F(HeadlessTest, KeysComeInOrderThenInputRunsOut) {
  Start("a{Up}{F11}");
  EXPECT_EQ(Read(), 0x1E61);
  EXPECT_EQ(Read(), 0x48E0);
  EXPECT_EQ(Read(), 0x8500);
  try {
    Read();
    FAIL() << "a read past the script returned";
  } catch (const pc::SessionEnd& e) {
    EXPECT_EQ(e.status, 124);
    EXPECT_EQ(e.reason, "out of input");
  }
}

TEST_F(HeadlessTest, KeyIsDeliveredAtThePollThatFoundNone) {
  Start("x");
  EXPECT_TRUE(Check());  // the first check already sees it
  EXPECT_EQ(Read(), 0x2D78);
  EXPECT_EQ(fe_->StepsLeft(), 0u);
}

TEST_F(HeadlessTest, WaitLetsExactlyThatManyTicksPass) {
  Start("a{Wait 18}b{Wait 1}c");
  Read();
  uint64_t t0 = m_->TicksSinceBoot();
  Read();
  uint64_t t1 = m_->TicksSinceBoot();
  Read();
  uint64_t t2 = m_->TicksSinceBoot();
  EXPECT_EQ(t1 - t0, 18u);
  EXPECT_EQ(t2 - t1, 1u);
}

TEST_F(HeadlessTest, PollingWithoutInputEndsAfterTheLimit) {
  Start("k");
  int polls = 0;
  uint64_t t0 = m_->TicksSinceBoot();
  try {
    while (true) {
      if (Check()) Read();
      ++polls;
      ASSERT_LT(polls, 1000) << "polling never ended";
    }
  } catch (const pc::SessionEnd& e) {
    EXPECT_EQ(e.reason, "out of input");
  }
  // The round that delivered 'k', then kPollLimit - 1 empty polls; the next
  // empty one ends the session. Time ran meanwhile.
  EXPECT_EQ(polls, HeadlessFrontEnd::kPollLimit);
  EXPECT_GE(m_->TicksSinceBoot() - t0, uint64_t(HeadlessFrontEnd::kPollLimit - 1));
}

TEST_F(HeadlessTest, CtrlBreakReachesTheKeyboardAsTheBreakEvent) {
  Start("{Ctrl-Break}q");
  EXPECT_EQ(Read(), 0x0000);
  EXPECT_TRUE(m_->KeyLatch().ctrlBreak);
  EXPECT_EQ(Read(), 0x1071);
  EXPECT_FALSE(m_->KeyLatch().ctrlBreak);
}

TEST_F(HeadlessTest, IdleCallsLetTimeRun) {
  Start("");
  uint64_t t0 = m_->TicksSinceBoot();
  for (int i = 0; i < 5; ++i) m_->Idle(pc::IdleKind::kIdleCall);
  EXPECT_EQ(m_->TicksSinceBoot() - t0, 5u);
}

TEST_F(HeadlessTest, SameScriptSameTimeline) {
  // Determinism: two sessions with one script see the same ticks at each key.
  auto run = [this] {
    Start("ab{Wait 7}cd");
    std::vector<uint64_t> at;
    for (int i = 0; i < 4; ++i) {
      Read();
      at.push_back(m_->TicksSinceBoot());
    }
    keys_.clear();
    return at;
  };
  EXPECT_EQ(run(), run());
}

}  // namespace
