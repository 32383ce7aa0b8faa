// The interpreter's process-wide state: one object per subsystem, all reachable
// from the one Interp that ZELBASIC's main routine creates on the machine.
#pragma once

#include <cstdint>
#include <memory>

#include "pc/crt/stream.h"
#include "pc/machine.h"
#include "interp/editor/config.h"
#include "interp/editor/editor.h"
#include "interp/editor/startup.h"
#include "interp/editor/text_screen.h"
#include "interp/engine/channels.h"
#include "interp/engine/engine.h"
#include "interp/engine/item_store.h"
#include "interp/engine/line_editor.h"
#include "interp/engine/string_heap.h"
#include "interp/engine/system_calls.h"
#include "interp/engine/variables.h"
#include "interp/engine/text_output.h"
#include "interp/screen/mouse.h"
#include "interp/screen/screen_switch.h"
#include "interp/screen/video.h"
#include "interp/store/line_checker.h"
#include "interp/store/names.h"
#include "interp/store/program_store.h"
#include "interp/traps.h"

namespace zel {

class Interp {
 public:
  explicit Interp(pc::Machine& machine)
      : m(machine),
        engine(*this),
        heap(*this),
        items(*this),
        video(*this),
        mouse(*this),
        screenSwitch(*this),
        names(*this),
        store(*this),
        checker(*this),
        text(*this),
        editor(*this),
        life(*this),
        channels(*this),
        textOut(*this),
        lineEditor(*this) {}
  Interp(const Interp&) = delete;
  Interp& operator=(const Interp&) = delete;

  pc::Machine& m;
  uint16_t psp = 0;      // our program segment prefix
  uint16_t dataSeg = 0;  // our data segment
  // The language run time's stream layer, made once the program has shrunk
  // its memory block (its buffers are DOS blocks).
  std::unique_ptr<pc::crt::Runtime> crt;
  editor::Settings settings;
  engine::Engine engine;
  engine::StringHeap heap;
  engine::ItemStore items;
  engine::VariableState vars;  // OPTION BASE and the other settings CLEAR resets
  engine::SystemState sys;     // RND and RAND state, the register image
  screen::Video video;
  screen::MouseDriver mouse;
  screen::ScreenSwitch screenSwitch;
  store::NameTables names;
  store::ProgramStore store;
  store::LineChecker checker;
  editor::TextScreen text;
  editor::Editor editor;
  editor::Lifecycle life;
  engine::Channels channels;
  engine::TextOutput textOut;
  engine::LineEditor lineEditor;
};

}  // namespace zel
