// ZELXPAND's host executable: boots a virtual PC and runs the expander in it.
#include "pc/host/session.h"
#include "tools/zelxpand/expander.h"

int main(int argc, char** argv) {
  return pc::host::RunDeliverable(argc, argv, {"ZELXPAND.EXE", zelxpand::ZelxpandMain});
}
