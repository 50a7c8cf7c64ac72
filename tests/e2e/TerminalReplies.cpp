/*
 * Shapes what a terminal under test sends back to the program and collects what the program left
 * unread. Replies are first filtered or rewritten by answersToSend, while DelayedAnswers holds
 * bytes in a queue until their time comes. The remaining helpers build a cursor style sequence,
 * set the erase character and drain a terminal's input.
 */
#include "e2e/TerminalReplies.h"

#include <fcntl.h>
#include <unistd.h>

namespace vexlomar::e2e {

namespace {

// Drops every device control string (ESC P ... ESC \) from the bytes.
std::string withoutControlStrings(const std::string& bytes) {
  std::string kept;
  size_t at = 0;
  for (;;) {
    size_t start = bytes.find("\x1bP", at);
    if (start == std::string::npos) break;
    kept.append(bytes, at, start - at);
    size_t end = bytes.find("\x1b\\", start + 2);
    // A string that is never closed swallows the rest of the bytes.
    if (end == std::string::npos) return kept;
    at = end + 2;
  }
  kept.append(bytes, at, std::string::npos);
  return kept;
}

// Puts `answer` in the place of every device attributes answer in the bytes.
std::string withDeviceAttributes(const std::string& bytes, const std::string& answer) {
  if (answer.empty()) return bytes;
  std::string kept;
  size_t at = 0;
  for (;;) {
    size_t start = bytes.find("\x1b[?", at);
    // An answer runs from its introducer to the next 'c': with "\x1b[?6c" as the answer,
    // "\x1b[?1;2c" becomes "\x1b[?6c". Without a closing 'c' the rest is kept as it is.
    size_t end = start == std::string::npos ? std::string::npos : bytes.find('c', start);
    if (end == std::string::npos) break;
    kept.append(bytes, at, start - at);
    kept += answer;
    at = end + 1;
  }
  kept.append(bytes, at, std::string::npos);
  return kept;
}

}  // namespace

// Control strings are dropped before the attributes are replaced, so nothing inside one can be
// taken for an attributes answer. An empty `deviceAttributes` leaves the emulator's own.
std::string answersToSend(TerminalAnswers answers, const std::string& emulatorReplies,
                          const std::string& deviceAttributes) {
  switch (answers) {
    case TerminalAnswers::all: return withDeviceAttributes(emulatorReplies, deviceAttributes);
    case TerminalAnswers::deviceAttributesOnly:
      return withDeviceAttributes(withoutControlStrings(emulatorReplies), deviceAttributes);
    case TerminalAnswers::none: return "";
  }
  return emulatorReplies;
}

// Entries are queued in order of arrival, and takeDue and untilNext look at the front alone, so
// `now` must not go backwards between calls.
void DelayedAnswers::add(std::string bytes, Clock::time_point now) {
  if (!bytes.empty()) held_.emplace_back(now + delay_, std::move(bytes));
}

std::string DelayedAnswers::takeDue(Clock::time_point now) {
  std::string due;
  while (!held_.empty() && held_.front().first <= now) {
    due += held_.front().second;
    held_.pop_front();
  }
  return due;
}

std::string DelayedAnswers::takeAll() {
  std::string all;
  for (auto& [due, bytes] : held_) all += bytes;
  held_.clear();
  return all;
}

// Milliseconds until the front entry is due, or -1 with nothing held. The cast cuts off fractions,
// so one is added to avoid waking early: 2.4 ms left gives 3. Less than a whole millisecond gives
// 0.
long DelayedAnswers::untilNext(Clock::time_point now) const {
  if (held_.empty()) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(held_.front().first - now).count();
  return left > 0 ? left + 1 : 0;
}

std::string cursorStyleSequence(int style) {
  if (style < 0) return "";
  return "\x1b[" + std::to_string(style) + " q";
}

// Changes the structure only; the caller still has to apply it. A negative value keeps the
// character, while 0 is stored.
void setEraseCharacter(struct termios& modes, int erase) {
  if (erase >= 0) modes.c_cc[VERASE] = static_cast<cc_t>(erase);
}

// Reads whatever input is waiting on the terminal without blocking, then puts its flags and modes
// back. Bytes read here are gone from the terminal.
std::string takeUnreadInput(int slave) {
  struct termios found = {};
  if (::tcgetattr(slave, &found) != 0) return "";
  // Without canonical mode a partial line is readable too; nothing waits.
  struct termios raw = found;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(slave, TCSANOW, &raw);
  // Nor should a console that outlives the program and puts its own settings back in between
  // (wine's) make the read wait.
  int flags = ::fcntl(slave, F_GETFL);
  if (flags >= 0) ::fcntl(slave, F_SETFL, flags | O_NONBLOCK);
  std::string unread;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(slave, buffer, sizeof buffer);
    // Ends on an empty queue, on end of file and on an error alike.
    if (n <= 0) break;
    unread.append(buffer, static_cast<size_t>(n));
  }
  if (flags >= 0) ::fcntl(slave, F_SETFL, flags);
  ::tcsetattr(slave, TCSANOW, &found);
  return unread;
}

}  // namespace vexlomar::e2e
