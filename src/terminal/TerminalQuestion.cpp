#include "terminal/TerminalQuestion.h"

#include "terminal/CursorStyle.h"

namespace vexlomar {

namespace {

// DECRQM's modes, and its answers: 1 and 3 set (3 for good), 2 and 4 reset, 0 not known.
constexpr int kCursorVisibleMode = 25;
constexpr int kAutoWrapMode = 7;

}  // namespace

bool TerminalQuestion::ask(bool answerArrives) {
  if (settled_) return false;
  settled_ = true;
  awaiting_ = answerArrives;
  return answerArrives;
}

void TerminalQuestion::take(const TerminalReply& reply) {
  if (!awaiting_) return;  // nothing asked, or all answered: not an answer to this run
  switch (reply.kind) {
    case TerminalReply::Kind::DeviceAttributes: awaiting_ = false; return;
    case TerminalReply::Kind::CursorStyle:
      if (reply.cursorStyle >= 0 && reply.cursorStyle <= kLastCursorStyle) reportedStyle_ = reply.cursorStyle;
      return;
    case TerminalReply::Kind::Mode: {
      Found found = reply.modeState == 1 || reply.modeState == 3   ? Found::Set
                    : reply.modeState == 2 || reply.modeState == 4 ? Found::Reset
                                                                   : Found::Unknown;
      if (reply.mode == kCursorVisibleMode) cursorFound_ = found;
      if (reply.mode == kAutoWrapMode) autoWrapFound_ = found;
      return;
    }
  }
}

int TerminalQuestion::restoreStyle() const {
  if (!cursorShown_) return kKeepCursorStyle;
  return reportedStyle_ >= 0 ? reportedStyle_ : 0;  // 0: the terminal's default
}

}  // namespace vexlomar
