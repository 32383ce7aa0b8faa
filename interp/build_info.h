// Which of the four ZELBASIC builds is running: set once by the executable's
// main from its two build options, read wherever the builds differ.
#pragma once

namespace zel {

struct BuildInfo {
  bool needs386 = false;  // the 386 builds: require an 80386
  bool uses87 = false;    // the 87 builds: floating point on the coprocessor
};

const BuildInfo& Build();
void SetBuild(const BuildInfo& info);

// The version texts of the running build: the File menu item and the first
// line of the banner that error 100 shows.
const char* VersionMenuText();
const char* VersionBannerText();

}  // namespace zel
