// The handlers of the forms only the line optimiser writes (add/subtract 1.0,
// times/divided by 2, print a string literal) and the question whether a token runs.
#pragma once

#include <cstdint>

namespace zel::engine {

class Engine;

// Registers 90, 91, 102, 103 and 327. Called right after the flow handlers,
// while every other word still has the operand-skipping handler.
void RegisterOptimisedFormHandlers(Engine& e);

// True when the token has a handler of its own (not the one that only steps
// over its operands).
bool TokenRuns(const Engine& e, uint16_t token);

}  // namespace zel::engine
