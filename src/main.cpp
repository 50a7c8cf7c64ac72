// vexlomar: writes the next tagline bulletin for a bulletin board system.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/ExitStatus.h"
#include "app/RunDriver.h"
#include "console/RedirectedConsole.h"
#include "console/ScreenConsole.h"
#include "console/StreamKeyboard.h"
#include "files/FileChannels.h"
#include "files/LineScan.h"
#ifdef _WIN32
#include "platform/windows/WindowsByteSink.h"
#include "platform/windows/WindowsDirectoryLock.h"
#include "platform/windows/WindowsDisplay.h"
#include "platform/windows/WindowsFileSystem.h"
#include "platform/windows/WindowsKeyboard.h"
#include "platform/windows/WindowsProcessor.h"
#include "platform/windows/WindowsSession.h"
#else
#include "platform/posix/PosixByteSink.h"
#include "platform/posix/PosixDirectoryLock.h"
#include "platform/posix/PosixDisplay.h"
#include "platform/posix/PosixFileSystem.h"
#include "platform/posix/PosixKeyboard.h"
#include "platform/posix/PosixProcessor.h"
#include "platform/posix/PosixSession.h"
#include "platform/posix/StandardStreams.h"
#endif

namespace vexlomar {
namespace {

// What the run needs of the host it runs on; the wiring below is the same for both.
#ifdef _WIN32

struct Host {
  WindowsSession session;
  WindowsFileSystem disk;
  WindowsDirectoryLock boardLock;

  bool interactive() const { return session.stdinIsConsole() && session.stdoutIsConsole(); }
  // Without a console at all (a scheduled task) the screen is kept in memory only.
  std::unique_ptr<Display> display() {
    if (session.hasScreen()) return std::make_unique<WindowsDisplay>(session);
    return std::make_unique<NullDisplay>();
  }
  std::unique_ptr<ByteSink> redirectedOutput() {
    if (session.stdoutIsConsole()) return nullptr;
    return std::make_unique<WindowsByteSink>();
  }
  std::unique_ptr<ByteSink> errors() { return std::make_unique<WindowsByteSink>(StandardStream::Error); }
  static void sayOnExit(std::string_view line) { WindowsByteSink(StandardStream::Error).write(line); }
  // The console's keys, or redirected standard input byte by byte.
  Keyboard& keyboard(std::function<void()> redraw) {
    if (session.stdinIsConsole()) return consoleKeys.emplace(session, std::move(redraw));
    return streamKeys.emplace(input, std::move(redraw));
  }
  void afterRun() {}

  StandardInputStream input{session};
  std::optional<WindowsKeyboard> consoleKeys;
  std::optional<StreamKeyboard> streamKeys;
};

#else

// Before anything opens a file: a closed standard stream must not be taken by one.
struct StandardStreamsOpened {
  StandardStreamsOpened() { openMissingStandardStreams(); }
};

struct Host {
  StandardStreamsOpened streams;
  PosixSession session{PosixSession::Lifetime::WholeProcess};
  PosixFileSystem disk;
  PosixDirectoryLock boardLock{disk.runner()};

  bool interactive() const { return session.stdinIsTerminal() && session.stdoutIsTerminal(); }
  // Without a terminal at all (a nightly event) the screen is kept in memory only.
  std::unique_ptr<Display> display() {
    if (session.screenFd() >= 0) return std::make_unique<PosixDisplay>(session.screenFd(), &session);
    return std::make_unique<NullDisplay>();
  }
  std::unique_ptr<ByteSink> redirectedOutput() {
    if (session.stdoutIsTerminal()) return nullptr;
    return std::make_unique<PosixByteSink>(1);
  }
  std::unique_ptr<ByteSink> errors() { return std::make_unique<PosixByteSink>(2); }
  static void sayOnExit(std::string_view line) { writeToStandardErrorOnExit(line); }
  // The terminal's keys, or redirected standard input byte by byte.
  Keyboard& keyboard(std::function<void()> redraw) {
    if (session.stdinIsTerminal()) return terminalKeys.emplace(session, std::move(redraw));
    return streamKeys.emplace(input, std::move(redraw));
  }
  void afterRun() {
    if (terminalKeys) terminalKeys->collectLateReplies();
  }

  StandardInputStream input{session};
  std::optional<PosixKeyboard> terminalKeys;
  std::optional<StreamKeyboard> streamKeys;
};

#endif

int run(Host& host, std::string& cause) {
  FileChannels files(host.disk, programScanPath(processorFeatures()));
  std::unique_ptr<Display> display = host.display();
  std::unique_ptr<ByteSink> redirected = host.redirectedOutput();
  std::unique_ptr<Console> console;
  if (redirected) {
    console = std::make_unique<RedirectedConsole>(*display, *redirected);
  } else {
    console = std::make_unique<ScreenConsole>(*display);
  }
  Keyboard& keyboard = host.keyboard([&console] { console->refresh(); });
  // The process's one generator: every run draws the same sequence.
  RandomGenerator random;
  RunDriver driver(*console, files, host.boardLock, keyboard, random, host.interactive());
  int status = driver.run();
  cause = driver.cause();
  host.afterRun();
  std::unique_ptr<ByteSink> errors = host.errors();
  return settleExitStatus(status, redirected.get(), *errors);
}

}  // namespace
}  // namespace vexlomar

int main() {
  std::string cause;
  int status = 0;
  {
    vexlomar::Host host;
    // The session's destructor puts the terminal or console back on the way out.
    status = vexlomar::run(host, cause);
  }
  // Only now, with the terminal given back, so that the line is never cut off or drawn over.
  if (!cause.empty()) vexlomar::Host::sayOnExit("vexlomar: " + cause + "\n");
  return status;
}
