#pragma once

#include <string_view>

#include "terminal/KeyDecoder.h"

namespace vexlomar {

// The run's question for the terminal's cursor style, and the style the restore puts back
// as its answers come in. Pure: the session sends the bytes and hands over the answers the
// keyboard's decoder took apart.
class CursorStyleQuestion {
 public:
  CursorStyleQuestion();

  // The cursor style (DECRQSS for DECSCUSR), then the primary device attributes, which every
  // terminal answers: once that answer is in, so is the first one, if the terminal has it.
  static constexpr std::string_view kQuestion{"\x1bP$q q\x1b\\\x1b[c"};

  // To be called before each change of the cursor style; only the first does anything. From
  // then on the restore puts a style back: the one the terminal reports, or the terminal's
  // default while it has not said. The question is asked only when the answer can come
  // back (`answerArrives`: the keyboard is the screen's terminal); true when it is to be
  // sent now. A run that never changes the style asks nothing and puts nothing back.
  bool prepare(bool answerArrives);
  // An answer of the terminal's; ignored when nothing was asked.
  void take(const TerminalReply& reply);
  // The question is out and its last answer has not come in yet.
  bool awaiting() const { return awaiting_; }
  // For terminalRestoreSequence: kKeepCursorStyle until the run changes the style.
  int restoreStyle() const { return restoreStyle_; }

 private:
  bool prepared_ = false;
  bool awaiting_ = false;
  int restoreStyle_;
};

}  // namespace vexlomar
