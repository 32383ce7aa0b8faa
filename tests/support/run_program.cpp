// Runs a built executable headless in a child process and collects its output,
// exit status and screen dump; temporary folders removed at the end of the tests.
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>

namespace zeltest {

namespace {

namespace fs = std::filesystem;

// The folders MakeTempDir made; removed when the test process ends.
struct TempDirs {
  // Guards dirs while tests add folders; the destructor runs at process end and does not lock.
  std::mutex mu;
  std::vector<std::string> dirs;
  ~TempDirs() {
    for (const std::string& d : dirs) {
      // With an error code remove_all reports failure without throwing a filesystem error out of
      // the destructor; a folder that cannot be removed is left behind.
      std::error_code ec;
      fs::remove_all(d, ec);
    }
  }
};
TempDirs& Temps() {
  // Built on first use and destroyed at normal process exit, which is when the folders are
  // removed.
  static TempDirs t;
  return t;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file reads as an empty string, so a program that ends before writing its dump yields
  // an empty screen.
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::string ReadFile(const std::string& path) { return ReadWhole(path); }

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

std::string MakeTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/zeltest-XXXXXX";
  // mkdtemp replaces the X characters in place and needs a writable, zero-terminated buffer.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) throw std::runtime_error("MakeTempDir: mkdtemp failed");
  std::string dir(buf.data());
  std::lock_guard<std::mutex> lock(Temps().mu);
  Temps().dirs.push_back(dir);
  return dir;
}

RunResult RunHeadless(const std::string& exe, const std::string& args, const RunOptions& opt) {
  RunResult res;
  const std::string path = std::string(ZEL_BIN_DIR) + "/" + exe;
  // Without a given folder each run gets an empty drive C: of its own. A folder passed by the
  // caller is not registered for removal here.
  const std::string driveC = opt.driveC.empty() ? MakeTempDir() : opt.driveC;
  const std::string dump = MakeTempDir() + "/screen.txt";

  std::vector<std::string> argv = {path, "--display=none", "--drive=C:" + driveC, "--screen-dump=" + dump};
  argv.insert(argv.end(), opt.hostOptions.begin(), opt.hostOptions.end());
  // The DOS command line goes as one argument after "--", so it reaches the
  // program as the tail " " + args, blanks and all.
  if (!args.empty()) {
    argv.push_back("--");
    argv.push_back(args);
  }
  std::vector<char*> cargv;
  // These pointers refer to the strings in argv, which must not change from here on. Building the
  // array before the fork also spares the child any allocation.
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  int outPipe[2], errPipe[2];
  if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) throw std::runtime_error("RunHeadless: pipe failed");
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("RunHeadless: fork failed");
  if (pid == 0) {
    // The child: only async-signal-safe calls until exec.
    int devnull = ::open("/dev/null", O_RDONLY);
    // With /dev/null as standard input the program cannot wait for the terminal.
    if (devnull >= 0) ::dup2(devnull, 0);
    ::dup2(outPipe[1], 1);
    ::dup2(errPipe[1], 2);
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    ::close(errPipe[0]);
    ::close(errPipe[1]);
    ::execv(cargv[0], cargv.data());
    // Reached only when execv failed. Leaving through _exit skips static destructors, so the
    // child's copy of TempDirs does not delete the parent's folders.
    const char msg[] = "RunHeadless: cannot start the program\n";
    [[maybe_unused]] ssize_t w = ::write(2, msg, sizeof msg - 1);
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(opt.timeoutSeconds);
  bool timedOut = false;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&res.out, &res.err};
  // Counts the pipes not yet at their end. The end can be seen only because the parent closed its
  // own copies of the write ends above.
  int open = 2;
  // Both pipes are drained together; reading one to its end first could block a child that has
  // filled the other.
  while (open > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    int r = ::poll(fds, 2, int(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) break;
    for (int i = 0; i < 2; ++i) {
      // A hang-up can arrive with data still in the pipe, so it leads to a read, and only a read
      // of 0 bytes or a real error closes the pipe.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, size_t(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        // poll ignores negative descriptors, so the finished pipe can stay in the array.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  // Must come before waitpid, which would otherwise wait for a child that is still running.
  if (timedOut) ::kill(pid, SIGKILL);
  for (pollfd& f : fds)
    if (f.fd >= 0) ::close(f.fd);

  int st = 0;
  while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  if (timedOut) {
    res.status = -1;
    res.err += "\n[RunHeadless: killed after " + std::to_string(opt.timeoutSeconds) + " s]\n";
  } else if (WIFEXITED(st)) {
    res.status = WEXITSTATUS(st);
  } else if (WIFSIGNALED(st)) {
    // Follows the shell's convention: signal 11 gives 139.
    res.status = 128 + WTERMSIG(st);
  }
  // Read after the child has been reaped, when it can no longer be writing the dump.
  res.screen = ReadWhole(dump);
  return res;
}

}  // namespace zeltest
