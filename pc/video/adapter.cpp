// Construction of the configured display adapter.
#include "pc/video/adapter.h"

#include "pc/machine.h"
#include "pc/video/cga.h"
#include "pc/video/mono.h"
#include "pc/video/vga.h"

namespace pc {

// Maps the adapter kind to one of three device classes, with a flag telling EGA from VGA and
// Hercules from MDA, and hands ownership of the new object to the caller.
std::unique_ptr<VideoAdapter> VideoAdapter::Create(Machine& m, AdapterKind kind) {
  const bool mono = m.Config().monoDisplay;
  switch (kind) {
    case AdapterKind::kVga: return std::make_unique<VgaAdapter>(m, false, mono);
    case AdapterKind::kEga: return std::make_unique<VgaAdapter>(m, true, mono, m.Config().egaMemoryKb);
    case AdapterKind::kCga: return std::make_unique<CgaAdapter>(m);
    case AdapterKind::kMda: return std::make_unique<MonoAdapter>(m, false);
    case AdapterKind::kHercules: return std::make_unique<MonoAdapter>(m, true);
  }
  // A value outside the enumerators matches no case and gets the VGA set-up.
  return std::make_unique<VgaAdapter>(m, false, mono);
}

}  // namespace pc
