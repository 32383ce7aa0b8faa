// The C stream layer: text and binary translation, Ctrl-Z, push-back, seeking,
// buffering in DOS blocks, far transfers, the stream limit, the file-system
// calls and the exit path.
#include "pc/crt/stream.h"

#include <numeric>

#include "tests/pc/dos_files/dos_files_fixture.h"

namespace pc::filetest {
namespace {

using crt::Runtime;
using crt::Stream;

// Exercises the C stream layer on an emulated DOS machine and checks the outcome from both ends:
// what the runtime returns, and what lands in the host directory behind drive C. A test usually
// plants a host file, drives a Stream through rt, closes it to force the buffer out, then reads
// the host file back. Memory use is checked from the outside as well, by walking the DOS arena for
// blocks the current process owns.
class StreamTest : public DosFilesTest {
 protected:
  // The runtime is built on *m, so the base set-up has to run first.
  void SetUp() override {
    DosFilesTest::SetUp();
    rt = std::make_unique<Runtime>(*m);
  }
  // Reads from the current position until kEof. The result is held in an int, so a data byte of
  // FFh stays distinct from kEof.
  std::string ReadAll(Stream* s) {
    std::string out;
    for (int c; (c = rt->GetC(s)) != crt::kEof;) out += char(c);
    return out;
  }
  // Blocks in the arena owned by the current process, by size in paragraphs.
  std::vector<uint16_t> OwnedBlockSizes() {
    // AH=52h returns ES:BX, and the word just below that address holds the segment of the first
    // arena header.
    Regs r;
    r.SetAH(0x52);
    m->Int(0x21, r);
    uint16_t mcb = m->Mem().Read16(FarPtr(r.es, uint16_t(r.BX() - 2)));
    uint16_t psp = m->dos().CurrentPsp();
    std::vector<uint16_t> sizes;
    // The bound ends the walk even if a damaged chain loops back on itself.
    for (int guard = 0; guard < 1000; ++guard) {
      uint8_t sig = m->Mem().Read8(FarPtr(mcb, 0));
      if (sig != 'M' && sig != 'Z') break;
      uint16_t size = m->Mem().Read16(FarPtr(mcb, 3));
      // A header keeps its signature at offset 0, the owner's PSP at 1 and the size in paragraphs
      // at 3. The size leaves out the header itself, hence the extra 1 when stepping to the next
      // one.
      if (m->Mem().Read16(FarPtr(mcb, 1)) == psp) sizes.push_back(size);
      if (sig == 'Z') break;
      mcb = uint16_t(mcb + 1 + size);
    }
    return sizes;
  }

  std::unique_ptr<Runtime> rt;
};

TEST_F(StreamTest, TextModeTranslatesLineEnds) {
  Stream* t = rt->Open("T.TXT", "w");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(rt->PutS("one\ntwo\n", t), 0);
  EXPECT_EQ(rt->Close(t), 0);
  EXPECT_EQ(ReadHost("T.TXT"), "one\r\ntwo\r\n");
  Stream* b = rt->Open("B.BIN", "wb");
  rt->PutS("one\ntwo\n", b);
  rt->Close(b);
  EXPECT_EQ(ReadHost("B.BIN"), "one\ntwo\n");

  // Holds every CR case at once: CR LF pairs, a CR inside a line, two CRs in a row, and bytes
  // behind a Ctrl-Z.
  WriteHost("IN.TXT", "l1\r\nl2\rx\r\n\r\rend\x1Atrailing");
  Stream* in = rt->Open("IN.TXT", "r");
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(ReadAll(in), "l1\nl2\rx\n\r\rend");  // a lone CR stays; Ctrl-Z ends the text
  EXPECT_TRUE(rt->Eof(in));
  // Tell counts file bytes, not translated characters: 4 for the first line, 6 for the second, 2
  // CRs and "end" make 15, although ReadAll returned 13 characters.
  EXPECT_EQ(rt->Tell(in), 15);  // in front of the Ctrl-Z
  EXPECT_EQ(rt->GetC(in), crt::kEof);
  rt->Close(in);
  in = rt->Open("IN.TXT", "rb");
  EXPECT_EQ(ReadAll(in), "l1\r\nl2\rx\r\n\r\rend\x1Atrailing");
}

// The default applies to a mode string with neither t nor b; an explicit t still wins over it.
TEST_F(StreamTest, DefaultModeCanBeBinary) {
  rt->SetDefaultBinary(true);
  Stream* s = rt->Open("D.TXT", "w");
  rt->PutS("a\n", s);
  rt->Close(s);
  EXPECT_EQ(ReadHost("D.TXT"), "a\n");
  s = rt->Open("D.TXT", "wt");
  rt->PutS("a\n", s);
  rt->Close(s);
  EXPECT_EQ(ReadHost("D.TXT"), "a\r\n");
}

TEST_F(StreamTest, CrLfSplitAcrossBufferRefills) {
  // The CR is the last byte of the first buffer; its LF starts the next one.
  std::string text(crt::kDefaultBufferSize - 1, 'a');
  // The CR sits at offset kDefaultBufferSize - 1, so the reader must refill before it can tell a
  // line end from a lone CR.
  text += "\r\nb";
  WriteHost("S.TXT", text);
  Stream* s = rt->Open("S.TXT", "r");
  std::string got = ReadAll(s);
  EXPECT_EQ(got, std::string(crt::kDefaultBufferSize - 1, 'a') + "\nb");
  // The same unbuffered.
  rt->Close(s);
  s = rt->Open("S.TXT", "r");
  // Set before the first read, so the look-ahead behind the CR has no buffer to draw on.
  rt->SetVBuf(s, crt::Buffering::kNone, 0);
  EXPECT_EQ(ReadAll(s), got);
}

TEST_F(StreamTest, PushBackSeekAndTell) {
  WriteHost("N.BIN", "0123456789");
  Stream* s = rt->Open("N.BIN", "rb");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(rt->GetC(s), '0');
  EXPECT_EQ(rt->UngetC('X', s), 'X');
  EXPECT_EQ(rt->UngetC('Y', s), crt::kEof);  // one byte of push-back only
  // One byte was read and one pushed back, so the position is 1 - 1 = 0. The pushed byte may
  // differ from the one in the file; reading it brings the position back to 1, where '1' follows.
  EXPECT_EQ(rt->Tell(s), 0);
  EXPECT_EQ(rt->GetC(s), 'X');
  EXPECT_EQ(rt->GetC(s), '1');
  EXPECT_EQ(rt->Seek(s, 3, crt::kSeekSet), 0);
  EXPECT_EQ(rt->GetC(s), '3');
  // Relative to the logical position, not to how far the buffer has read ahead: after '3' it is 4,
  // and 4 + 2 lands on '6'.
  EXPECT_EQ(rt->Seek(s, 2, crt::kSeekCur), 0);
  EXPECT_EQ(rt->GetC(s), '6');
  EXPECT_EQ(rt->Seek(s, -1, crt::kSeekEnd), 0);
  EXPECT_EQ(rt->Tell(s), 9);
  EXPECT_EQ(rt->GetC(s), '9');
  EXPECT_EQ(rt->GetC(s), crt::kEof);
  EXPECT_TRUE(rt->Eof(s));
  EXPECT_EQ(rt->Seek(s, -20, crt::kSeekCur), crt::kEof);  // before the start
  // A successful seek also clears the end-of-file state left by the read above.
  EXPECT_EQ(rt->Seek(s, 0, crt::kSeekSet), 0);
  EXPECT_FALSE(rt->Eof(s));
  EXPECT_EQ(rt->GetC(s), '0');
  // Unread counts the bytes read ahead and the push-back.
  size_t ahead = rt->Unread(s);
  // All 10 bytes came in with one fill and one has been taken, which leaves 9.
  EXPECT_EQ(ahead, 9u);
  rt->UngetC('0', s);
  EXPECT_EQ(rt->Unread(s), 10u);
}

TEST_F(StreamTest, UpdateModesAndAppend) {
  WriteHost("U.BIN", "abcdef");
  Stream* s = rt->Open("U.BIN", "r+b");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(rt->GetC(s), 'a');
  EXPECT_EQ(rt->GetC(s), 'b');
  // C requires a seek or flush between reading and writing an update stream. Moving by 0 keeps the
  // position at 2, so "XY" replaces "cd" and not whatever follows the bytes read ahead.
  rt->Seek(s, 0, crt::kSeekCur);
  rt->PutS("XY", s);
  rt->Seek(s, 0, crt::kSeekSet);
  EXPECT_EQ(ReadAll(s), "abXYef");
  rt->Close(s);
  s = rt->Open("U.BIN", "ab");
  rt->Seek(s, 0, crt::kSeekSet);
  rt->PutS("++", s);  // append writes always land at the end
  rt->Close(s);
  EXPECT_EQ(ReadHost("U.BIN"), "abXYef++");
  s = rt->Open("NEW.BIN", "a+b");  // a+ creates
  ASSERT_NE(s, nullptr);
  rt->PutS("n", s);
  rt->Close(s);
  EXPECT_EQ(ReadHost("NEW.BIN"), "n");
  WriteHost("Z.TXT", "text\x1A");
  s = rt->Open("Z.TXT", "a+");  // text append drops the Ctrl-Z end mark
  rt->PutS("more", s);
  rt->Close(s);
  EXPECT_EQ(ReadHost("Z.TXT"), "textmore");
  EXPECT_EQ(rt->Open("MISSING.TXT", "r+"), nullptr);
  // DOS error 2, file not found: r+ does not create the file, unlike a+ above.
  EXPECT_EQ(rt->Errno(), 2);
}

TEST_F(StreamTest, BuffersAreDosBlocksAndSetVBufControlsThem) {
  Stream* s = rt->Open("BUF.TXT", "wb");
  ASSERT_NE(s, nullptr);
  std::vector<uint16_t> before = OwnedBlockSizes();  // the buffer comes with the first transfer
  rt->PutC('x', s);
  std::vector<uint16_t> after = OwnedBlockSizes();
  // Compares counts before and after, so other blocks of 32 paragraphs owned by the process don't
  // disturb the result.
  EXPECT_EQ(std::count(after.begin(), after.end(), 32) - std::count(before.begin(), before.end(), 32), 1)
      << "a 512-byte buffer is 32 paragraphs";
  EXPECT_EQ(std::filesystem::file_size(Host("BUF.TXT")), 0u);  // still in the buffer
  EXPECT_EQ(rt->Flush(s), 0);
  EXPECT_EQ(std::filesystem::file_size(Host("BUF.TXT")), 1u);
  // 1000 / 16 = 62.5, rounded up to 63 paragraphs. The new block is looked for after the next
  // PutC, since a buffer arrives with a transfer.
  ASSERT_EQ(rt->SetVBuf(s, crt::Buffering::kFull, 1000), 0);
  rt->PutC('y', s);
  after = OwnedBlockSizes();
  EXPECT_EQ(std::count(after.begin(), after.end(), 63), 1) << "1000 bytes take 63 paragraphs";
  ASSERT_EQ(rt->SetVBuf(s, crt::Buffering::kNone, 0), 0);
  EXPECT_EQ(std::filesystem::file_size(Host("BUF.TXT")), 2u);  // set-up flushed
  rt->PutC('z', s);
  EXPECT_EQ(std::filesystem::file_size(Host("BUF.TXT")), 3u);  // unbuffered: at once
  rt->Close(s);
  EXPECT_EQ(ReadHost("BUF.TXT"), "xyz");
  after = OwnedBlockSizes();
  // By now the 63-paragraph buffer must be back with DOS; one left behind would leak arena memory
  // for as long as the process runs.
  EXPECT_EQ(std::count(after.begin(), after.end(), 63), 0);
}

TEST_F(StreamTest, LinesOfAtMostNBytes) {
  WriteHost("L.TXT", std::string(300, 'q') + "\nshort\nlast");
  Stream* s = rt->Open("L.TXT", "rb");
  std::string line;
  // As with fgets, the limit includes the terminator, so 250 yields at most 249 bytes. The 300 q's
  // therefore split into 249 and 51, and the newline stays with the second part.
  ASSERT_TRUE(rt->GetS(line, 250, s));
  EXPECT_EQ(line, std::string(249, 'q'));
  ASSERT_TRUE(rt->GetS(line, 250, s));
  EXPECT_EQ(line, std::string(51, 'q') + "\n");
  ASSERT_TRUE(rt->GetS(line, 250, s));
  EXPECT_EQ(line, "short\n");
  ASSERT_TRUE(rt->GetS(line, 250, s));
  // A last line without a newline still counts as a line; failure comes with the next call, which
  // finds nothing to read.
  EXPECT_EQ(line, "last");
  EXPECT_FALSE(rt->GetS(line, 250, s));
  EXPECT_TRUE(rt->Eof(s));
}

TEST_F(StreamTest, BlocksToAndFromFarMemoryAcross64K) {
  std::string data(100000, '\0');
  // The i / 251 term keeps the pattern from repeating every 256 bytes. A copy that wrapped at 64K
  // would show: 65536 * 7 is 0 modulo 256, but 65536 / 251 shifts the value by 5 or 6.
  for (size_t i = 0; i < data.size(); ++i) data[i] = char((i * 7 + i / 251) & 0xFF);
  WriteHost("BIG.BIN", data);
  // 100000 bytes need a block of 6250 paragraphs; take it from the arena.
  Regs r;
  r.SetAH(0x48);
  // 6260 paragraphs are 100160 bytes, room for the 16-byte starting offset plus the 99999 bytes
  // moved.
  r.SetBX(6260);
  m->Int(0x21, r);
  ASSERT_FALSE(r.Carry());
  FarPtr dst(r.AX(), 0x10);
  Stream* s = rt->Open("BIG.BIN", "rb");
  EXPECT_EQ(rt->GetC(s), uint8_t(data[0]));  // leave the buffer half used
  EXPECT_EQ(rt->ReadFar(dst, 99999, s), 99999u);
  std::string back(99999, '\0');
  // Goes by linear address, because a 16-bit offset would wrap within the range.
  for (uint32_t i = 0; i < back.size(); ++i) back[i] = char(m->Mem().Read8(dst.Linear() + i));
  EXPECT_EQ(back, data.substr(1));
  EXPECT_EQ(rt->ReadFar(dst, 10, s), 0u);
  EXPECT_TRUE(rt->Eof(s));
  rt->Close(s);
  Stream* w = rt->Open("COPY.BIN", "wb");
  // One byte in the buffer first, so the far write starts with the buffer partly filled.
  rt->PutC(data[0], w);
  EXPECT_EQ(rt->WriteFar(dst, 99999, w), 99999u);
  rt->Close(w);
  EXPECT_EQ(ReadHost("COPY.BIN"), data);
  // The same through host memory, in text mode.
  w = rt->Open("T.TXT", "w");
  const char text[] = "a\nb\n";
  // The return value counts the caller's items: 4, although the file receives 6 bytes once each
  // newline has become CR LF.
  EXPECT_EQ(rt->Write(text, 1, 4, w), 4u);
  rt->Close(w);
  s = rt->Open("T.TXT", "r");
  char in[8] = {};
  EXPECT_EQ(rt->Read(in, 2, 4, s), 2u);  // 4 characters: two whole items of 2
  EXPECT_EQ(std::string(in, 4), "a\nb\n");
}

TEST_F(StreamTest, AtMostTwentyStreams) {
  WriteHost("F.TXT", "");
  std::vector<Stream*> open;
  for (size_t i = crt::kStandardStreams; i < crt::kMaxStreams; ++i) {
    Stream* s = rt->Open("F.TXT", "r");
    ASSERT_NE(s, nullptr) << i;
    open.push_back(s);
  }
  EXPECT_EQ(rt->Open("F.TXT", "r"), nullptr);
  // DOS error 4, too many open files.
  EXPECT_EQ(rt->Errno(), 4);
  rt->Close(open.back());
  EXPECT_NE(rt->Open("F.TXT", "r"), nullptr);
  // The count leaves out the standard streams: 15 were opened, one closed and one opened again.
  EXPECT_EQ(rt->CloseAll(), 15);
  EXPECT_EQ(rt->Open("F.TXT", "x"), nullptr);
  // DOS error 0Ch, invalid access code. The file exists, so it is the mode string that is refused.
  EXPECT_EQ(rt->Errno(), 0x0C);
}

TEST_F(StreamTest, FileSystemCalls) {
  EXPECT_EQ(rt->MkDir("work"), 0);
  EXPECT_TRUE(HostExists("WORK"));
  EXPECT_EQ(rt->MkDir("work"), -1);
  EXPECT_EQ(rt->Errno(), 5);
  EXPECT_EQ(rt->ChDir("WORK"), 0);
  Stream* s = rt->Open("in.txt", "w");
  rt->Close(s);
  EXPECT_TRUE(HostExists("WORK/IN.TXT"));
  EXPECT_EQ(rt->Rename("in.txt", "out.txt"), 0);
  EXPECT_TRUE(HostExists("WORK/OUT.TXT"));
  EXPECT_EQ(rt->ChDir(".."), 0);
  // The directory still holds OUT.TXT, which gives error 5, access denied. Once the file is
  // removed the same call succeeds.
  EXPECT_EQ(rt->RmDir("WORK"), -1);
  EXPECT_EQ(rt->Errno(), 5);
  EXPECT_EQ(rt->Remove("WORK\\OUT.TXT"), 0);
  EXPECT_EQ(rt->Remove("WORK\\OUT.TXT"), -1);
  EXPECT_EQ(rt->Errno(), 2);
  EXPECT_EQ(rt->RmDir("WORK"), 0);
  EXPECT_EQ(rt->ChDir("NOWHERE"), -1);
  // Error 3, path not found, as opposed to error 2 for a missing file.
  EXPECT_EQ(rt->Errno(), 3);
}

TEST_F(StreamTest, AttachToADosHandle) {
  WriteHost("H.TXT", "handle data");
  Regs r = PathCall(0x3D00, "H.TXT");
  ASSERT_FALSE(r.Carry());
  Stream* s = rt->Attach(r.AX(), "rb");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(rt->FileNo(s), r.AX());
  EXPECT_EQ(ReadAll(s), "handle data");
  EXPECT_EQ(rt->Close(s), 0);
  EXPECT_TRUE(Call(0x3E00, r.AX()).Carry());  // closing the stream closed the handle
  EXPECT_EQ(rt->Attach(77, "r"), nullptr);
  // Handle 77 isn't open, so Attach reports DOS error 6, invalid handle, and makes no stream.
  EXPECT_EQ(rt->Errno(), 6);
}

TEST_F(StreamTest, StandardOutputReachesTheConsoleAtOnce) {
  std::string screen;
  // Int 29h is the DOS fast console output call, which gets one character in AL. Hooking it shows
  // what reached the screen without any Flush.
  Hook out(*m, 0x29, [&](Regs& r) { screen += char(r.AL()); });
  rt->PutS("hi\n", rt->StdOut());
  EXPECT_EQ(screen, "hi\r\n");
  rt->PutC('!', rt->StdErr());
  EXPECT_EQ(screen, "hi\r\n!");
  // Reading a stream open for output sets its error flag, which tells this kEof from a real end of
  // file.
  EXPECT_EQ(rt->GetC(rt->StdOut()), crt::kEof);
  EXPECT_TRUE(rt->Error(rt->StdOut()));
}

TEST_F(StreamTest, ExitFlushesAndEndsTheProcess) {
  int code = m->dos().RunProgram("C:\\PROG.EXE", "", [&](Machine& machine) -> int {
    // Give back the memory DOS handed the program, as its start-up code would.
    Regs r;
    // Stream buffers come from the DOS arena, and a program may have been handed all of the free
    // memory. Shrinking its block leaves something to allocate from.
    r.SetAH(0x4A);
    r.es = machine.dos().CurrentPsp();
    r.SetBX(0x1010);
    machine.Int(0x21, r);
    Runtime child(machine);
    Stream* s = child.Open("EXIT.TXT", "w");
    child.PutS("flushed\n", s);
    // No Close or Flush comes before this, so the text in the file shows that Exit wrote the
    // buffer out. The lambda has no return statement either: Exit must not come back.
    child.Exit(7);
  });
  EXPECT_EQ(code, 7);
  EXPECT_EQ(ReadHost("EXIT.TXT"), "flushed\r\n");
}

}  // namespace
}  // namespace pc::filetest
