// The build variant of the running ZELBASIC.
#include "interp/build_info.h"

namespace zel {

namespace {
BuildInfo g_build;
}

const BuildInfo& Build() { return g_build; }
void SetBuild(const BuildInfo& info) { g_build = info; }

}  // namespace zel
