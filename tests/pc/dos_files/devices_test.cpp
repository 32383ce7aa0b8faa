// Character devices through handles: the console (int 29h out, cooked lines
// and raw keys in), printers through int 17h with the critical-error call,
// serial ports through int 14h, and NUL.
#include <deque>

#include "tests/pc/dos_files/dos_files_fixture.h"

namespace pc::filetest {
namespace {

class DeviceTest : public DosFilesTest {
 protected:
  // Keys for int 16h (AH=00h read, 01h check), served from a script.
  void InstallKeyboard() {
    keyboard = std::make_unique<Hook>(*m, 0x16, [this](Regs& r) {
      uint8_t fn = r.AH() & 0x0F;
      if (fn == 0x00) {
        uint16_t k = 0x1C0D;
        if (!keys.empty()) {
          k = keys.front();
          keys.pop_front();
        }
        r.SetAX(k);
      } else if (fn == 0x01) {
        r.SetZero(keys.empty());
        if (!keys.empty()) r.SetAX(keys.front());
      }
    });
  }
  void InstallConsoleCapture() {
    console = std::make_unique<Hook>(*m, 0x29, [this](Regs& r) { screen += char(r.AL()); });
  }
  void Type(const std::string& s) {
    for (char c : s) keys.push_back(uint16_t(uint8_t(c)));
  }

  std::deque<uint16_t> keys;
  std::string screen;
  std::unique_ptr<Hook> keyboard, console;
};

TEST_F(DeviceTest, ConsoleOutputGoesThroughInt29) {
  InstallConsoleCapture();
  EXPECT_EQ(WriteH(1, "Hallo\r\n"), 7);
  int con = Open("CON", 1);
  ASSERT_GE(con, 0);
  EXPECT_EQ(WriteH(con, std::string("a\0b", 3)), 3);
  EXPECT_EQ(screen, std::string("Hallo\r\na\0b", 10));
}

TEST_F(DeviceTest, CookedConsoleReadHandsOutALineWithCrLf) {
  InstallKeyboard();
  InstallConsoleCapture();
  Type("ab\rxyz\r");
  EXPECT_EQ(ReadH(0, 2), "ab");
  EXPECT_EQ(ReadH(0, 10), "\r\n");  // the rest of the same line
  EXPECT_EQ(ReadH(0, 10), "xyz\r\n");
  EXPECT_NE(screen.find("ab"), std::string::npos);
  EXPECT_EQ(screen.back(), '\n');  // the read ends on a new line
  // Ctrl-Z at the start of a line is the end of input.
  Type("\x1A\r");
  EXPECT_EQ(ReadH(0, 10), "");
}

TEST_F(DeviceTest, RawConsoleReadTakesKeysOneByOne) {
  InstallKeyboard();
  int con = Open("CON", 0);
  ASSERT_GE(con, 0);
  uint16_t info = Call(0x4400, uint16_t(con)).DX();
  ASSERT_FALSE(Call(0x4401, uint16_t(con), 0, uint16_t((info & 0xFF) | 0x20)).Carry());
  keys = {0x4800, 0x1E61, 0x1C0D};  // Up (extended), 'a', Enter
  EXPECT_EQ(ReadH(con, 4), std::string("\0\x48" "a\r", 4));
  EXPECT_EQ(Call(0x4406, uint16_t(con)).AL(), 0x00);
  keys = {0x1E61};
  EXPECT_EQ(Call(0x4406, uint16_t(con)).AL(), 0xFF);
}

TEST_F(DeviceTest, PrinterOutputAndItsErrors) {
  std::string printed;
  uint8_t status = 0x90;  // not busy, selected
  Hook printer(*m, 0x17, [&](Regs& r) {
    if (r.AH() == 0x00 && !(status & 0x29)) printed += char(r.AL());
    r.SetAH(status);
  });
  int calls = 0;
  uint8_t answer = 3;  // fail
  Regs seen;
  Hook critical(*m, 0x24, [&](Regs& r) {
    ++calls;
    seen = r;
    r.SetAL(answer);
  });
  int prn = Open("LPT1", 1);
  ASSERT_GE(prn, 0);
  EXPECT_EQ(WriteH(prn, "ok\f"), 3);
  EXPECT_EQ(printed, "ok\f");
  EXPECT_EQ(WriteH(4, "p"), 1);  // standard printer handle
  EXPECT_EQ(Call(0x4407, uint16_t(prn)).AL(), 0xFF);
  status = 0x30;  // out of paper
  EXPECT_EQ(Call(0x4407, uint16_t(prn)).AL(), 0x00);
  EXPECT_EQ(WriteH(prn, "lost"), -0x53);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(seen.AH() & 0x80);  // not a disk
  EXPECT_TRUE(seen.AH() & 0x01);  // while writing
  EXPECT_EQ(seen.DI() & 0xFF, 0x09);
  answer = 0;  // ignore: the bytes count as written
  EXPECT_EQ(WriteH(prn, "ig"), 2);
  answer = 1;  // retry, and the printer comes back
  int retries = 0;
  Hook retry(*m, 0x24, [&](Regs& r) {
    if (++retries == 2) status = 0x90;
    r.SetAL(1);
  });
  EXPECT_EQ(WriteH(prn, "r"), 1);
  EXPECT_EQ(retries, 2);
  EXPECT_EQ(printed, "ok\fpr");
  EXPECT_EQ(ReadH(prn, 5), "E5");  // opened for writing only
}

TEST_F(DeviceTest, SerialPortsAndNul) {
  std::string sent;
  Hook serial(*m, 0x14, [&](Regs& r) {
    if (r.DX() != 1) {
      r.SetAH(0x80);  // only COM2 answers
      return;
    }
    if (r.AH() == 0x01) {
      sent += char(r.AL());
      r.SetAH(0x60);
    } else if (r.AH() == 0x02) {
      r.SetAX(0x0000 | 'z');
    }
  });
  int com = Open("COM2", 2);
  ASSERT_GE(com, 0);
  EXPECT_EQ(WriteH(com, "AT\r"), 3);
  EXPECT_EQ(sent, "AT\r");
  EXPECT_EQ(ReadH(com, 2), "zz");
  Hook critical(*m, 0x24, [](Regs& r) { r.SetAL(3); });
  int aux = Open("AUX", 2);  // COM1: times out
  EXPECT_EQ(WriteH(aux, "x"), -0x53);
  int nul = Open("NUL", 2);
  EXPECT_EQ(WriteH(nul, "anything"), 8);
  EXPECT_EQ(ReadH(nul, 8), "");
  EXPECT_EQ(SeekH(nul, 2, 100), 0);
}

}  // namespace
}  // namespace pc::filetest
