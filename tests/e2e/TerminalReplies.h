#pragma once

// How the harness's terminal answers what the program asks it (the cursor style report, the
// device attributes, a cursor position), what its line settings are, and what the program
// left unread on its keyboard line.

#include <termios.h>

#include <chrono>
#include <deque>
#include <string>
#include <utility>

namespace vexlomar::e2e {

enum class TerminalAnswers {
  all,                   // whatever the emulator answers: the cursor style report, device attributes, ...
  deviceAttributesOnly,  // a terminal that has no cursor style report (it ignores the request)
  none,                  // a terminal that answers nothing at all
};

// What of the emulator's answers goes back to the program. A non-empty `deviceAttributes`
// stands in for the emulator's own answer to the device attributes question (ESC [ ? ... c),
// so that the harness can say it is another terminal ("\x1b[?6c": st, a VT102).
std::string answersToSend(TerminalAnswers answers, const std::string& emulatorReplies,
                          const std::string& deviceAttributes = "");

// Answers held back for a while before they go to the program, as a slow line delivers them.
class DelayedAnswers {
 public:
  using Clock = std::chrono::steady_clock;
  explicit DelayedAnswers(std::chrono::milliseconds delay) : delay_(delay) {}
  void add(std::string bytes, Clock::time_point now);
  // What is due by now, in the order it was given.
  std::string takeDue(Clock::time_point now);
  // Everything still held, due or not.
  std::string takeAll();
  // Milliseconds until the next answer is due; -1 when none is held.
  long untilNext(Clock::time_point now) const;

 private:
  std::chrono::milliseconds delay_;
  std::deque<std::pair<Clock::time_point, std::string>> held_;
};

// The cursor style request (DECSCUSR) that gives a terminal the style `style` before the
// program starts; empty for a negative style (the emulator's own: a blinking block).
std::string cursorStyleSequence(int style);

// The terminal's line settings with `erase` as its erase character (negative: left alone).
void setEraseCharacter(struct termios& modes, int erase);

// Whatever the program left in the terminal's input queue when it ended: the shell reads it
// next, as if typed. Reads it from the harness's own slave descriptor, line settings and all
// left as they were found.
std::string takeUnreadInput(int slave);

}  // namespace vexlomar::e2e
