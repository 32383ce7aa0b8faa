// Runs one of the built executables as a separate process (headless), for
// whole-program tests: the one test helper for running a program.
#pragma once

#include <string>
#include <vector>

namespace zeltest {

struct RunResult {
  int status = -1;        // exit status of the process; 128+N when killed by signal N,
                          // -1 when it ran past the timeout (and was killed)
  std::string out;        // its stdout
  std::string err;        // its stderr
  std::string screen;     // the --screen-dump text (empty if none was written)
};

struct RunOptions {
  std::vector<std::string> hostOptions;  // extra host options, e.g. "--keys=..."
  std::string driveC;                    // host folder for drive C: (default: a fresh temp folder)
  int timeoutSeconds = 60;
};

// exe is a name in the build's bin/ folder ("zelbasic"); args is the DOS command line.
RunResult RunHeadless(const std::string& exe, const std::string& args, const RunOptions& opt = {});

// A fresh empty temporary folder, removed when the test process ends.
std::string MakeTempDir();

// A host file's bytes (empty when it cannot be read), and a host file written
// with the given bytes.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace zeltest
