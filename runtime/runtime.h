// The run-time library of compiled programs: the interface compiled code calls,
// the per-program link constants, the library state, start-up and the exit chain,
// run-time errors, protected blocks and local string frames.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "pc/dos/dos.h"
#include "pc/machine.h"

namespace runtime {

class Runtime;

// A set-up or clean-up routine of one library module: an entry of the
// `InitList` or the `ExitList`. Called with no argument; its result is unused.
using ModuleRoutine = void (*)(Runtime&);

// The compiled program's main routine. It normally ends with `EndProgram`;
// when it returns instead, the exit chain runs with the value it returns.
using ProgramRoutine = std::function<int16_t(Runtime&)>;

// Processor requirements of a program compiled with them (front-end options);
// the start-up test answers them with the two messages of the data segment.
enum Requirement : uint8_t {
  kNeeds87 = 1,
  kNeeds386 = 2,
};

// What the linker fills into the library for one program. The data segment's
// offsets follow from these sizes by one fixed layout (`DataLayout`).
struct LinkConstants {
  // Program globals after the library's data, cleared by start-up.
  uint16_t uninitialisedBytes = 0;
  // `StringDescriptor`s of the global string variables (the string-variable block).
  uint16_t stringVariables = 0;
  // The program's `DATA` text; it is placed in the code segment.
  std::string_view dataText;
  // Size of the `LocalStringFrame` area; 0 = top only (no frame fits).
  uint16_t localFrameBytes = 0;
  // One routine per linked module that needs set-up / clean-up, in module order.
  std::span<const ModuleRoutine> initList;
  std::span<const ModuleRoutine> exitList;
  uint8_t requirements = 0;  // `Requirement` bits
};

// Offsets in the program data segment (all fixed at link time).
struct DataLayout {
  uint16_t emptyEntry = 0;       // the `EmptyStringEntry`: 0:0, length 0, a zero byte
  uint16_t emptyDescriptor = 0;  // a static descriptor that points at it
  uint16_t errorLine = 0;        // "RIR-EROVA Runtime Error 0000" and '$'
  uint16_t outOfMemory = 0;      // "Out of Memory Error" CR LF '$'
  uint16_t no87Message = 0;      // the two requirement messages, CR LF '$'
  uint16_t no386Message = 0;
  uint16_t tempFirst = 0, tempEnd = 0;              // `TemporaryDescriptorTable`
  uint16_t stringVarsFirst = 0, stringVarsEnd = 0;  // string-variable block
  uint16_t localBottom = 0, localTop = 0;           // local frame stack (limit, start)
  uint16_t uninitFirst = 0, uninitEnd = 0;          // part start-up clears
  uint16_t size = 0;                                // bytes in the segment
};
DataLayout LayoutDataSegment(const LinkConstants& link);

inline constexpr uint16_t kTemporaryDescriptors = 100;
inline constexpr uint16_t kPrivateStackParagraphs = 0x400;  // 16 KB
inline constexpr uint16_t kProtectedFrameBytes = 16;        // frame + the body call's return
inline constexpr uint16_t kLocalFrameHead = 6;              // caller address + slot count

// The registers a DOS EXE finds at entry that the start-up reads: DS = ES = PSP,
// and the stack from the EXE header.
struct EntryRegisters {
  uint16_t psp = 0;
  uint16_t ss = 0;
  uint16_t sp = 0;
};
// The entry registers of the current process, as DOS set them up.
EntryRegisters EntryRegistersFromDos(pc::Machine& m);

// `RuntimeStartup`: the first call of every compiled program. Runs the start-up
// steps, the `InitList`, the program and the exit chain; never returns (the
// program ends through DOS function 4Ch).
[[noreturn]] void RuntimeStartup(pc::Machine& m, const LinkConstants& link,
                                 const ProgramRoutine& program, const EntryRegisters& entry);
// The main routine DOS runs for a compiled program (for the session runner).
pc::ProgramMain CompiledProgram(const LinkConstants& link, ProgramRoutine program);

// CPU kind as the start-up's tests find it: 0 for the 8086 class, 2 for an
// 80286, 3 for an 80386 or later.
uint8_t DetectCpuKind(const pc::CpuModel& cpu);
// Coprocessor level from the equipment bit and the first environment string
// named "87" ("NO..." halves the level, "FAST..." doubles it, case ignored).
uint8_t CoprocessorLevel(bool equipmentBit, const pc::Memory& mem, uint16_t environmentSeg);

// The exception that carries a run-time error to the innermost protected block.
// Only `EnterProtectedBlock` catches it.
struct ProtectedBlockUnwind {
  uint16_t frame = 0;  // private-stack offset of the frame that takes the error
};

// Words compiled code may set; the library only calls them.
struct ErrorHooks {
  std::function<void(Runtime&)> onError;       // at the start of every error, before `ERR`
  std::function<void(Runtime&)> onResume;      // back in a protected body, before frames go
  std::function<void(Runtime&)> beforeReport;  // before the `RunTimeErrorLine` is printed
};

// `ON BREAK` as compiled code sets it.
struct BreakHandler {
  enum class Mode : uint8_t { kDefault, kCont, kGosub } mode = Mode::kDefault;
  std::function<void(Runtime&)> procedure;  // for kGosub
};

// The library's text cursor (0-based screen cell); the text window of the
// screen module keeps it once that module exists.
struct TextCursor {
  uint8_t row = 0;
  uint8_t column = 0;
};

class Runtime {
 public:
  Runtime(pc::Machine& m, const LinkConstants& link, const EntryRegisters& entry);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  pc::Machine& machine() { return m_; }
  pc::Memory& mem() const { return m_.Mem(); }
  const LinkConstants& link() const { return link_; }
  const DataLayout& layout() const { return layout_; }

  // --- library state -------------------------------------------------------
  uint16_t DataSegment() const { return ds_; }
  uint16_t CodeSegment() const { return cs_; }
  pc::FarPtr Data(uint16_t offset) const { return pc::FarPtr(ds_, offset); }
  uint16_t PspSegment() const { return psp_; }
  uint16_t PrivateStackSegment() const { return stackSeg_; }
  uint8_t CpuKind() const { return cpuKind_; }
  uint8_t CoprocessorLevel() const { return fpuLevel_; }
  int16_t Err() const { return err_; }
  uint8_t BreakFlag() const { return breakFlag_; }
  uint16_t InnermostProtectedFrame() const { return innermost_; }
  uint16_t LocalFrameTop() const { return localTop_; }
  // Private-stack pointer of the compiled code (protected frames live below it).
  uint16_t StackPointer() const { return sp_; }
  // The `DATA` text in the code segment and the READ pointer (code offsets).
  uint16_t DataTextFirst() const { return 0; }
  uint16_t DataTextEnd() const { return static_cast<uint16_t>(link_.dataText.size()); }
  uint16_t ReadPointer() const { return readPointer_; }
  void SetReadPointer(uint16_t p) { readPointer_ = p; }
  // Far address of the k-th descriptor of the string-variable block.
  pc::FarPtr StringVariable(uint16_t k) const;
  pc::FarPtr EmptyStringEntry() const { return Data(layout_.emptyEntry); }

  ErrorHooks hooks;
  BreakHandler onBreak;
  TextCursor cursor;

  // --- start and end ---------------------------------------------------------
  // `END n`: the exit chain with the exit code; DOS gets its low byte.
  [[noreturn]] void EndProgram(int16_t code);

  // --- errors and frames -----------------------------------------------------
  // Raises error n (signed 8 bits): to the innermost protected block, else the
  // `RunTimeErrorLine` and the exit chain with exit code n. -128 skips every block.
  [[noreturn]] void RuntimeError(int8_t n);
  // The entry of the coprocessor exception path; the same as `RuntimeError`.
  [[noreturn]] void RaiseErrorTail(int8_t n) { RuntimeError(n); }

  // `TRY`/`CATCH`: runs the body under a `ProtectedBlockFrame`; an error in it
  // (or in anything it calls) resumes in the catch part with the local frames
  // released down to their level at entry. Both return the procedure's result.
  template <class Body, class Catch>
  auto EnterProtectedBlock(Body&& body, Catch&& catchPart) -> decltype(body());

  // A procedure with n string slots (`LOCAL` strings, string value parameters):
  // pushes a `LocalStringFrame` (error 14 when the area is full), runs the body,
  // pops the frame and frees its strings. The body's result is passed on.
  template <class Body>
  auto EnterLocalFrame(uint16_t n, Body&& body) -> decltype(body());

  // Far address of slot k of the current `LocalStringFrame`.
  pc::FarPtr LocalSlot(uint16_t k) const;
  // A string value parameter: the string whose descriptor is at `argument` is
  // assigned to slot k of the current frame.
  void CopyStringParameter(uint16_t slot, pc::FarPtr argument);

  // Acts on a pending Ctrl-Break (bit 7 of the break flag byte).
  void BreakCheck();

  // Integer division and remainder as the processor does them: a zero divisor
  // or an overflowing quotient raises the divide-error interrupt (vector 0).
  int32_t IntegerDivide(int32_t a, int32_t b);
  int32_t IntegerRemainder(int32_t a, int32_t b);

  // State of one library module, created empty on first use.
  template <class T>
  T& Module();

 private:
  friend void RuntimeStartup(pc::Machine&, const LinkConstants&, const ProgramRoutine&,
                             const EntryRegisters&);
  struct ModuleSlot {
    virtual ~ModuleSlot() = default;
  };
  template <class T>
  struct ModuleHolder : ModuleSlot {
    T value{};
  };

  // Start-up steps.
  [[noreturn]] void Start(const ProgramRoutine& program);
  bool LoadImage();
  void ZeroCommandTailEnd();
  bool ShrinkAndAllocateStack();
  void DetectMachine();
  void TestRequirements();
  void HookDosVectors();
  void UnhookDosVectors();
  void ReleaseHandlers();
  void SyncCursorFromBios();
  void PlaceBiosCursor();
  [[noreturn]] void ExitChain(int16_t code);
  [[noreturn]] void RunExitList(int16_t code);
  [[noreturn]] void Terminate(uint8_t code);
  [[noreturn]] void DosMessageAndExit(uint16_t messageOffset, uint8_t code);
  [[noreturn]] void ReportError(int16_t n);

  // Frames.
  uint16_t PushProtectedFrame();
  void ProtectedBodyStarts(uint16_t frame);
  void ResumeCatchPart(uint16_t frame);
  void PopProtectedFrame(uint16_t frame);
  uint16_t PushLocalFrame(uint16_t n);
  void ReleaseLocalFrames(uint16_t until);
  void FreeSlotString(pc::FarPtr slot);

  int Dos21(pc::Regs& r);

  pc::Machine& m_;
  LinkConstants link_;
  DataLayout layout_;
  EntryRegisters entry_;

  uint16_t psp_ = 0, cs_ = 0, ds_ = 0, stackSeg_ = 0;
  uint16_t sp_ = 0;
  uint8_t cpuKind_ = 0, fpuLevel_ = 0;
  uint8_t savedBreakState_ = 0;
  uint16_t savedStrategy_ = 0;
  uint8_t savedUmbLink_ = 0;
  uint8_t breakFlag_ = 0;
  int16_t err_ = 0;
  uint16_t innermost_ = 0;
  uint16_t localTop_ = 0;
  uint16_t readPointer_ = 0;
  bool hooked_ = false;
  size_t exitNext_ = 0;  // next `ExitList` routine to run
  pc::FarPtr handlers_[3];
  std::unordered_map<const void*, std::unique_ptr<ModuleSlot>> modules_;
};

// The three hooked vectors, in the order they are saved in the code segment.
inline constexpr uint8_t kHookedVectors[3] = {0x00, 0x1B, 0x24};

template <class Body, class Catch>
auto Runtime::EnterProtectedBlock(Body&& body, Catch&& catchPart) -> decltype(body()) {
  using Result = decltype(body());
  const uint16_t frame = PushProtectedFrame();
  try {
    ProtectedBodyStarts(frame);
    if constexpr (std::is_void_v<Result>) {
      body();
      PopProtectedFrame(frame);
      return;
    } else {
      Result r = body();
      PopProtectedFrame(frame);
      return r;
    }
  } catch (const ProtectedBlockUnwind& u) {
    if (u.frame != frame) throw;
  }
  // Outside the handler, so that an error of the catch part is a fresh throw.
  ResumeCatchPart(frame);
  if constexpr (std::is_void_v<Result>) {
    catchPart();
    PopProtectedFrame(frame);
  } else {
    Result r = catchPart();
    PopProtectedFrame(frame);
    return r;
  }
}

template <class Body>
auto Runtime::EnterLocalFrame(uint16_t n, Body&& body) -> decltype(body()) {
  using Result = decltype(body());
  const uint16_t frame = PushLocalFrame(n);
  const uint16_t end = static_cast<uint16_t>(frame + kLocalFrameHead + 4u * n);
  // An error that leaves the body is unwound by the protected block that takes
  // it; it releases this frame with the others.
  if constexpr (std::is_void_v<Result>) {
    body();
    ReleaseLocalFrames(end);
  } else {
    Result r = body();
    ReleaseLocalFrames(end);
    return r;
  }
}

template <class T>
T& Runtime::Module() {
  static const char key = 0;
  std::unique_ptr<ModuleSlot>& slot = modules_[&key];
  if (!slot) slot = std::make_unique<ModuleHolder<T>>();
  return static_cast<ModuleHolder<T>&>(*slot).value;
}

}  // namespace runtime
