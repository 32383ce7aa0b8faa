// The terminal front end: raw mode, drawing, input, the ticker, and the
// restoration of the terminal on every way out.
#include "pc/host/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "pc/cpu/timer.h"
#include "pc/mouse/mouse.h"
#include "pc/video/adapter.h"

namespace pc::host {

namespace {

// What the signal handlers need to give the terminal back. Only one terminal
// front end exists at a time; everything here is set before the handlers are.
struct TerminalState {
  int in = -1;
  int out = -1;
  termios saved{};
  termios raw{};
  volatile sig_atomic_t active = 0;
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t continued = 0;
  int wake[2] = {-1, -1};
};
TerminalState g_term;

constexpr std::array<int, 9> kFatalSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                                              SIGABRT, SIGBUS, SIGFPE, SIGILL};
std::array<struct sigaction, kFatalSignals.size()> g_oldFatal{};
struct sigaction g_oldWinch{}, g_oldCont{};

// Entering: alternate screen, no autowrap (a narrow terminal must not scroll),
// hidden cursor, cleared screen. Mouse reports: buttons, motion, SGR coding.
constexpr char kEnter[] = "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[0m\x1b[2J";
constexpr char kMouseOn[] = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
constexpr char kLeave[] =
    "\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[?1006l\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

void WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += w;
    n -= size_t(w);
  }
}

// Async-signal-safe: write() and tcsetattr() only.
void RestoreTerminal() {
  if (!g_term.active) return;
  g_term.active = 0;
  WriteAll(g_term.out, kLeave, sizeof kLeave - 1);
  ::tcsetattr(g_term.in, TCSAFLUSH, &g_term.saved);
}

void OnFatalSignal(int sig) {
  int saved = errno;
  RestoreTerminal();
  // Hand the signal to whoever had it before (the default action, or a
  // sanitizer's report), which runs once this handler returns.
  for (size_t i = 0; i < kFatalSignals.size(); ++i)
    if (kFatalSignals[i] == sig) ::sigaction(sig, &g_oldFatal[i], nullptr);
  ::raise(sig);
  errno = saved;
}

void OnWinch(int) {
  int saved = errno;
  g_term.resized = 1;
  char b = 'w';
  [[maybe_unused]] ssize_t r = ::write(g_term.wake[1], &b, 1);
  errno = saved;
}

void OnCont(int) {
  int saved = errno;
  g_term.continued = 1;
  char b = 'c';
  [[maybe_unused]] ssize_t r = ::write(g_term.wake[1], &b, 1);
  errno = saved;
}

void InstallHandlers() {
  struct sigaction sa{};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnFatalSignal;
  for (size_t i = 0; i < kFatalSignals.size(); ++i) ::sigaction(kFatalSignals[i], &sa, &g_oldFatal[i]);
  sa.sa_handler = OnWinch;
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &sa, &g_oldWinch);
  sa.sa_handler = OnCont;
  ::sigaction(SIGCONT, &sa, &g_oldCont);
}

void RemoveHandlers() {
  for (size_t i = 0; i < kFatalSignals.size(); ++i) ::sigaction(kFatalSignals[i], &g_oldFatal[i], nullptr);
  ::sigaction(SIGWINCH, &g_oldWinch, nullptr);
  ::sigaction(SIGCONT, &g_oldCont, nullptr);
}

void AtExit() { RestoreTerminal(); }

// Milliseconds until the machine's next timer tick is due (0 when it is).
int MsToNextTick(Machine& m) {
  uint64_t counts = (m.TicksSinceBoot() + 1) * kPitCountsPerTick;
  uint64_t due = (counts / kPitHz) * 1000000000u + (counts % kPitHz) * 1000000000u / kPitHz;
  uint64_t now = m.timer().NowNs();
  if (due <= now) return 0;
  return int(std::min<uint64_t>((due - now + 999999) / 1000000, 55));
}

}  // namespace

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

TerminalFrontEnd::TerminalFrontEnd(Machine& m, int inFd, int outFd) : in_(inFd), out_(outFd) {
  if (g_term.active) throw std::runtime_error("terminal display: the terminal is already in use");
  termios saved{};
  if (!IsTerminal(inFd) || ::tcgetattr(inFd, &saved) != 0)
    throw std::runtime_error("terminal display: standard input is not a terminal");
  if (g_term.wake[0] < 0) {
    if (::pipe(g_term.wake) != 0) throw std::runtime_error("terminal display: no pipe");
    for (int fd : g_term.wake) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  termios raw = saved;
  raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~tcflag_t(OPOST);
  raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag = (raw.c_cflag & ~tcflag_t(CSIZE | PARENB)) | CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;

  g_term.in = inFd;
  g_term.out = outFd;
  g_term.saved = saved;
  g_term.raw = raw;
  g_term.resized = 0;
  g_term.continued = 0;
  static bool atExitSet = false;
  if (!atExitSet) {
    std::atexit(AtExit);
    atExitSet = true;
  }
  InstallHandlers();
  g_term.active = 1;
  ::tcsetattr(inFd, TCSAFLUSH, &raw);
  std::string enter = kEnter;
  if (m.mouse()) enter += kMouseOn;
  Write(enter);

  ticker_ = std::thread([this, &m] {
    std::unique_lock<std::mutex> lock(tickerMutex_);
    while (!tickerCv_.wait_for(lock, std::chrono::milliseconds(10), [this] { return tickerStop_; }))
      m.ArmPending();
  });
}

TerminalFrontEnd::~TerminalFrontEnd() {
  StopTicker();
  if (!finished_) {
    RestoreTerminal();
    RemoveHandlers();
  }
}

void TerminalFrontEnd::StopTicker() {
  if (!ticker_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(tickerMutex_);
    tickerStop_ = true;
  }
  tickerCv_.notify_all();
  ticker_.join();
}

void TerminalFrontEnd::Finish(Machine&) {
  if (finished_) return;
  StopTicker();
  RestoreTerminal();
  RemoveHandlers();
  finished_ = true;
}

void TerminalFrontEnd::Write(const std::string& bytes) { WriteAll(out_, bytes.data(), bytes.size()); }

void TerminalFrontEnd::Service(Machine& m) {
  // Called at every service call: mostly one clock read.
  Clock::time_point now = Clock::now();
  if (now < nextService_) return;
  nextService_ = now + std::chrono::milliseconds(4);
  PumpInput(m, 0);
  Present(m, false);
}

void TerminalFrontEnd::OnIdle(Machine& m, IdleKind kind) {
  switch (kind) {
    case IdleKind::kKeyWait: {
      // The screen is brought up to date before the wait, then the wait lasts
      // until input comes or the next tick is due.
      Present(m, true);
      int timeout = MsToNextTick(m);
      if (decoder_.Pending()) timeout = std::min(timeout, 30);
      PumpInput(m, timeout);
      polls_ = 0;
      break;
    }
    case IdleKind::kKeyPoll:
      // A program polling the keyboard in a loop gives the host a little time.
      Present(m, false);
      PumpInput(m, ++polls_ % 16 == 0 ? 1 : 0);
      break;
    case IdleKind::kIdleCall:
      Present(m, false);
      PumpInput(m, 1);
      break;
  }
}

void TerminalFrontEnd::PumpInput(Machine& m, int timeoutMs) {
  if (g_term.continued) {
    // Back from a stop: the shell may have changed the terminal meanwhile.
    g_term.continued = 0;
    ::tcsetattr(in_, TCSAFLUSH, &g_term.raw);
    std::string enter = kEnter;
    if (m.mouse()) enter += kMouseOn;
    Write(enter);
    painter_.Invalidate();
    forceDraw_ = true;
  }
  std::array<pollfd, 2> fds = {{{inputClosed_ ? -1 : in_, POLLIN, 0}, {g_term.wake[0], POLLIN, 0}}};
  int r = ::poll(fds.data(), fds.size(), timeoutMs);
  std::vector<TermEvent> events;
  Clock::time_point now = Clock::now();
  if (r > 0) {
    if (fds[1].revents & POLLIN) {
      char drain[64];
      while (::read(g_term.wake[0], drain, sizeof drain) > 0) {
      }
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buf[512];
      ssize_t n = ::read(in_, buf, sizeof buf);
      if (n > 0) {
        events = decoder_.Feed(std::string_view(buf, size_t(n)));
        lastByte_ = now;
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        inputClosed_ = true;
        throw SessionEnd{124, "terminal closed"};
      }
    }
  }
  if (g_term.resized) {
    g_term.resized = 0;
    painter_.Invalidate();
    forceDraw_ = true;
  }
  if (decoder_.Pending() && now - lastByte_ >= std::chrono::milliseconds(30)) {
    std::vector<TermEvent> more = decoder_.Flush();
    events.insert(events.end(), more.begin(), more.end());
  }
  for (const TermEvent& e : events) {
    if (e.kind == TermEvent::Kind::kKey) {
      m.PostKey(e.key);
    } else {
      // The terminal cell's centre as a fraction of the screen shown.
      MouseEvent me;
      me.fx = (std::clamp(e.col, 0, shownCols_ - 1) + 0.5) / shownCols_;
      me.fy = (std::clamp(e.row, 0, shownRows_ - 1) + 0.5) / shownRows_;
      me.buttons = e.buttons;
      m.PostMouse(me);
    }
  }
}

void TerminalFrontEnd::Present(Machine& m, bool force) {
  Clock::time_point now = Clock::now();
  uint64_t video = m.video().ChangeCount();
  uint64_t mouse = m.mouse() ? m.mouse()->ChangeCount() : 0;
  // Adapters count their changes; a look every 250 ms also catches any change
  // that was not counted.
  bool changed = forceDraw_ || video != lastVideo_ || mouse != lastMouse_ ||
                 now - lastDraw_ >= std::chrono::milliseconds(250);
  if (!changed) return;
  if (!force && now - lastDraw_ < std::chrono::milliseconds(20)) return;
  TextSnapshot s = m.video().Text();
  if (Mouse* mo = m.mouse()) {
    MouseCursor c = mo->Cursor();
    if (c.shown && c.text && c.col >= 0 && c.col < s.cols && c.row >= 0 && c.row < s.rows) {
      size_t i = size_t(c.row) * size_t(s.cols) + size_t(c.col);
      if (i < s.cells.size()) s.cells[i] = c.ApplyText(s.cells[i]);
    }
  }
  if (!s.graphics && s.cols > 0 && s.rows > 0) {
    shownCols_ = s.cols;
    shownRows_ = s.rows;
  }
  std::string bytes = painter_.Update(s);
  if (!bytes.empty()) Write(bytes);
  lastDraw_ = now;
  lastVideo_ = video;
  lastMouse_ = mouse;
  forceDraw_ = false;
}

}  // namespace pc::host
