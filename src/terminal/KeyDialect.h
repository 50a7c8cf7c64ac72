#pragma once

#include <optional>
#include <string_view>

namespace vexlomar {

// Most key sequences mean the same key on every terminal that sends them; a few do not, and
// then what the terminal in front of us is decides. Today that is one sequence, ESC [ P: st
// sends it for Delete, the SCO keyboard layout (PuTTY's and xterm's SCO modes, the BSD
// consoles) for F4, and the Linux console for Pause.
//
// The terminal says what it is in its answer to the primary device attributes question (its
// class, the first number: 6 for a VT102, which st, the Linux console, PuTTY and several
// others all claim; 1 for the multiplexers and rxvt; 6x for xterm, VTE, konsole and the other
// VT220-and-later emulators). Where that leaves it open, or before the answer is in, the
// terminal's name (TERM) tells.
//
// Pure: the host reads TERM and the decoder takes the answer apart.
bool csiPIsDelete(std::optional<int> deviceClass, std::string_view terminalName);

}  // namespace vexlomar
