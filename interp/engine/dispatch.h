// What the engine's own files share: the exception that takes an error (or an
// ON ERROR call) back to the dispatch loop, the conditional jump tokens, and
// the handler groups' registration.
#pragma once

#include <cstdint>

namespace zel::engine {

class Engine;

// Thrown once the program counter names where execution goes on (a CATCH part,
// an ON ERROR procedure); caught by the dispatch loop only.
struct ResumeDispatch {};

// The conditional jumps (IF, WHILE and the other block tests): they pop a
// truth value and jump on false.
inline constexpr uint16_t kJumpIfFalseTokens[] = {235, 229, 234, 237};

// The handlers of each group, registered by the engine's constructor.
void RegisterFlowHandlers(Engine& e);
void RegisterEventHandlers(Engine& e);
void RegisterErrorHandlers(Engine& e);
void RegisterLoopHandlers(Engine& e);       // loops.cpp
void RegisterProcedureHandlers(Engine& e);  // procedures.cpp
void RegisterDataHandlers(Engine& e);       // data.cpp
void RegisterFileStatementHandlers(Engine& e);  // file_statements.cpp
// RESTORE: READ starts again at the first DATA line.
void ResetDataPointer(Engine& e);

}  // namespace zel::engine
