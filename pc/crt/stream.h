// The C-style buffered stream layer the system's programs use as their C library
// on DOS: up to 20 streams over DOS handles (five standard ones), buffers in DOS
// memory blocks, text and binary modes, and the file-system calls over int 21h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "pc/types.h"

namespace pc {
class Machine;
}

namespace pc::crt {

inline constexpr int kEof = -1;
inline constexpr size_t kMaxStreams = 20;
inline constexpr size_t kStandardStreams = 5;
inline constexpr uint16_t kDefaultBufferSize = 512;

// Seek origins, as fseek's SEEK_SET, SEEK_CUR and SEEK_END.
inline constexpr int kSeekSet = 0;
inline constexpr int kSeekCur = 1;
inline constexpr int kSeekEnd = 2;

// setvbuf's modes: full buffering (line buffering behaves the same) or none.
enum class Buffering : uint8_t { kFull, kNone };

// One open stream; the caller only holds pointers to it, as to a FILE.
struct Stream;

// One program's C library: the stream table and the error number. A program
// makes one at the start of its main routine (after shrinking its memory
// block, since buffers are DOS blocks) and ends through Exit(), which flushes
// and closes its streams. Destroying the object makes no DOS call: without
// Exit (or Flush/Close) buffered output is lost, as for a C program that ends
// through int 21h 4Ch directly; its blocks go with the process.
// Errors are DOS error numbers (Errno); callers negate them as the system does.
class Runtime {
 public:
  explicit Runtime(Machine& m);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The standard streams on handles 0 to 4.
  Stream* StdIn();
  Stream* StdOut();
  Stream* StdErr();
  Stream* StdAux();
  Stream* StdPrn();

  // The translation mode of modes without "b" or "t" (the C library's _fmode);
  // text by default.
  void SetDefaultBinary(bool binary);

  // fopen: "r", "w", "a", "r+", "w+", "a+", each with an optional "b" or "t".
  // Null on failure (Errno set: a DOS error, 4 when all streams are in use,
  // 0Ch for a bad mode string).
  Stream* Open(std::string_view name, std::string_view mode);
  // fdopen: a stream over a DOS handle that is already open.
  Stream* Attach(uint16_t handle, std::string_view mode);
  // fclose: flushes, closes the handle, frees the buffer. 0 or kEof.
  int Close(Stream* s);
  // Closes every stream that is not a standard one; returns how many.
  int CloseAll();

  // setvbuf: kFull with size bytes (0 = the default size) or kNone. Flushes
  // first; the buffer is allocated at the next transfer. 0 or kEof.
  int SetVBuf(Stream* s, Buffering mode, size_t size);

  // fread/fwrite with host memory; return the number of whole items.
  size_t Read(void* dst, size_t size, size_t count, Stream* s);
  size_t Write(const void* src, size_t size, size_t count, Stream* s);
  // The same with virtual memory; bytes beyond 64 KB continue at the
  // normalized address (huge pointer arithmetic). Return bytes transferred.
  uint32_t ReadFar(FarPtr dst, uint32_t bytes, Stream* s);
  uint32_t WriteFar(FarPtr src, uint32_t bytes, Stream* s);

  // fgetc, ungetc (one byte of push-back), fputc; kEof on end or error.
  int GetC(Stream* s);
  int UngetC(int c, Stream* s);
  int PutC(int c, Stream* s);
  // fgets: at most size - 1 bytes, up to and including a LF. False when
  // nothing could be read (end of file or error).
  bool GetS(std::string& line, size_t size, Stream* s);
  // fputs: 0 or kEof.
  int PutS(std::string_view text, Stream* s);

  // fseek (0 or kEof), ftell (-1 on failure), fflush (null: all streams; a
  // read stream's buffer is emptied and the handle set to the stream position).
  int Seek(Stream* s, int32_t offset, int origin);
  int32_t Tell(Stream* s);
  int Flush(Stream* s);

  bool Eof(const Stream* s) const;
  bool Error(const Stream* s) const;
  void ClearErr(Stream* s);
  // The DOS handle (fileno).
  int FileNo(const Stream* s) const;
  // Bytes read ahead into the buffer and not yet taken, with a pushed-back byte.
  size_t Unread(const Stream* s) const;

  // remove, rename, mkdir, rmdir, chdir: 0 or -1 with Errno set.
  int Remove(std::string_view name);
  int Rename(std::string_view from, std::string_view to);
  int MkDir(std::string_view path);
  int RmDir(std::string_view path);
  int ChDir(std::string_view path);

  // exit: flushes and closes all streams, then ends the process (int 21h 4Ch).
  [[noreturn]] void Exit(int code);

  // The DOS error number of the last failure.
  uint16_t Errno() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pc::crt
