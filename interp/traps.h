// The editor's three recovery points as exception types: each is thrown where
// the system jumps to the point and caught where the editor set it.
#pragma once

#include <cstdint>

namespace zel {

// Errors no TRY or ON ERROR takes, and allocation failures (value: the error).
struct ErrorTrapJump {
  int16_t error = 0;
};

// A syntax error of the line checker (value 1).
struct SyntaxTrapJump {};

// NEW, File New and damaged program files: the editor restarts empty (value 1).
struct RestartTrapJump {};

}  // namespace zel
