#pragma once

#include <string>
#include <string_view>

#include "console/Console.h"
#include "console/Keyboard.h"

namespace vexlomar {

// Shows the prompt, reads one line with the line editor and returns the answer after the
// answer conversion ("Redo from start" until it is acceptable). On the interrupt key it
// empties the keyboard buffer, writes "*Break*" behind the typed text and throws BreakRequest.
// The end of redirected input while a line is read is error 62.
std::string promptLine(Console& console, Keyboard& keyboard, std::string_view prompt);

}  // namespace vexlomar
