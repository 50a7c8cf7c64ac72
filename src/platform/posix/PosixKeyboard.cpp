#include "platform/posix/PosixKeyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "console/KeyWait.h"

namespace vexlomar {

namespace {

constexpr std::size_t kTerminalChunk = 256;
constexpr std::size_t kStreamChunk = 4096;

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

}  // namespace

PosixKeyboard::PosixKeyboard(PosixSession& session, std::function<void()> redraw)
    : session_(session),
      redraw_(std::move(redraw)),
      typedAhead_(session.typedAhead()),
      lastTimeReport_(std::chrono::steady_clock::now()) {
  decoder_.setEraseCharacter(session.eraseCharacter());
  // The terminal's name is read here only, and only to tell what its keys mean until the
  // terminal says what it is itself.
  if (const char* name = std::getenv("TERM"); name != nullptr) decoder_.setTerminalName(name);
}

void PosixKeyboard::flush() {
  // The terminal's answers are no keys: they are taken out before the buffer is emptied.
  if (session_.awaitingReplies()) readAvailable();
  decoder_.reset();
  ::tcflush(session_.keyboardFd(), TCIFLUSH);
  typedAhead_.forget();
}

void PosixKeyboard::beginLine() { session_.beginKeyWait(); }

void PosixKeyboard::endLine() { session_.endKeyWait(); }

void PosixKeyboard::catchUpTime() {
  auto now = std::chrono::steady_clock::now();
  decoder_.elapse(std::chrono::duration_cast<std::chrono::milliseconds>(now - lastTimeReport_));
  lastTimeReport_ = now;
  passReplies();
}

void PosixKeyboard::passReplies() {
  while (decoder_.hasReply()) session_.takeReply(decoder_.takeReply());
}

void PosixKeyboard::readAvailable() {
  unsigned char buffer[kTerminalChunk];
  for (;;) {
    pollfd input{session_.keyboardFd(), POLLIN, 0};
    if (::poll(&input, 1, 0) != 1 || (input.revents & POLLIN) == 0) break;
    ssize_t got = ::read(session_.keyboardFd(), buffer, sizeof buffer);
    if (got <= 0) break;
    for (ssize_t i = 0; i < got; ++i) feed(buffer[i]);
  }
  catchUpTime();
}

void PosixKeyboard::collectLateReplies(std::chrono::milliseconds bound) {
  if (ended_) return;
  catchUpTime();
  // Keys nobody will read go; an answer half taken in stays to be finished.
  while (decoder_.hasKey()) decoder_.takeKey();
  if (!session_.awaitingReplies()) return;
  // The run is over: Ctrl-C typed now is a key that ends the wait, not an interrupted run.
  KeyWait<PosixSession> wait(session_);
  auto deadline = std::chrono::steady_clock::now() + bound;
  bool broken = false;
  while (session_.awaitingReplies() && !broken) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (decoder_.pending()) left = std::min(left, decoder_.timeLeft());
    pollfd input{session_.keyboardFd(), POLLIN, 0};
    int ready = ::poll(&input, 1, std::max(1, static_cast<int>(left.count())));
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0) {
      unsigned char byte = 0;
      ssize_t got = ::read(session_.keyboardFd(), &byte, 1);
      if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) break;
      catchUpTime();
      if (got == 1) feed(byte);
    }
    catchUpTime();
    while (decoder_.hasKey()) broken = decoder_.takeKey().name == KeyName::Break || broken;
  }
}

Key PosixKeyboard::waitKey() {
  catchUpTime();
  if (decoder_.hasKey()) return decoder_.takeKey();
  if (ended_) return Key{KeyName::EndOfInput, 0};

  KeyWait<PosixSession> wait(session_);
  for (;;) {
    int timeout = -1;
    if (decoder_.pending()) timeout = std::max(1, static_cast<int>(decoder_.timeLeft().count()));
    Woken woken = waitForInput(session_, timeout);
    if (woken.interrupt) return Key{KeyName::Break, 0};
    if (woken.wake && redraw_) redraw_();
    if (woken.input) {
      unsigned char buffer[kTerminalChunk];
      ssize_t got = ::read(session_.keyboardFd(), buffer, sizeof buffer);
      catchUpTime();
      if (got > 0) {
        for (ssize_t i = 0; i < got; ++i) feed(buffer[i]);
        passReplies();
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        // The terminal has gone: what is held is decided now, then the input has ended.
        decoder_.elapse(KeyDecoder::kSequenceTimeout);
        ended_ = true;
      }
    } else if (woken.failed) {
      ended_ = true;
    } else {
      catchUpTime();
    }
    if (decoder_.hasKey()) return decoder_.takeKey();
    if (ended_) return Key{KeyName::EndOfInput, 0};
  }
}

ByteStream::Event StandardInputStream::wait(std::string& bytes) {
  Woken woken = waitForInput(session_, -1);
  if (woken.interrupt) return Event::Interrupt;
  if (woken.wake) return Event::Redraw;
  if (woken.failed) return Event::End;
  if (!woken.input) return Event::Nothing;
  char buffer[kStreamChunk];
  ssize_t got = ::read(session_.keyboardFd(), buffer, sizeof buffer);
  if (got > 0) {
    bytes.assign(buffer, static_cast<std::size_t>(got));
    return Event::Bytes;
  }
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return Event::Nothing;
  return Event::End;
}

}  // namespace vexlomar
