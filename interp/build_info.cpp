// The build variant of the running ZELBASIC and its version texts.
#include "interp/build_info.h"

namespace zel {

namespace {
BuildInfo g_build;

int Variant() { return (g_build.needs386 ? 1 : 0) + (g_build.uses87 ? 2 : 0); }

// Indexed by Variant(): plain, 386, 87, 386+87.
constexpr const char* kMenuTexts[4] = {" Ver 4.55 E  ", " Ver 4.55 E3 ", " Ver 4.55 E 7", " Ver 4.55 E37"};
constexpr const char* kBannerTexts[4] = {"RIR-EROVA PC 4.55 E   ", "RIR-EROVA PC 4.55 E 3 ",
                                         "RIR-EROVA PC 4.55 E  7", "RIR-EROVA PC 4.55 E 37"};
}  // namespace

const BuildInfo& Build() { return g_build; }
void SetBuild(const BuildInfo& info) { g_build = info; }
const char* VersionMenuText() { return kMenuTexts[Variant()]; }
const char* VersionBannerText() { return kBannerTexts[Variant()]; }

}  // namespace zel
