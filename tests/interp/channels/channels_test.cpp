// Channels: device names, and whole programs whose PRINT, WRITE and OPEN
// modes are read back from the files they write.
#include <gtest/gtest.h>

#include <string>

#include "interp/engine/channels.h"
#include "tests/interp/support/listing_run.h"

namespace {

using zel::engine::DeviceCodeOfName;
using zeltest::ReadFile;
using zeltest::WriteFile;

// A name counts as a device only with its colon, in either case of letters, and text after the
// colon is ignored, so COM3:9600 gives -9. LPT1: to LPT4: run from -3 to -6 and COM1: to COM4:
// from -7 to -10; 0 means no device.
TEST(DeviceCodeOfName, NamesAndNearMisses) {
  struct Case {
    const char* name;
    int16_t code;
  } cases[] = {
      {"CON:", -1}, {"con:", -1}, {"cOn:xyz", -1}, {"VID:", -2}, {"MON:", -11}, {"mon:", -11},
      {"LPT1:", -3}, {"lpt4:", -6}, {"COM1:", -7}, {"com4:", -10}, {"COM3:9600", -9},
      {"LPT5:", 0}, {"LPT0:", 0}, {"LPT1", 0}, {"COM1", 0}, {"CON", 0}, {"CONX", 0}, {"x.txt", 0},
      {"", 0}, {"LP:", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(DeviceCodeOfName(c.name), c.code) << c.name;
}

// Runs a listing (lines joined with CR LF) that ends with QUIT 7.
zeltest::RunResult RunListing(const std::string& dir, const std::string& lines) {
  // The exit status 7 shows that the run got as far as the appended line. The lines passed in must
  // end with CR LF, or QUIT would join the last of them.
  return zeltest::RunListingText(dir, lines + "QUIT 7\r\n");
}

TEST(PrintToFile, ItemsZonesAndNumbers) {
  const std::string dir = zeltest::MakeTempDir();
  zeltest::RunResult r = RunListing(dir,
                                    "OPEN o,#1,out.txt\r\n"
                                    "PRINT #1,\"ab\";\"cd\"\r\n"
                                    "PRINT #1,\"x\",\"y\"\r\n"
                                    "PRINT #1,1/3;-7;1E20;1E-5;0.3\r\n"
                                    "PRINT #1,\"a\"'\"b\";\r\n"
                                    "PRINT #1,TAB(4);\"t\";SPC(2);\"s\"\r\n"
                                    "WRITE #1,\"a\",1.5,\"b\"\r\n"
                                    "CLOSE #1\r\n");
  ASSERT_EQ(r.status, 7) << r.err << r.screen;
  // Semicolons add no blank, so the third row is 0.333333333333333, -7, 1.0E+020, 0.00001 and 0.3
  // run together. The comma pads x with 15 blanks, the apostrophe gives one blank, and WRITE adds
  // the quotes and commas.
  EXPECT_EQ(ReadFile(dir + "/OUT.TXT"),
            "abcd\r\n"
            "x               y\r\n"
            "0.333333333333333-71.0E+0200.000010.3\r\n"
            "a b t  s\r\n"  // TAB(4) continues the line left open by ";"
            "\"a\",1.5,\"b\"\r\n");
}

TEST(OpenModes, BytesOnNewAndExistingFiles) {
  const std::string dir = zeltest::MakeTempDir();
  WriteFile(dir + "/OLD.TXT", "0123456789");
  WriteFile(dir + "/APP.TXT", "xy");
  WriteFile(dir + "/UPD.TXT", "0123456789");
  WriteFile(dir + "/LOUT.TXT", "longer old text");
  // The order matters for the two files opened twice: app.txt grows by z and then by !, and
  // upd.txt becomes AB23456789 before channel 8 overwrites its first byte.
  zeltest::RunResult r = RunListing(dir,
                                    "OPEN o,#1,old.txt\r\nPRINT #1,\"new\";\r\nCLOSE #1\r\n"
                                    "OPEN a,#2,app.txt\r\nPRINT #2,\"z\";\r\nCLOSE #2\r\n"
                                    "OPEN a,#3,fresh.txt\r\nPRINT #3,\"f\";\r\nCLOSE #3\r\n"
                                    "OPEN u,#4,upd.txt\r\nPRINT #4,\"AB\";\r\nCLOSE #4\r\n"
                                    "OPEN \"lout.txt\" FOR OUTPUT AS #5\r\nPRINT #5,\"L\";\r\nCLOSE #5\r\n"
                                    "OPEN \"app.txt\" FOR APPEND AS #6\r\nPRINT #6,\"!\";\r\nCLOSE #6\r\n"
                                    "OPEN \"bin.dat\" FOR BINARY AS 7\r\nPRINT #7,\"b\";\r\nCLOSE\r\n"
                                    "OPEN r,#8,upd.txt\r\nPRINT #8,\"r\";\r\nCLOSE #8\r\n");
  ASSERT_EQ(r.status, 7) << r.err << r.screen;
  // Output mode drops the old ten bytes; without that, 3456789 would still follow the new text.
  EXPECT_EQ(ReadFile(dir + "/OLD.TXT"), "new");
  EXPECT_EQ(ReadFile(dir + "/APP.TXT"), "xyz!");
  EXPECT_EQ(ReadFile(dir + "/FRESH.TXT"), "f");
  // Update and random channels write at the start, never appended.
  EXPECT_EQ(ReadFile(dir + "/UPD.TXT"), "rB23456789");
  EXPECT_EQ(ReadFile(dir + "/LOUT.TXT"), "L");
  // This channel is closed by the CLOSE that names no number.
  EXPECT_EQ(ReadFile(dir + "/BIN.DAT"), "b");
}

}  // namespace
