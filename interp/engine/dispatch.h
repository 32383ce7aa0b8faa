// What the engine's own files share: the exception that takes an error (or an
// ON ERROR call) back to the dispatch loop, and the handler groups' registration.
#pragma once

namespace zel::engine {

class Engine;

// Thrown once the program counter names where execution goes on (a CATCH part,
// an ON ERROR procedure); caught by the dispatch loop only.
struct ResumeDispatch {};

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
