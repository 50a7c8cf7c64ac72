#include "platform/posix/PosixKeyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <utility>

#include "console/KeyWait.h"
#include "terminal/LateReplyWait.h"

namespace vexlomar {

namespace {

constexpr std::size_t kTerminalChunk = 256;

using Clock = TerminalInput::Clock;

struct Woken {
  bool interrupt = false;  // a SIGINT during the wait
  bool wake = false;       // the wake descriptor fired for something else (continued, resized)
  bool input = false;      // standard input is readable, or has ended
  bool failed = false;
};

// Waits for standard input or the session's wake descriptor; timeout in milliseconds, -1 for
// none. A signal that cuts the wait short wakes it with nothing to report.
Woken waitForInput(PosixSession& session, int timeout) {
  Woken woken;
  pollfd fds[2] = {{session.keyboardFd(), POLLIN, 0}, {session.wakeFd(), POLLIN, 0}};
  nfds_t count = session.wakeFd() >= 0 ? 2 : 1;
  if (::poll(fds, count, timeout) < 0) {
    woken.failed = errno != EINTR;
    return woken;
  }
  if (count == 2 && (fds[1].revents & POLLIN) != 0) {
    woken.interrupt = session.takeInterrupt();
    woken.wake = !woken.interrupt;
  }
  woken.input = (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
  return woken;
}

int milliseconds(std::chrono::milliseconds time) { return static_cast<int>(time.count()); }

// The terminal's name is read here only, and only to tell what its keys mean until the
// terminal says what it is itself.
std::string_view terminalName() {
  const char* name = std::getenv("TERM");
  return name != nullptr ? name : "";
}

}  // namespace

PosixKeyboard::PosixKeyboard(PosixSession& session, std::function<void()> redraw)
    : session_(session),
      redraw_(std::move(redraw)),
      input_(
          session.typedAhead(), session.eraseCharacter(), terminalName(),
          [&session](const TerminalReply& reply) { session.takeReply(reply); }, Clock::now()) {}

void PosixKeyboard::flush() {
  // The terminal's answers are no keys: they are taken out before the buffer is emptied.
  if (session_.awaitingReplies()) readAvailable();
  input_.flush();
  ::tcflush(session_.keyboardFd(), TCIFLUSH);
}

// The terminal is asked before the keyboard goes raw: keys typed from then on come in behind
// its answer.
void PosixKeyboard::beginLine() {
  session_.askTerminal();
  session_.beginKeyWait();
}

void PosixKeyboard::endLine() { session_.endKeyWait(); }

void PosixKeyboard::readAvailable() {
  unsigned char buffer[kTerminalChunk];
  for (;;) {
    pollfd input{session_.keyboardFd(), POLLIN, 0};
    if (::poll(&input, 1, 0) != 1 || (input.revents & POLLIN) == 0) break;
    ssize_t got = ::read(session_.keyboardFd(), buffer, sizeof buffer);
    if (got <= 0) break;
    for (ssize_t i = 0; i < got; ++i) input_.feed(buffer[i], Clock::now());
  }
  input_.elapse(Clock::now());
}

void PosixKeyboard::collectLateReplies(std::chrono::milliseconds bound) {
  if (ended_) return;
  // The bound counts from the question: a terminal that has not answered in all the time the
  // answers took to type will not, and is not waited for.
  LateReplyWait late(input_, session_.question(), session_.questionAskedAt() + bound, Clock::now());
  std::optional<std::chrono::milliseconds> timeout = late.next(Clock::now());
  if (!timeout) return;
  // The run is over: Ctrl-C typed now is a key that ends the wait, not an interrupted run.
  KeyWait<PosixSession> wait(session_);
  for (; timeout; timeout = late.next(Clock::now())) {
    pollfd input{session_.keyboardFd(), POLLIN, 0};
    int ready = ::poll(&input, 1, milliseconds(*timeout));
    if (ready < 0 && errno != EINTR) {
      late.inputEnded();
    } else if (ready > 0) {
      unsigned char byte = 0;
      ssize_t got = ::read(session_.keyboardFd(), &byte, 1);
      if (got == 1) {
        late.take(byte, Clock::now());
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        late.inputEnded();
      }
    }
  }
}

Key PosixKeyboard::waitKey() {
  input_.elapse(Clock::now());
  if (input_.hasKey()) return input_.takeKey();
  if (ended_) return Key{KeyName::EndOfInput, 0};

  KeyWait<PosixSession> wait(session_);
  for (;;) {
    std::optional<std::chrono::milliseconds> held = input_.timeLeft();
    Woken woken = waitForInput(session_, held ? std::max(1, milliseconds(*held)) : -1);
    if (woken.interrupt) return Key{KeyName::Break, 0};
    if (woken.wake && redraw_) redraw_();
    if (woken.input) {
      // One byte at a time: what follows the last key the run takes stays on the terminal's
      // line for the shell (a pasted command behind the answers, say).
      unsigned char byte = 0;
      ssize_t got = ::read(session_.keyboardFd(), &byte, 1);
      if (got == 1) {
        input_.feed(byte, Clock::now());
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        // The terminal has gone: what is held is decided now, then the input has ended.
        input_.ended();
        ended_ = true;
      }
    } else if (woken.failed) {
      ended_ = true;
    } else {
      input_.elapse(Clock::now());
    }
    if (input_.hasKey()) return input_.takeKey();
    if (ended_) return Key{KeyName::EndOfInput, 0};
  }
}

ByteStream::Event StandardInputStream::wait(char& byte) {
  Woken woken = waitForInput(session_, -1);
  if (woken.interrupt) return Event::Interrupt;
  if (woken.wake) return Event::Redraw;
  if (woken.failed) return Event::End;
  if (!woken.input) return Event::Nothing;
  ssize_t got = ::read(session_.keyboardFd(), &byte, 1);
  if (got == 1) return Event::Byte;
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return Event::Nothing;
  return Event::End;
}

}  // namespace vexlomar
