#pragma once

#include <string_view>

#include "terminal/KeyDecoder.h"

namespace vexlomar {

// The run's one question for the terminal, and what the restore puts back as its answers come
// in. It is asked before the first line is typed: the cursor style (DECRQSS for DECSCUSR),
// whether the cursor is shown and whether auto-wrap is on (DECRQM), then the primary device
// attributes, which every terminal answers: once that answer is in, so are the others, if the
// terminal has them. A terminal that does not know a request says nothing to it, and what it
// did not say is put back by the rule for an unknown terminal: the default cursor style, the
// cursor shown, auto-wrap on. Pure: the session sends the bytes and hands over the answers
// the keyboard's decoder took apart.
class TerminalQuestion {
 public:
  static constexpr std::string_view kQuestion{"\x1bP$q q\x1b\\\x1b[?25$p\x1b[?7$p\x1b[c"};

  // Only the first call does anything: it asks when the answer can come back
  // (`answerArrives`); true when the question is to be sent now.
  bool ask(bool answerArrives);
  // The moment for asking has come, whether the question went out or not.
  bool settled() const { return settled_; }
  // An answer of the terminal's; ignored when nothing was asked.
  void take(const TerminalReply& reply);
  // The question is out and its last answer has not come in yet.
  bool awaiting() const { return awaiting_; }

  // The run shows a cursor of its own from now on: the restore puts a style back, the one the
  // terminal reports or else its default, and the cursor shown or hidden as found.
  void cursorShown() { cursorShown_ = true; }
  // The run switched auto-wrap off: the restore switches it on again, unless the terminal
  // said it was off.
  void autoWrapSwitchedOff() { autoWrapOff_ = true; }

  // For terminalRestoreSequence: the style (kKeepCursorStyle until a cursor was shown) ...
  int restoreStyle() const;
  // ... whether that cursor is left hidden, and whether auto-wrap is switched on.
  bool restoreCursorHidden() const { return cursorShown_ && cursorFound_ == Found::Reset; }
  bool restoreAutoWrap() const { return autoWrapOff_ && autoWrapFound_ != Found::Reset; }

 private:
  enum class Found { Unknown, Set, Reset };

  bool settled_ = false;
  bool awaiting_ = false;
  bool cursorShown_ = false;
  bool autoWrapOff_ = false;
  int reportedStyle_ = -1;
  Found cursorFound_ = Found::Unknown;
  Found autoWrapFound_ = Found::Unknown;
};

}  // namespace vexlomar
