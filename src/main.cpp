// vexlomar: writes the next tagline bulletin for a bulletin board system.
#include <memory>

#include "app/ExitStatus.h"
#include "app/RunDriver.h"
#include "console/Console.h"
#include "files/FileChannels.h"
#ifdef _WIN32
#include "platform/windows/ConsoleDisplay.h"
#include "platform/windows/ConsoleKeyboard.h"
#include "platform/windows/ConsoleSession.h"
#include "platform/windows/HandleByteSink.h"
#include "platform/windows/WindowsDirectoryLock.h"
#include "platform/windows/WindowsFileSystem.h"
#else
#include "platform/posix/FdByteSink.h"
#include "platform/posix/PosixDirectoryLock.h"
#include "platform/posix/PosixFileSystem.h"
#include "platform/posix/StandardStreams.h"
#include "platform/posix/TerminalDisplay.h"
#include "platform/posix/TerminalKeyboard.h"
#include "platform/posix/TerminalSession.h"
#endif

#ifdef _WIN32

int main() {
  using namespace vexlomar;

  ConsoleSession session;
  WindowsFileSystem host;
  FileChannels files(host);
  WindowsDirectoryLock boardLock;

  // Without a console at all (a scheduled task) the screen is kept in memory only.
  std::unique_ptr<Display> display;
  if (session.hasScreen()) {
    display = std::make_unique<ConsoleDisplay>(session);
  } else {
    display = std::make_unique<NullDisplay>();
  }
  std::unique_ptr<HandleByteSink> redirected;
  if (!session.stdoutIsConsole()) redirected = std::make_unique<HandleByteSink>();
  Console console(*display, redirected.get());

  ConsoleKeyboard keyboard(session, [&console] { console.refresh(); });
  RunDriver driver(console, files, boardLock, keyboard, processRandom(),
                   session.stdinIsConsole() && session.stdoutIsConsole());
  int status = driver.run();
  HandleByteSink errors(StandardStream::Error);
  status = settleExitStatus(status, redirected.get(), errors);
  // The session's destructor puts the console back on the way out.
  return status;
}

#else

int main() {
  using namespace vexlomar;

  openMissingStandardStreams();
  TerminalSession session;
  PosixFileSystem host;
  FileChannels files(host);
  PosixDirectoryLock boardLock;

  // Without a terminal at all (a nightly event) the screen is kept in memory only.
  std::unique_ptr<Display> display;
  if (session.screenFd() >= 0) {
    display = std::make_unique<TerminalDisplay>(session.screenFd(), &session);
  } else {
    display = std::make_unique<NullDisplay>();
  }
  std::unique_ptr<FdByteSink> redirected;
  if (!session.stdoutIsTerminal()) redirected = std::make_unique<FdByteSink>(1);
  Console console(*display, redirected.get());

  TerminalKeyboard keyboard(session, [&console] { console.refresh(); });
  RunDriver driver(console, files, boardLock, keyboard, processRandom(),
                   session.stdinIsTerminal() && session.stdoutIsTerminal());
  int status = driver.run();
  keyboard.collectLateReplies();
  FdByteSink errors(2);
  status = settleExitStatus(status, redirected.get(), errors);
  // The session's destructor puts the terminal back on the way out.
  return status;
}

#endif
