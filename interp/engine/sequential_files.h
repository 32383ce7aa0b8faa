// The byte-stream readers of channels (ReadChannelChar, ReadInputLine, the
// INPUT item splitting) that INPUT #, LINE INPUT #, RECALL and INPUT share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc::crt {
struct Stream;
}

namespace zel {
class Interp;
}

namespace zel::engine {

class Engine;

// The end marker of ReadChannelChar (only while EofAllowed is set).
inline constexpr int kChannelEnd = -1;
// The InputWorkBuffer's line length.
inline constexpr size_t kInputLineLength = 261;

// ReadChannelChar: the next byte (0-255) of the channel with this ChannelTable
// value (1 = the stream s, negative = a device); at the end of a stream -1
// when EofAllowed is set, else error 62.
int ReadChannelChar(Interp& z, int16_t value, pc::crt::Stream* s);
// The same for the current channel (the screen reads the keyboard).
int ReadCurrentChar(Interp& z);

struct InputLine {
  std::string text;
  bool atEnd = false;  // the end marker came before any character
};
// ReadInputLine on the current channel: up to LF or the end marker, at most
// 261 characters, a CR before the LF dropped. The keyboard reads at most max
// characters (nothing when max is 0).
InputLine ReadInputLine(Interp& z, uint16_t max);

// NextChannelItem: one INPUT # item from the current (non-keyboard) channel.
std::string NextChannelItem(Interp& z);
// The same item rule on a keyboard line from position at (advanced past the
// item and its comma); ended tells that the line is used up.
std::string NextLineItem(std::string_view text, size_t& at, bool& ended);

// INPUT #, LINE INPUT #, INPUT$(n,#), INP(#), BGET, EOF, LOF, LOC, TOUCH, STORE,
// RECALL, BSAVE and BLOAD.
void RegisterSequentialFileHandlers(Engine& e);

}  // namespace zel::engine
