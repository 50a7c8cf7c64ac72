#include "platform/posix/PosixKeyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>

namespace vexlomar {
namespace {

// These run in forked children with their own standard input, so the test's own terminal
// (if any) is never read. Each check has its own exit code.

bool send(int fd, std::string_view bytes) {
  return write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

bool is(Key key, KeyName name, std::uint8_t character = 0) { return key == Key{name, character}; }

// A SIGINT from outside while the parent waits for a key.
void interruptSoon() {
  pid_t parent = getpid();
  if (fork() == 0) {
    usleep(100 * 1000);
    kill(parent, SIGINT);
    _exit(0);
  }
}

int terminalChild() {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return 10;
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  if (slave < 0 || dup2(slave, 0) < 0) return 11;
  // Raw already, so that bytes written ahead of the waits arrive as a terminal sends them.
  termios raw{};
  tcgetattr(0, &raw);
  cfmakeraw(&raw);
  tcsetattr(0, TCSANOW, &raw);

  PosixSession session;
  if (!session.stdinIsTerminal()) return 12;
  int redraws = 0;
  PosixKeyboard keyboard(session, [&] { ++redraws; });

  // A paste: text, a cursor key, two answers, and a lone Esc at the end.
  if (!send(master, "ab\x1b[Dx\ry\r\x1b")) return 13;
  if (!is(keyboard.waitKey(), KeyName::Character, 'a')) return 14;
  if (!is(keyboard.waitKey(), KeyName::Character, 'b')) return 15;
  if (!is(keyboard.waitKey(), KeyName::Left)) return 16;
  if (!is(keyboard.waitKey(), KeyName::Character, 'x')) return 17;
  if (!is(keyboard.waitKey(), KeyName::Enter)) return 18;
  if (!is(keyboard.waitKey(), KeyName::Character, 'y')) return 19;
  if (!is(keyboard.waitKey(), KeyName::Enter)) return 20;
  if (!is(keyboard.waitKey(), KeyName::Esc)) return 21;  // after the Esc timeout

  // Ctrl-C is a key only when it arrives during a wait; between waits it is a signal.
  session.beginKeyWait();
  if (!send(master, "\x03\xc3\xa9")) return 22;
  if (!is(keyboard.waitKey(), KeyName::Break)) return 23;
  if (!is(keyboard.waitKey(), KeyName::Character, 0x82)) return 24;

  // Emptying the buffer drops what was typed ahead, decoded or not.
  if (!send(master, "zz")) return 25;
  usleep(50 * 1000);
  keyboard.flush();
  if (!send(master, "q")) return 26;
  if (!is(keyboard.waitKey(), KeyName::Character, 'q')) return 27;

  raise(SIGWINCH);
  if (!send(master, "r")) return 28;
  if (!is(keyboard.waitKey(), KeyName::Character, 'r')) return 29;
  if (redraws != 1) return 30;

  interruptSoon();
  if (!is(keyboard.waitKey(), KeyName::Break)) return 31;

  close(master);  // the terminal goes away
  if (!is(keyboard.waitKey(), KeyName::EndOfInput)) return 32;
  if (!is(keyboard.waitKey(), KeyName::EndOfInput)) return 33;
  return 0;
}

TEST(PosixKeyboard, DecodesWhatATerminalSendsAndKeepsWhatWasTypedAhead) {
  EXPECT_EXIT(std::_Exit(terminalChild()), ::testing::ExitedWithCode(0), "");
}

// What the terminal side has been sent so far.
std::string drain(int master) {
  std::string out;
  char buffer[512];
  pollfd readable{master, POLLIN, 0};
  while (poll(&readable, 1, 0) == 1) {
    ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) break;
    out.append(buffer, static_cast<std::size_t>(got));
  }
  return out;
}

long millisecondsSince(std::chrono::steady_clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

struct LateCase {
  const char* what;
  bool ask;
  std::string sent;         // what the terminal has sent before the exit's wait begins
  std::string restored;     // in the restore
  bool waits;               // the full wait
  std::string left;         // for the shell
  std::string during = "";  // what the terminal sends 100 ms into the wait
  int askedBeforeMs = 0;    // how long before the exit the question went out
};

// One terminal as keyboard and screen.
int cursorStyleChild(const LateCase& c) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return 10;
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  if (slave < 0 || dup2(slave, 0) < 0 || dup2(slave, 1) < 0) return 11;
  {
    PosixSession session;
    PosixKeyboard keyboard(session);
    if (c.ask) {
      session.askTerminal();
      session.askTerminal();  // asked once only
      if (drain(master) != "\x1bP$q q\x1b\\\x1b[?25$p\x1b[?7$p\x1b[c") return 12;
      if (!session.awaitingReplies()) return 13;
      session.noteCursorShown();
      usleep(static_cast<useconds_t>(c.askedBeforeMs) * 1000);
    }
    if (!c.sent.empty()) {
      if (!send(master, c.sent)) return 14;
      pollfd arrived{0, POLLIN, 0};
      if (poll(&arrived, 1, 2000) != 1) return 21;  // in the input queue before the exit begins
    }
    if (!c.during.empty() && fork() == 0) {
      usleep(100 * 1000);
      _exit(send(master, c.during) ? 0 : 1);
    }
    auto start = std::chrono::steady_clock::now();
    keyboard.collectLateReplies(std::chrono::milliseconds(400));  // a short bound, for the test's sake
    long waited = millisecondsSince(start);
    if (c.waits ? waited < 350 : waited > 200) return 15;  // the full wait, or none to speak of
    if (waited > 2000) return 16;
    session.restore();
    std::string sent = drain(master);
    if (sent.find(c.restored) == std::string::npos) return 18;
    if (c.restored.empty() && sent.find(" q") != std::string::npos) return 19;
  }
  // The keys after the answers are left for the shell, and nothing of the answers is. Read
  // raw, as they were sent.
  termios raw{};
  tcgetattr(0, &raw);
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(0, TCSANOW, &raw);
  std::string left;
  pollfd typed{0, POLLIN, 0};
  while (left.size() < c.left.size() && poll(&typed, 1, 2000) == 1) {
    char buffer[64];
    ssize_t got = read(0, buffer, sizeof buffer);
    if (got <= 0) break;
    left.append(buffer, static_cast<std::size_t>(got));
  }
  return left == c.left ? 0 : 20;
}

TEST(PosixKeyboard, AtTheExitAnAnswerOnItsWayIsWaitedForUpToItsBoundAndOnlyIfAsked) {
  const LateCase cases[] = {
      {"style reported", true, "\x1bP1$r4 q\x1b\\\x1b[?1;2cls\r", "\x1b[4 q", false, "ls\r"},
      {"no style report", true, "\x1b[?62;1cls\r", "\x1b[0 q", false, "ls\r"},
      {"nothing answered", true, "", "\x1b[0 q", true, ""},
      // What the terminal sent before its answers is read to get to them; what came after stays.
      {"keys ahead of the answers", true, "ls\r\x1bP1$r6 q\x1b\\\x1b[?6cpwd\r", "\x1b[6 q", false, "pwd\r"},
      {"nothing answered, Ctrl-C typed meanwhile", true, "", "\x1b[0 q", false, "pwd\r", "l\x03pwd\r"},
      {"nothing asked", false, "ls\r", "", false, "ls\r"},
      // The bound counts from the question: long past it, the terminal is not waited for and
      // what is typed at the end stays.
      {"nothing answered in all the time the answers took", true, "ls\r", "\x1b[0 q", false, "ls\r", "", 450},
  };
  for (const LateCase& c : cases) {
    EXPECT_EXIT(std::_Exit(cursorStyleChild(c)), ::testing::ExitedWithCode(0), "") << c.what;
  }
}

int redirectedChild() {
  int fds[2];
  if (pipe(fds) != 0 || dup2(fds[0], 0) < 0) return 10;
  if (!send(fds[1], "ab\n\r\x1b[D\x03\xc3")) return 11;
  close(fds[1]);
  PosixSession session;
  if (session.stdinIsTerminal()) return 12;
  StandardInputStream input(session);
  StreamKeyboard keyboard(input);
  // Bytes are keys one by one: no sequences, no UTF-8; none is read before its key is
  // asked for.
  if (!is(keyboard.waitKey(), KeyName::Character, 'a')) return 13;
  int unread = 0;
  if (ioctl(0, FIONREAD, &unread) != 0 || unread != 8) return 24;
  if (!is(keyboard.waitKey(), KeyName::Character, 'b')) return 14;
  if (!is(keyboard.waitKey(), KeyName::CtrlJ)) return 15;
  if (!is(keyboard.waitKey(), KeyName::Enter)) return 16;
  if (!is(keyboard.waitKey(), KeyName::Esc)) return 17;
  if (!is(keyboard.waitKey(), KeyName::Character, '[')) return 18;
  if (!is(keyboard.waitKey(), KeyName::Character, 'D')) return 19;
  if (!is(keyboard.waitKey(), KeyName::Break)) return 20;
  if (!is(keyboard.waitKey(), KeyName::Character, 0xc3)) return 21;
  if (!is(keyboard.waitKey(), KeyName::EndOfInput)) return 22;
  if (!is(keyboard.waitKey(), KeyName::EndOfInput)) return 23;
  return 0;
}

TEST(StandardInputStream, RedirectedInputIsOneKeyPerByteAndThenItsEnd) {
  EXPECT_EXIT(std::_Exit(redirectedChild()), ::testing::ExitedWithCode(0), "");
}

int interruptedPipeChild() {
  int fds[2];
  if (pipe(fds) != 0 || dup2(fds[0], 0) < 0) return 10;
  PosixSession session;
  StandardInputStream input(session);
  StreamKeyboard keyboard(input);
  interruptSoon();
  return is(keyboard.waitKey(), KeyName::Break) ? 0 : 11;
}

TEST(StandardInputStream, InterruptWhileWaitingOnRedirectedInputIsBreak) {
  EXPECT_EXIT(std::_Exit(interruptedPipeChild()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vexlomar
