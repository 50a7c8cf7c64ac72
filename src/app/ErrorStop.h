#pragma once

#include "base/RunError.h"
#include "console/Console.h"
#include "console/Keyboard.h"
#include "files/FileChannels.h"

namespace vexlomar {

// How a run ends when it cannot go on.
class ErrorStop {
 public:
  // personWatching: standard input and standard output are both the console, so a key
  // prompt can be answered.
  ErrorStop(Console& console, FileChannels& files, Keyboard& keyboard, bool personWatching)
      : console_(console), files_(files), keyboard_(keyboard), personWatching_(personWatching) {}

  // Shows the error's message line, closes every file and, when someone is watching, waits
  // for a key. Returns the exit status, 255.
  int showFatalError(const RunError& error);
  // The interrupt key at a prompt ("*Break*" is already written): closes every file and, when
  // someone is watching, waits for a key. Returns the exit status, 0.
  int stopAfterInterrupt();

 private:
  void awaitKey();

  Console& console_;
  FileChannels& files_;
  Keyboard& keyboard_;
  bool personWatching_;
};

}  // namespace vexlomar
