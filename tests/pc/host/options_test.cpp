// Host options: what each one sets, the DOS command tail, and the errors.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "pc/host/options.h"
#include "tests/support/run_program.h"

namespace {

using pc::host::CommandLine;
using pc::host::DisplayKind;
using pc::host::OptionError;
using pc::host::ParseCommandLine;

namespace fs = std::filesystem;

// Returns text for a missing letter too, so a wrong mapping shows up as a readable mismatch. The
// letter is compared exactly: a drive given as "d:" is found under 'D' only if the parser stored
// it in upper case.
std::string DriveDir(const CommandLine& cl, char letter) {
  for (const pc::DriveMapping& d : cl.options.machine.drives)
    if (d.letter == letter) return d.hostDir;
  return "<none>";
}

TEST(HostOptions, Defaults) {
  CommandLine cl = ParseCommandLine({});
  const pc::MachineConfig& mc = cl.options.machine;
  EXPECT_EQ(cl.options.display, DisplayKind::kAuto);
  EXPECT_EQ(cl.tail, "");
  EXPECT_EQ(mc.adapter, pc::AdapterKind::kVga);
  EXPECT_EQ(mc.cpu, pc::CpuKind::k80386);
  EXPECT_TRUE(mc.fpu);
  EXPECT_TRUE(mc.mouse);
  EXPECT_EQ(mc.emsKb, 4096u);
  EXPECT_EQ(mc.maxTicks, 0u);
  EXPECT_EQ(mc.currentDrive, 'C');
  // ASSERT, not EXPECT: the drive list must hold just the default C: before its directory is
  // compared. That directory is whatever the test process runs in.
  ASSERT_EQ(mc.drives.size(), 1u);
  EXPECT_EQ(fs::path(DriveDir(cl, 'C')), fs::current_path());
  EXPECT_TRUE(cl.options.keys.empty());
  EXPECT_TRUE(cl.options.screenDump.empty());
}

// A tail that is not empty starts with one blank, and the arguments follow with one blank between
// them. Blanks inside an argument stay as they are and get no quotes, so "A", "/B", "c d" give " A
// /B c d".
TEST(HostOptions, CommandTailIsTheRestJoinedByBlanks) {
  struct Case {
    std::vector<std::string> args;
    // Null stands for a blank followed by the first argument, which spares writing out the
    // 125-character case.
    const char* tail;
  };
  const Case cases[] = {
      {{"PROG.ZEL"}, " PROG.ZEL"},
      {{"--no-mouse", "A", "/B", "c d"}, " A /B c d"},
      // Options only count before the DOS command line.
      {{"X", "--no-mouse"}, " X --no-mouse"},
      // "--" ends the options and is not passed on.
      {{"--no-fpu", "--", "--keys=x", "--"}, " --keys=x --"},
      {{"--"}, ""},
      {{std::string(125, 'x')}, nullptr},  // 126 characters: the most a PSP holds
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseCommandLine(c.args).tail, c.tail ? std::string(c.tail) : " " + c.args[0]);
}

// Gives the options in a single command line, so the test also shows that they do not disturb each
// other.
TEST(HostOptions, EachOptionSetsItsField) {
  std::string dir = zeltest::MakeTempDir();
  // The directory must exist before parsing, because a drive mapped to a missing one is refused.
  fs::create_directory(dir + "/d");
  std::string keyFile = dir + "/keys.txt";
  // The line end after {Enter} must not count as a key: one key from --keys and two from this file
  // make the three expected below.
  std::ofstream(keyFile) << "b{Enter}\n";
  CommandLine cl = ParseCommandLine({"--display=none", "--keys=a", "--keys-file=" + keyFile, "--screen-dump=s.txt",
                                     "--drive=d:" + dir + "/d", "--drive=C:" + dir, "--adapter=Hercules",
                                     "--cpu=286", "--no-fpu", "--ems=0", "--no-mouse", "--max-ticks=1000",
                                     "--lpt1=out.prn", "--com2=" + dir + "/ser", "--env=lang=fr", "--help"});
  const pc::host::HostOptions& o = cl.options;
  const pc::MachineConfig& mc = o.machine;
  EXPECT_EQ(o.display, DisplayKind::kNone);
  // --keys and --keys-file in the order given.
  ASSERT_EQ(o.keys.size(), 3u);
  // A key word holds the scan code in its high byte and the character in its low byte: 0x1E61 is
  // scan code 1E with 61h, 'a'.
  EXPECT_EQ(o.keys[0].key.word, 0x1E61);
  EXPECT_EQ(o.keys[1].key.word, 0x3062);
  EXPECT_EQ(o.keys[2].key.word, 0x1C0D);
  // A relative file name is resolved against the current directory at parse time.
  EXPECT_EQ(fs::path(o.screenDump), fs::current_path() / "s.txt");
  // An explicit C: replaces the default mapping and does not add to it, so C: and D: make two
  // drives, not three.
  EXPECT_EQ(mc.drives.size(), 2u);
  // Drive directories are expected with symbolic links resolved, so the temporary directory must
  // go through canonical() before it is compared.
  EXPECT_EQ(fs::path(DriveDir(cl, 'C')), fs::canonical(dir));
  EXPECT_EQ(fs::path(DriveDir(cl, 'D')), fs::canonical(dir + "/d"));
  EXPECT_EQ(mc.adapter, pc::AdapterKind::kHercules);
  EXPECT_EQ(mc.cpu, pc::CpuKind::k80286);
  EXPECT_FALSE(mc.fpu);
  EXPECT_EQ(mc.emsKb, 0u);
  EXPECT_FALSE(mc.mouse);
  EXPECT_EQ(mc.maxTicks, 1000u);
  // The port arrays count from 0: --lpt1 fills lpt[0] and --com2 fills com[1]. A port that was not
  // named keeps an empty path.
  EXPECT_EQ(fs::path(mc.lpt[0]), fs::current_path() / "out.prn");
  EXPECT_EQ(mc.lpt[1], "");
  EXPECT_EQ(fs::path(mc.com[1]), fs::path(dir) / "ser");
  ASSERT_EQ(mc.environment.size(), 1u);
  // The name is put in upper case and the value is left alone: lang=fr becomes LANG=fr.
  EXPECT_EQ(mc.environment[0], "LANG=fr");
  EXPECT_TRUE(o.help);
}

// Each case lists both fields, so an option that sets one is also checked to leave the other at
// its default. The mixed spelling shows that case does not matter.
TEST(HostOptions, ValuesOfChoiceOptions) {
  struct Case {
    const char* arg;
    pc::AdapterKind adapter;
    pc::CpuKind cpu;
  };
  const Case cases[] = {
      {"--adapter=vga", pc::AdapterKind::kVga, pc::CpuKind::k80386},
      {"--adapter=EGA", pc::AdapterKind::kEga, pc::CpuKind::k80386},
      {"--adapter=cga", pc::AdapterKind::kCga, pc::CpuKind::k80386},
      {"--adapter=mda", pc::AdapterKind::kMda, pc::CpuKind::k80386},
      {"--cpu=8086", pc::AdapterKind::kVga, pc::CpuKind::k8086},
      {"--cpu=386", pc::AdapterKind::kVga, pc::CpuKind::k80386},
  };
  for (const Case& c : cases) {
    pc::MachineConfig mc = ParseCommandLine({c.arg}).options.machine;
    EXPECT_EQ(mc.adapter, c.adapter) << c.arg;
    EXPECT_EQ(mc.cpu, c.cpu) << c.arg;
  }
  EXPECT_EQ(ParseCommandLine({"--display=tty"}).options.display, DisplayKind::kTty);
  EXPECT_EQ(ParseCommandLine({"--display=auto"}).options.display, DisplayKind::kAuto);
}

// The expected value comes from mktime in the zone of the test machine, so the test holds in any
// time zone.
TEST(HostOptions, ClockStartIsLocalTime) {
  std::tm tm{};
  // tm_year counts from 1900 and tm_mon from 0, so month 1 is February. The 29th exists because
  // 2024 is a leap year.
  tm.tm_year = 2024 - 1900;
  tm.tm_mon = 1;
  tm.tm_mday = 29;
  tm.tm_hour = 23;
  tm.tm_min = 59;
  tm.tm_sec = 30;
  // A negative value lets mktime work out whether daylight saving time applies.
  tm.tm_isdst = -1;
  int64_t expected = std::mktime(&tm);
  EXPECT_EQ(ParseCommandLine({"--clock=2024-02-29T23:59:30"}).options.machine.clockStart, expected);
  EXPECT_EQ(ParseCommandLine({"--clock=2024-02-29 23:59:30"}).options.machine.clockStart, expected);
}

// Each inner list is a complete command line with one thing wrong. The drive cases use a directory
// that exists wherever the letter or the repetition is the point, so the refusal cannot come from
// the path.
TEST(HostOptions, BadOptionsAreRejected) {
  std::string dir = zeltest::MakeTempDir();
  const std::vector<std::vector<std::string>> bad = {
      {"--frobnicate"},
      {"--display=bogus"},
      {"--display"},
      {"--keys={Nope}"},
      {"--keys"},
      {"--keys-file=" + dir + "/missing.txt"},
      {"--drive=C"},
      {"--drive=1:" + dir},
      {"--drive=D:" + dir + "/missing"},
      {"--drive=D:" + dir, "--drive=d:" + dir},
      {"--adapter=svga"},
      {"--cpu=486"},
      {"--no-fpu=1"},
      {"--ems=abc"},
      {"--ems=99999"},
      {"--ems=-1"},
      {"--max-ticks="},
      {"--max-ticks=10x"},
      {"--lpt5=x"},
      {"--lpt1="},
      {"--com0=x"},
      {"--screen-dump="},
      {"--png-dump="},
      {"--mono-display=1"},
      {"--ega-memory=32"},
      {"--ega-memory"},
      {"--clock=2023-02-29"},
      {"--clock=yesterday"},
      {"--env=NOVALUE"},
      {std::string(126, 'x')},  // with its leading blank one more than a PSP holds
  };
  // Only OptionError passes; another exception type fails the test as well. The first argument
  // names the failing case.
  for (const auto& args : bad) EXPECT_THROW(ParseCommandLine(args), OptionError) << args[0];
}

TEST(HostOptions, WindowDisplayOnlyInBuildsWithIt) {
  if (pc::host::HaveWindowDisplay()) {
    EXPECT_EQ(ParseCommandLine({"--display=sdl"}).options.display, DisplayKind::kSdl);
    EXPECT_EQ(ParseCommandLine({"--display=SDL"}).options.display, DisplayKind::kSdl);
  } else {
    EXPECT_THROW(ParseCommandLine({"--display=sdl"}), OptionError);
  }
}

TEST(HostOptions, PictureDumpAndDisplayVariants) {
  CommandLine cl = ParseCommandLine({"--png-dump=shot.png", "--adapter=ega", "--mono-display", "--ega-memory=64"});
  EXPECT_EQ(std::filesystem::path(cl.options.pngDump), std::filesystem::current_path() / "shot.png");
  EXPECT_EQ(cl.options.machine.adapter, pc::AdapterKind::kEga);
  EXPECT_TRUE(cl.options.machine.monoDisplay);
  EXPECT_EQ(cl.options.machine.egaMemoryKb, 64);
  EXPECT_EQ(ParseCommandLine({}).options.machine.egaMemoryKb, 256);
  EXPECT_FALSE(ParseCommandLine({}).options.machine.monoDisplay);
}

TEST(HostOptions, HelpListsEveryOption) {
  std::string help = pc::host::OptionsHelp("zel");
  // The list is written by hand, so a new option is checked here only once its text is added.
  for (const char* opt : {"--display=", "--keys=", "--keys-file=", "--screen-dump=", "--drive=", "--adapter=",
                          "--cpu=", "--no-fpu", "--ems=", "--no-mouse", "--max-ticks=", "--lpt1=", "--com1=",
                          "--help", "--png-dump=", "--mono-display", "--ega-memory="})
    EXPECT_NE(help.find(opt), std::string::npos) << opt;
}

}  // namespace
