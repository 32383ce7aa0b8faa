// Entry of the ZELBASIC executables: records the build variant and starts the
// machine with the program.
#include "interp/build_info.h"

int main() {
  zel::SetBuild(zel::BuildInfo{ZEL_BUILD_386 != 0, ZEL_BUILD_87 != 0});
  return 0;
}
