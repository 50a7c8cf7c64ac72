#include "terminal/CursorStyleQuestion.h"

#include "terminal/CursorStyle.h"
#include "terminal/TerminalRenderer.h"

namespace vexlomar {

CursorStyleQuestion::CursorStyleQuestion() : restoreStyle_(kKeepCursorStyle) {}

bool CursorStyleQuestion::prepare(bool answerArrives) {
  if (prepared_) return false;
  prepared_ = true;
  restoreStyle_ = 0;  // the terminal's default, for a terminal that will not say
  if (!answerArrives) return false;
  awaiting_ = true;
  return true;
}

void CursorStyleQuestion::take(const TerminalReply& reply) {
  if (!awaiting_) return;  // nothing asked: not an answer to this run
  if (reply.kind == TerminalReply::Kind::DeviceAttributes) {
    awaiting_ = false;
  } else if (reply.cursorStyle >= 0 && reply.cursorStyle <= kLastCursorStyle) {
    restoreStyle_ = reply.cursorStyle;
  }
}

}  // namespace vexlomar
