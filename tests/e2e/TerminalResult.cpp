/*
 * Builds the scripted steps that runInTerminal plays to a program, and judges and prints what came
 * of the run. Each factory sets one trigger plus what to do when it holds; runInTerminal takes the
 * steps strictly in order, so one whose trigger never holds blocks those behind it. Afterwards the
 * checks compare the line settings and cursor at the end with those recorded before the program
 * started, and describe() gives the text that failing tests print.
 */
#include "e2e/PtyHarness.h"

#include <algorithm>
#include <string>

#include "e2e/HarnessInternals.h"

namespace vexlomar::e2e {

using namespace harness;

// ---------------------------------------------------------------------------------------------
// Steps

TerminalStep TerminalStep::typeAhead(std::string keys) {
  // Goes in before the program is started only while it heads the list. runInTerminal puts its own
  // `keys` argument in front as a key wait, so a test that types ahead passes that empty.
  TerminalStep step;
  step.trigger = Trigger::typedAhead;
  step.keys = std::move(keys);
  return step;
}

TerminalStep TerminalStep::atKeyWait(std::string keys) {
  TerminalStep step;
  step.trigger = Trigger::keyWait;
  step.keys = std::move(keys);
  return step;
}

TerminalStep TerminalStep::afterOutput(std::string text, std::string keys) {
  TerminalStep step;
  step.trigger = Trigger::afterOutput;
  // Looked for in the raw output, from the end of the previous match on: two steps with the same
  // text need it to appear twice.
  step.text = std::move(text);
  step.keys = std::move(keys);
  return step;
}

TerminalStep TerminalStep::afterDelay(int delayMs, std::string keys) {
  TerminalStep step;
  step.trigger = Trigger::afterDelay;
  // Counted from the moment the previous step fired, or from the start of the run if none has.
  step.delayMs = delayMs;
  step.keys = std::move(keys);
  return step;
}

TerminalStep TerminalStep::signalAfterOutput(std::string text, int signal) {
  // Empty keys add nothing to the keyboard line, so the signal is all the program gets.
  TerminalStep step = afterOutput(std::move(text), "");
  step.signal = signal;
  return step;
}

TerminalStep TerminalStep::signalAfterDelay(int delayMs, int signal) {
  TerminalStep step = afterDelay(delayMs, "");
  step.signal = signal;
  return step;
}

TerminalStep TerminalStep::resizeAfterOutput(std::string text, int rows, int cols) {
  TerminalStep step = afterOutput(std::move(text), "");
  // Both must be above zero, or the step fires without resizing.
  step.rows = rows;
  step.cols = cols;
  return step;
}

TerminalStep TerminalStep::signalAtKeyWait(int signal) {
  TerminalStep step = atKeyWait("");
  step.signal = signal;
  return step;
}

TerminalStep TerminalStep::signalWhenStopped(int signal) {
  TerminalStep step;
  // An earlier step has to bring the stop about; this one only waits for it.
  step.trigger = Trigger::stopped;
  step.signal = signal;
  return step;
}

// ---------------------------------------------------------------------------------------------
// Results

std::string TerminalResult::status() const { return describeWaitStatus(exited, exitCode, termSignal, timedOut); }

::testing::AssertionResult sameModes(const struct termios& expected, const struct termios& actual) {
  std::string differences = modeDifferences(expected, actual);
  if (differences.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "line settings differ:\n" << differences;
}

::testing::AssertionResult TerminalResult::modesRestored() const {
  // A replayed output has no line settings at all, so it ends here too.
  if (!modesCaptured) return ::testing::AssertionFailure() << "the line settings at exit were not captured";
  std::string differences = modeDifferences(modesBefore, modesAfter);
  if (differences.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "line settings not restored at exit:\n" << differences;
}

::testing::AssertionResult TerminalResult::terminalRestored() const {
  std::string problems;
  if (!cursor.visible) problems += "cursor left hidden\n";
  // The start is taken after the requested style is set: with style 4 (shape 2, steady), ending on
  // a blinking shape 2 still fails.
  if (cursor.shape != cursorAtStart.shape || cursor.blink != cursorAtStart.blink) {
    auto look = [](const CursorState& c) { return std::to_string(c.shape) + (c.blink ? " blinking" : " steady"); };
    problems += "cursor shape " + look(cursor) + ", expected " + look(cursorAtStart) + " as at the start\n";
  }
  bool penChanged = pen.fg != kDefaultColour || pen.bg != kDefaultColour || pen.bold || pen.reverse;
  if (penChanged && !windowsProgramUnderWine()) {
    problems += "attributes not reset: foreground " + hexDigit(pen.fg) + ", background " + hexDigit(pen.bg) +
                (pen.bold ? ", bold" : "") + (pen.reverse ? ", reverse" : "") + "\n";
  }
  if (altScreen) problems += "left on the alternate screen\n";
  ::testing::AssertionResult modes = modesRestored();
  // The Wine exemption is made here, not in modesRestored(), which reports differences there as
  // well.
  if (!modes && !windowsProgramUnderWine()) problems += modes.message();
  if (problems.empty()) return ::testing::AssertionSuccess();
  // The min keeps the unsigned subtraction from wrapping: 50 bytes start at 0, 5000 at 4800.
  return ::testing::AssertionFailure() << "terminal not restored at exit:\n"
                                       << problems << "raw output tail: "
                                       << escapeBytes(
                                              output.substr(output.size() - std::min<size_t>(output.size(), 200)));
}

std::string TerminalResult::describe() const {
  // As steps fire in order, a count of 2 means the third was still waiting.
  std::string out = "status: " + status() + ", " + std::to_string(elapsed.count()) +
                    " ms, steps fired: " + std::to_string(stepsFired) + "\n";
  out += "screen " + std::to_string(screen.rows()) + "x" + std::to_string(screen.cols()) + ":\n" + screen.dump();
  out += "cursor: row " + std::to_string(cursor.row) + " column " + std::to_string(cursor.col) +
         (cursor.visible ? " visible" : " hidden") + "\n";
  if (!unreadInput.empty()) out += "left unread on the keyboard line: " + escapeBytes(unreadInput) + "\n";
  // Counted before escaping, so the printed text can be longer.
  constexpr size_t kShown = 8000;
  out += "raw output (" + std::to_string(output.size()) + " bytes): " + escapeBytes(output.substr(0, kShown)) +
         (output.size() > kShown ? "..." : "") + "\n";
  return out;
}

std::string RedirectResult::status() const { return describeWaitStatus(exited, exitCode, termSignal, timedOut); }

std::string RedirectResult::describe() const {
  return "status: " + status() + "\nstdout: " + escapeBytes(stdoutBytes) + "\nstderr: " + escapeBytes(stderrBytes) +
         "\n";
}

}  // namespace vexlomar::e2e
