// The structure pass over one ProgramBlock's code words.
#include "interp/store/structure_pass.h"

#include "interp/engine/data_segment.h"
#include "interp/engine/errors.h"
#include "interp/engine/far_block.h"
#include "interp/interp.h"
#include "interp/store/names.h"
#include "interp/store/tokens.h"

namespace zel::store {

namespace {


// Type indices in name-category order.
constexpr unsigned kDouble = 0, kLong = 1, kBool = 2, kWord = 3, kByte = 4, kString = 5;

// FOR tokens: the first of the three forms, global and local, per type; the
// NEXT tokens follow at +3.
struct ForKind {
  uint16_t global;
  uint16_t local;
  unsigned type;
};
// Each base starts a run of six tokens: 245 to 247 are the global kLong FOR forms, 248 to 250
// their NEXT tokens. ClassifyFor relies on the runs not overlapping.
constexpr ForKind kForKinds[] = {
    {245, 755, kLong},
    {257, 761, kWord},
    {263, 767, kByte},
    {269, 773, kDouble},
};


struct ForToken {
  bool isFor = false;
  bool isNext = false;
  unsigned type = 0;
  unsigned form = 0;
  uint16_t forToken = 0;  // the FOR token of the same form and variant
};

// Token 249 lies 4 above base 245, so it is a kLong NEXT of form 1 whose FOR token is 246. Other
// tokens come back with both flags false.
constexpr ForToken ClassifyFor(uint16_t t) {
  for (const ForKind& k : kForKinds) {
    for (uint16_t base : {k.global, k.local}) {
      if (t >= base && t < base + 6) {
        unsigned d = t - base;
        return ForToken{d < 3, d >= 3, k.type, d % 3, static_cast<uint16_t>(base + d % 3)};
      }
    }
  }
  return {};
}

// Bytes a declaration reserves in the local area.
struct Declaration {
  uint16_t token;
  unsigned type;
  int16_t size;
};
// Walk accepts the tokens below 847 only inside a procedure or function. Tokens 853 to 858 reserve
// 4 bytes more than the same type does elsewhere in the table.
constexpr Declaration kDeclarations[] = {
    {815, kDouble, 10}, {792, kLong, 6},    {818, kBool, 4},    {816, kWord, 4},    {817, kByte, 4},
    {819, kString, 6},  {847, kDouble, 10}, {848, kLong, 6},    {849, kBool, 4},    {850, kWord, 4},
    {851, kByte, 4},    {852, kString, 6},  {853, kDouble, 14}, {854, kLong, 10},   {855, kBool, 8},
    {856, kWord, 8},    {857, kByte, 8},    {858, kString, 10},
};
constexpr int16_t kArrayParameterSlot = 26;
constexpr int16_t kTrySlot = 14;

constexpr const Declaration* FindDeclaration(uint16_t t) {
  for (const Declaration& d : kDeclarations)
    if (d.token == t) return &d;
  return nullptr;
}

constexpr bool IsIfFamily(int32_t t) { return t == 235 || t == 236 || t == 237 || t == 461; }
constexpr bool IsSelectFamily(int32_t t) { return t == 904 || t == 907 || t == 910 || t == 911; }

constexpr int16_t Add16(int16_t a, int16_t b) { return static_cast<int16_t>(static_cast<uint16_t>(a + b)); }

}  // namespace


// PopStructure passes the token of a structure left open, or the expected token when nothing is
// open.
int StructureErrorCode(uint16_t token) {
  switch (token) {
    case 228:
    case 229:
      return 9;
    case 233:
      return 12;
    case 235:
      return 1;
    case 236:
      return 2;
    case 572:
    case 573:
      return 15;
    case 904:
    case 907:
    case 911:
      return 4;
    case 914:
    case 915:
    case 962:
      return 20;
    case 1045:
      return 21;
    default:
      return ClassifyFor(token).isFor ? 6 : 18;
  }
}

// --- code and stack access --------------------------------------------------------

uint16_t StructurePass::R(uint16_t off) const { return z_.m.Mem().Read16(pc::FarPtr(seg_, off)); }
void StructurePass::W(uint16_t off, uint16_t v) { z_.m.Mem().Write16(pc::FarPtr(seg_, off), v); }
// The code holds handler words, not token numbers. Walk maps them back through kHandlerTokenTable,
// so a later pass recognizes a token switched here.
void StructurePass::SetHandler(uint16_t tokenPos, uint16_t token) { W(tokenPos, kTokenHandlerTable[token]); }

// Walk finds the next token by this length. Two marker values in the table mean counted text, with
// the count in the first operand word or, after two plain words, in the third.
size_t StructurePass::OperandWordsAt(uint16_t token, uint16_t opStart) const {
  switch (int8_t count = kOperandCountTable[token]) {
    case kCountedText:
      return CountedTextWords(R(opStart));
    case kWordsThenText:
      return 2 + CountedTextWords(R(static_cast<uint16_t>(opStart + 4)));
    default:
      return static_cast<size_t>(count);
  }
}

void StructurePass::Push(uint16_t pos, int32_t token) {
  if (depth_ >= kStructureStackEntries) FailAt(18);
  ++depth_;
  Put(0, Entry{pos, token});
}

// Depth 0 is the top. An entry takes 8 bytes, a far pointer and a 32-bit token: with depth_ at 3,
// At(0) reads from byte 16.
StructurePass::Entry StructurePass::At(unsigned depth) const {
  pc::FarPtr p = stack_ + 8u * (depth_ - 1 - depth);
  pc::Memory& mem = z_.m.Mem();
  return Entry{mem.Read16(p), static_cast<int32_t>(mem.Read32(p + 4))};
}

void StructurePass::Put(unsigned depth, Entry e) {
  pc::FarPtr p = stack_ + 8u * (depth_ - 1 - depth);
  pc::Memory& mem = z_.m.Mem();
  mem.WriteFar(p, e.pos == 0 ? pc::FarPtr() : pc::FarPtr(seg_, e.pos));
  mem.Write32(p + 4, static_cast<uint32_t>(e.token));
}

// Makes no check of its own; callers must leave the sentinel entry in place.
StructurePass::Entry StructurePass::Pop() {
  Entry e = At(0);
  --depth_;
  return e;
}

// Returns only when the expected structure is on top. With nothing open the error names the
// expected structure; otherwise errorPos_ moves to the one still open and the code comes from its
// token. PopStructure(0) above the sentinel therefore always fails, and callers use it to report
// an unclosed structure.
uint16_t StructurePass::PopStructure(int32_t expected) {
  Entry top = At(0);
  if (top.token == expected && depth_ > 1) return Pop().pos;
  if (depth_ == 1) FailAt(StructureErrorCode(static_cast<uint16_t>(expected)));
  if (top.pos != 0) errorPos_ = pc::FarPtr(seg_, top.pos);
  FailAt(StructureErrorCode(static_cast<uint16_t>(top.token)));
}

// ExitIf keeps a loop's pending exits directly above its entry, so popping them here uncovers the
// loop itself.
void StructurePass::PatchExitJumps(uint16_t target) {
  while (depth_ > 1 && (At(0).token == 149 || At(0).token == 607)) W(Pop().pos, target);
}

// --- local slots ---------------------------------------------------------------------

int16_t StructurePass::LocalSlot(unsigned type, uint16_t index, unsigned half) const {
  // Half 0 holds the slots in force, half 1 the copy set aside during a DEFFN. With 10 names,
  // index 3 of half 1 is at byte 26. Zero means the name is not local.
  if (index >= slotCounts_[type]) return 0;
  return static_cast<int16_t>(z_.m.Mem().Read16(slotTables_[type] + 2u * (index + half * slotCounts_[type])));
}

void StructurePass::SetLocalSlot(unsigned type, uint16_t index, int16_t slot, unsigned half) {
  if (index >= slotCounts_[type]) return;
  z_.m.Mem().Write16(slotTables_[type] + 2u * (index + half * slotCounts_[type]), static_cast<uint16_t>(slot));
}

// Four bytes per name make room for both halves; zeroing them makes each name start as global.
void StructurePass::AllocateSlotTables() {
  for (unsigned t = 0; t < 6; ++t) {
    slotCounts_[t] = z_.names.Count(t);
    slotTables_[t] = {};
    if (slotCounts_[t] == 0) continue;
    slotTables_[t] = engine::FarAllocZeroed(z_.m, slotCounts_[t], 4);
    if (slotTables_[t].IsNull()) {
      ReleaseSlotTables();
      engine::RaiseError(z_, -8);
    }
  }
}

void StructurePass::ReleaseSlotTables() {
  for (pc::FarPtr& p : slotTables_) {
    if (!p.IsNull()) engine::FarFree(z_.m, p);
    p = {};
  }
}

// Shifting the operand gives the table index. A local slot moves down by the open FOR frames: -10
// with 20 bytes of frames becomes -30. For a global variable 0 is written, which wipes a slot from
// an earlier pass.
bool StructurePass::ResolveOne(unsigned type, uint16_t varOp, uint16_t slotOp) {
  uint16_t index = static_cast<uint16_t>(R(varOp) >> kCategoryShift[type]);
  int16_t slot = LocalSlot(type, index);
  if (slot != 0) slot = Add16(slot, loopAdjustment_);
  W(slotOp, static_cast<uint16_t>(slot));
  return slot != 0;
}

// A FOR or NEXT token's variable: the slot into its second operand, and the
// token switched to its local twin or its global form.
uint16_t StructurePass::ResolveVariableSlot(uint16_t tokenPos, uint16_t opStart, uint16_t token, unsigned type) {
  // LocalTwin gives the negated global number for a local token. Going back to the global token
  // first makes the result independent of the form an earlier pass left.
  int16_t twin = LocalTwin(token);
  uint16_t global = twin < 0 ? static_cast<uint16_t>(-twin) : token;
  uint16_t local = static_cast<uint16_t>(LocalTwin(global));
  bool isLocal = ResolveOne(type, opStart, static_cast<uint16_t>(opStart + 2));
  uint16_t result = isLocal ? local : global;
  SetHandler(tokenPos, result);
  return result;
}

void StructurePass::SwitchLocalGlobal(uint16_t tokenPos, uint16_t opStart, uint16_t token) {
  int16_t twin = LocalTwin(token);
  if (twin == 0) return;
  uint16_t global = twin < 0 ? static_cast<uint16_t>(-twin) : token;
  uint16_t local = static_cast<uint16_t>(LocalTwin(global));
  unsigned cls = kNameOperandTable[global];
  int words = kOperandCountTable[global];
  bool isLocal = false;
  auto op = [&](unsigned k) { return static_cast<uint16_t>(opStart + 2 * k); };
  if (cls >= 1 && cls <= 6) {
    unsigned type = cls - 1;
    unsigned v = 0;
    // With other operands ahead of it the variable sits further back, and its slot is the word
    // after it: a six-word kDouble token uses words 4 and 5.
    if (type == kDouble && words == 6) v = 4;
    if (type == kLong && words == 4) v = 2;
    if ((type == kBool || type == kWord || type == kByte) && words == 3) v = 1;
    isLocal = ResolveOne(type, op(v), op(v + 1));
  } else if (cls >= 65 && cls <= 70) {
    unsigned type = cls - 65;
    // Both calls must run, as each writes a slot word; a short-circuited "or" could skip the
    // second. One local variable is enough to select the local token.
    bool first = ResolveOne(type, op(0), op(1));
    bool second = ResolveOne(type, op(2), op(3));
    isLocal = first || second;
  } else {
    return;
  }
  SetHandler(tokenPos, isLocal ? local : global);
}

// --- the pass ----------------------------------------------------------------------------

pc::FarPtr StructurePass::DataChainHead() const { return pc::FarPtr(z_.dataSeg, engine::ds::kDataChainHead); }

// Must run before the first block is checked. CheckProgramStructure leaves dataTail_ alone, so the
// DATA chain continues from block to block.
void StructurePass::StartRun() {
  z_.m.Mem().WriteFar(DataChainHead(), pc::FarPtr());
  dataTail_ = DataChainHead();
}

pc::FarPtr StructurePass::AreaEntry(unsigned category, uint16_t operand) const {
  return z_.store.Area(category) + operand;
}

// Returns 0 or the code of the first failure, with errorPos_ at its place. The stack borrows the
// editor's work buffer if there is one; ownStack_ then stays null and the buffer is not freed
// here.
int StructurePass::CheckProgramStructure(pc::FarPtr code) {
  seg_ = code.seg;
  errorPos_ = code;
  stack_ = z_.editor.sharedWorkBuffer;
  if (stack_.IsNull()) {
    ownStack_ = engine::FarAlloc(z_.m, 8u * kStructureStackEntries);
    if (ownStack_.IsNull()) engine::RaiseError(z_, -8);
    stack_ = ownStack_;
  }
  depth_ = 0;
  localAreaSize_ = loopAdjustment_ = 0;
  savedLocalAreaSize_ = savedLoopAdjustment_ = 0;
  int result = 0;
  try {
    AllocateSlotTables();
    // The sentinel: At(0) can be read with nothing open, and depth_ > 1 is the test for an open
    // structure.
    Push(0, 0);
    pos_ = code.off;
    Walk();
  } catch (const Fail& f) {
    result = f.code;
  } catch (...) {
    ReleaseSlotTables();
    if (!ownStack_.IsNull()) engine::FarFree(z_.m, ownStack_);
    ownStack_ = {};
    throw;
  }
  ReleaseSlotTables();
  if (!ownStack_.IsNull()) engine::FarFree(z_.m, ownStack_);
  ownStack_ = {};
  return result;
}

// Exits and a 229 jump past the closing token, which itself gets the offset saved at the loop's
// start. The exits go first because they lie above the loop's entries.
void StructurePass::Loops(uint16_t token, uint16_t opStart) {
  const uint16_t after = static_cast<uint16_t>(opStart + 2);
  PatchExitJumps(after);
  int32_t top = At(0).token;
  if (top == 229) {
    W(PopStructure(229), after);
  } else if (top != 231 && top != 233) {
    // No loop token is on top here, so this call cannot succeed; it raises the fitting error.
    PopStructure(token - 1);
  }
  Entry marker = At(0);
  if (marker.token != 228 && marker.token != 231 && marker.token != 233) PopStructure(228);
  Pop();
  W(opStart, marker.pos);
}

void StructurePass::ExitIf(uint16_t tokenPos, uint16_t opStart, uint16_t token) {
  (void)token;
  if (depth_ >= kStructureStackEntries) FailAt(18);
  // Looks down through open IF and SELECT entries for the nearest loop. The loop found decides
  // between 149 and 607, whichever the token was before.
  unsigned d = 0;
  int32_t kind = 0;
  for (;; ++d) {
    if (d + 1 >= depth_) FailAt(13);  // reached the sentinel
    int32_t t = At(d).token;
    if (IsIfFamily(t) || IsSelectFamily(t)) continue;
    if (t == 149 || t == 229 || t == 231 || t == 233) {
      kind = 149;
    } else if (t == 607 || ClassifyFor(static_cast<uint16_t>(t)).isFor) {
      kind = 607;
    } else {
      FailAt(13);
    }
    break;
  }
  // Shift the d entries above the loop up by one and store the exit below them.
  ++depth_;
  // Below the IF entries the exit is out of ENDIF's way: 231, 235 becomes 231, 149, 235. Copying
  // starts at the top, so no entry is overwritten before it has moved.
  for (unsigned k = 0; k < d; ++k) Put(k, At(k + 1));
  Put(d, Entry{opStart, kind});
  SetHandler(tokenPos, static_cast<uint16_t>(kind));
}

// The area entry must still be 0, so entries have to be cleared before the pass, and a second
// definition fails with 17. The position pushed lies after three operand words, so the routine's
// end finds the third at position - 2.
void StructurePass::Header(uint16_t token, uint16_t opStart, unsigned category) {
  const uint16_t after = static_cast<uint16_t>(opStart + 6);
  pc::FarPtr entry = AreaEntry(category, R(opStart));
  pc::Memory& mem = z_.m.Mem();
  if (mem.Read32(entry) != 0) FailAt(17);
  mem.WriteFar(entry, pc::FarPtr(seg_, after));
  if (depth_ > 1) PopStructure(0);
  Push(after, token);
  localAreaSize_ = loopAdjustment_ = 0;
  for (unsigned t = 0; t < 6; ++t)
    for (uint16_t i = 0; i < slotCounts_[t]; ++i) SetLocalSlot(t, i, 0);
}

void StructurePass::Walk() {
  pc::Memory& mem = z_.m.Mem();
  for (;;) {
    const uint16_t tokenPos = pos_;
    if (tokenPos >= 0xFFFE) FailAt(18);
    const uint16_t handler = R(tokenPos);
    if (handler >= kTokensInUse) FailAt(18);
    const uint16_t token = kHandlerTokenTable[handler];
    const uint16_t opStart = static_cast<uint16_t>(tokenPos + 2);
    errorPos_ = pc::FarPtr(seg_, opStart);
    const size_t words = OperandWordsAt(token, opStart);
    const uint16_t next = static_cast<uint16_t>(opStart + 2 * words);
    auto op = [&](unsigned k) { return static_cast<uint16_t>(opStart + 2 * k); };

    if (ForToken f = ClassifyFor(token); f.isFor || f.isNext) {
      // Resolved before loopAdjustment_ changes: the loop's own frame does not yet count at FOR
      // and still counts at NEXT.
      uint16_t t = ResolveVariableSlot(tokenPos, opStart, token, f.type);
      if (f.isFor) {
        loopAdjustment_ = Add16(loopAdjustment_, static_cast<int16_t>(-ForFrameSize(f.type, f.form)));
        Push(next, t);
      } else {
        PatchExitJumps(next);
        ForToken open = ClassifyFor(static_cast<uint16_t>(At(0).token));
        if (depth_ <= 1 || !open.isFor || open.type != f.type) FailAt(14);
        loopAdjustment_ = Add16(loopAdjustment_, ForFrameSize(open.type, open.form));
        // NEXT takes the form of its FOR: 246 on the stack makes it 249.
        SetHandler(tokenPos, static_cast<uint16_t>(At(0).token + 3));
        Entry e = Pop();
        // The three words before the saved position are the FOR variable, its slot and the jump
        // out of the loop. That jump is set past NEXT, and NEXT's third word leads back to the
        // loop body.
        const uint16_t forOps = static_cast<uint16_t>(e.pos - 6);
        if (R(forOps) != R(opStart)) FailAt(14);
        W(static_cast<uint16_t>(forOps + 4), next);
        W(op(2), e.pos);
      }
      pos_ = next;
      continue;
    }
    if (const Declaration* d = FindDeclaration(token)) {
      // LOCAL only in a procedure or function: the main program has no local
      // area, and its slots would lie below the stack's base.
      if (token < 847) {
        // The entry right above the sentinel is the enclosing routine, however many structures are
        // open inside it.
        const int32_t block = depth_ >= 2 ? At(depth_ - 2).token : 0;
        if (block != 572 && block != 914 && block != 915) FailAt(15);
      }
      uint16_t index = static_cast<uint16_t>(R(opStart) >> kCategoryShift[d->type]);
      // The area grows downward: a kDouble and then a kLong get slots -10 and -16. The table keeps
      // them without the loop adjustment, which is added at the references.
      localAreaSize_ = Add16(localAreaSize_, static_cast<int16_t>(-d->size));
      SetLocalSlot(d->type, index, localAreaSize_);
      // A LOCAL inside a FOR loop runs with the loop frames on the stack: its
      // operand takes the loop adjustment like every reference, so that it
      // initialises its own slot, not the loop frame above it.
      W(op(1), static_cast<uint16_t>(Add16(localAreaSize_, loopAdjustment_)));
      pos_ = next;
      continue;
    }

    switch (token) {
      case 0:  // end of code
        if (depth_ > 1) PopStructure(0);
        return;
      case 228:
      case 231:
      case 233:
        Push(opStart, token);
        break;
      case 229:
        Push(opStart, token);
        break;
      case 230:
      case 232:
      case 234:
        Loops(token, opStart);
        break;
      case 235:
        Push(opStart, token);
        // ENDIF takes 0 as "no ELSE seen", so an offset left by an earlier pass must be wiped.
        W(opStart, 0);
        break;
      case 236:
      case 461: {
        // The waiting test, 235 or 237, now leads past this token. A 237 is finished then, but the
        // 235 stays as the bottom of the IF. A 461 is pushed as 236 too, and its operand waits for
        // ENDIF.
        Entry top = At(0);
        if (depth_ <= 1 || (top.token != 235 && top.token != 237)) FailAt(1);
        if (top.token == 237) Pop();
        W(top.pos, next);
        Push(opStart, 236);
        break;
      }
      case 237:
        Push(opStart, token);
        break;
      case 238: {  // ENDIF
        for (;;) {
          Entry top = At(0);
          if (depth_ > 1 && (top.token == 236 || top.token == 237)) {
            W(Pop().pos, opStart);
          } else if (depth_ > 1 && top.token == 235) {
            Pop();
            if (R(top.pos) == 0) W(top.pos, opStart);
            break;
          } else {
            PopStructure(235);
          }
        }
        break;
      }
      case 149:
      case 607:
        ExitIf(tokenPos, opStart, token);
        break;
      case 910:
      case 907:
        Push(opStart, token);
        W(opStart, 0);
        break;
      case 904: {  // CASE head
        Entry top = At(0);
        // A CASE after DEFAULT would be reached through its unset operand.
        if (depth_ <= 1 || (top.token != 907 && top.token != 910)) FailAt(3);
        // The waiting 910 or 907 now leads past this token's operands. The 910 stays on the stack
        // as the bottom of the SELECT, and this CASE's own operand is filled at ENDSELECT.
        W(top.pos, next);
        if (top.token != 910) Pop();
        Push(opStart, 904);
        break;
      }
      case 911: {  // DEFAULT / OTHERWISE
        Entry top = At(0);
        if (depth_ <= 1 || (top.token != 907 && top.token != 910)) FailAt(3);
        W(top.pos, tokenPos);
        if (top.token != 910) Pop();
        Push(opStart, 911);
        break;
      }
      case 912: {  // ENDSELECT
        int32_t t = At(0).token;
        if (depth_ <= 1 || (t != 911 && t != 904 && t != 907)) FailAt(3);
        // Sends the waiting operands to the ENDSELECT token. The 910's own operand was already set
        // by the first CASE or DEFAULT.
        for (;;) {
          if (depth_ <= 1) FailAt(3);
          Entry e = Pop();
          if (e.token == 910) break;
          if (e.token != 904 && e.token != 907 && e.token != 911) FailAt(3);
          W(e.pos, tokenPos);
        }
        break;
      }
      case 572:
        Header(token, opStart, 12);
        break;
      case 914:
        Header(token, opStart, 19);
        break;
      case 915:
        Header(token, opStart, 20);
        break;
      case 573: {  // RETURN
        uint16_t p = PopStructure(572);
        // Fills the header's third operand with the local area size, a negative number known only
        // once the body has been walked.
        W(static_cast<uint16_t>(p - 2), static_cast<uint16_t>(localAreaSize_));
        break;
      }
      case 962: {  // ENDFUNC
        int32_t t = At(0).token;
        if (depth_ <= 1 || (t != 914 && t != 915)) FailAt(20);
        uint16_t p = Pop().pos;
        W(static_cast<uint16_t>(p - 2), static_cast<uint16_t>(localAreaSize_));
        break;
      }
      case 970:
      case 971: {  // RETURN value
        const int32_t deffn = token == 970 ? 972 : 973;
        // With a DEFFN on top this token ends it, and the slots and sizes set aside at its header
        // come back. Otherwise the enclosing function must be of the matching kind.
        if (depth_ > 1 && At(0).token == deffn) {
          for (unsigned t = 0; t < 6; ++t)
            for (uint16_t i = 0; i < slotCounts_[t]; ++i) SetLocalSlot(t, i, LocalSlot(t, i, 1));
          uint16_t p = Pop().pos;
          W(static_cast<uint16_t>(p - 10), opStart);  // the 974 jump before the header
          W(static_cast<uint16_t>(p - 2), static_cast<uint16_t>(localAreaSize_));
          localAreaSize_ = savedLocalAreaSize_;
          loopAdjustment_ = savedLoopAdjustment_;
        } else {
          const int32_t function = token == 970 ? 914 : 915;
          if (depth_ < 2 || At(depth_ - 2).token != function) FailAt(19);
        }
        break;
      }
      case 972:
      case 973: {  // DEFFN header
        pc::FarPtr entry = AreaEntry(token == 972 ? 19 : 20, R(opStart));
        if (mem.Read32(entry) != 0) FailAt(17);
        mem.WriteFar(entry, pc::FarPtr(seg_, next));
        // A DEFFN may stand inside a routine, whose slots are therefore set aside in half 1 while
        // the DEFFN starts with none.
        for (unsigned t = 0; t < 6; ++t) {
          for (uint16_t i = 0; i < slotCounts_[t]; ++i) {
            SetLocalSlot(t, i, LocalSlot(t, i), 1);
            SetLocalSlot(t, i, 0);
          }
        }
        savedLoopAdjustment_ = loopAdjustment_;
        savedLocalAreaSize_ = localAreaSize_;
        Push(next, token);
        localAreaSize_ = loopAdjustment_ = 0;
        break;
      }
      case 1045: {  // TRY
        Push(opStart, token);
        localAreaSize_ = Add16(localAreaSize_, static_cast<int16_t>(-kTrySlot));
        W(op(1), static_cast<uint16_t>(localAreaSize_));
        // At(1) was the top before the Push. TRY must stand directly in a routine, so no FOR frame
        // is open and its slot needs no loop adjustment.
        int32_t under = At(1).token;
        if (under != 572 && under != 914 && under != 915) FailAt(21);
        break;
      }
      case 1046:
      case 1047: {  // CATCH
        uint16_t p = PopStructure(1045);
        W(p, opStart);
        int32_t t = At(0).token;
        if (t == 572) {
          SetHandler(tokenPos, 1046);
        } else if (t == 914 || t == 915) {
          SetHandler(tokenPos, 1047);
        } else {
          FailAt(21);
        }
        break;
      }
      case 1011:  // array parameter
        localAreaSize_ = Add16(localAreaSize_, static_cast<int16_t>(-kArrayParameterSlot));
        W(opStart, static_cast<uint16_t>(localAreaSize_));
        break;
      case 984: {  // label
        pc::FarPtr entry = AreaEntry(21, R(opStart));
        if (mem.Read32(entry) != 0) FailAt(17);
        mem.WriteFar(entry, pc::FarPtr(seg_, next));
        // The next DATA found will fill this link, so following it leads to the first DATA after
        // the label.
        mem.WriteFar(entry + 4, dataTail_);
        mem.Write16(entry + 8, static_cast<uint16_t>(Add16(localAreaSize_, loopAdjustment_)));
        mem.Write16(entry + 10, static_cast<uint16_t>(localAreaSize_));
        mem.Write16(entry + 12, static_cast<uint16_t>(loopAdjustment_));
        break;
      }
      case 666: {  // DATA
        // The operand starts with a far pointer to the next DATA; null ends the chain until
        // another one is found, perhaps in a later block.
        pc::FarPtr link(seg_, opStart);
        mem.WriteFar(dataTail_, link);
        dataTail_ = link;
        mem.WriteFar(link, pc::FarPtr());
        break;
      }
      case 1004:
      case 1005:
      case 1006:
        FailAt(22);
      default:
        SwitchLocalGlobal(tokenPos, opStart, token);
        break;
    }
    pos_ = next;
  }
}

}  // namespace zel::store
