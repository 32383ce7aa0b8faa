// The terminal front end: the text screen drawn with ANSI colours on the
// alternate screen, keys and mouse decoded from the terminal, host time. The
// terminal is given back as it was found on every way out (normal end,
// exception, SIGINT/SIGTERM/SIGHUP, and crash signals, which are re-raised).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "pc/host/frontend.h"
#include "pc/host/screen_text.h"
#include "pc/host/term_input.h"

namespace pc::host {

// Whether a file descriptor is a terminal.
bool IsTerminal(int fd);

class TerminalFrontEnd : public FrontEnd {
 public:
  // Takes the terminal on inFd/outFd (raw mode, alternate screen, mouse reports
  // when the machine has a mouse) and starts the ticker that arms the machine's
  // poll about every 10 ms. Throws std::runtime_error when inFd is no terminal.
  TerminalFrontEnd(Machine& m, int inFd, int outFd);
  ~TerminalFrontEnd() override;
  TerminalFrontEnd(const TerminalFrontEnd&) = delete;
  TerminalFrontEnd& operator=(const TerminalFrontEnd&) = delete;

  void Service(Machine& m) override;
  void OnIdle(Machine& m, IdleKind kind) override;
  void Finish(Machine& m) override;

 private:
  using Clock = std::chrono::steady_clock;

  // Reads what the terminal sent (waiting up to timeoutMs) and posts it.
  void PumpInput(Machine& m, int timeoutMs);
  // Redraws what changed; without force, at most every 20 ms.
  void Present(Machine& m, bool force);
  void Write(const std::string& bytes);
  void StopTicker();

  int in_, out_;
  TermDecoder decoder_;
  TermPainter painter_;
  int shownCols_ = 80, shownRows_ = 25;
  bool forceDraw_ = true;
  bool inputClosed_ = false;
  uint64_t lastVideo_ = 0, lastMouse_ = 0;
  Clock::time_point lastDraw_{}, nextService_{}, lastByte_{};
  unsigned polls_ = 0;

  std::mutex tickerMutex_;
  std::condition_variable tickerCv_;
  bool tickerStop_ = false;
  std::thread ticker_;
  bool finished_ = false;
};

}  // namespace pc::host
