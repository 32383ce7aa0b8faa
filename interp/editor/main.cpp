// Entry of the ZELBASIC executables: records the build variant and runs the
// interpreter on the virtual PC.
#include "interp/build_info.h"
#include "interp/editor/startup.h"
#include "pc/host/session.h"

int main(int argc, char** argv) {
  zel::SetBuild(zel::BuildInfo{ZEL_BUILD_386 != 0, ZEL_BUILD_87 != 0});
  return pc::host::RunDeliverable(argc, argv, {"ZELBASIC.EXE", zel::editor::ZelbasicMain});
}
