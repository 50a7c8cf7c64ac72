#pragma once

#include <string>

#include "app/ErrorStop.h"
#include "console/Console.h"
#include "console/Keyboard.h"
#include "conversions/Conversions.h"
#include "files/DirectoryLock.h"
#include "files/FileChannels.h"
#include "rotation/CounterFile.h"

namespace vexlomar {

// One run of the program, from the banner to the exit status.
class RunDriver {
 public:
  // lock: the board directory's, held from the restart point to the end of the report.
  RunDriver(Console& console, FileChannels& files, DirectoryLock& lock, Keyboard& keyboard,
            RandomGenerator& random, bool personWatching)
      : console_(console),
        files_(files),
        lock_(lock),
        keyboard_(keyboard),
        random_(random),
        counter_(files),
        errorStop_(console, files, keyboard, personWatching) {}

  // Returns the process exit status: 0 after the report or the interrupt key, 255 after the
  // error stop.
  int run();
  // One line for the SysOp beside a failed run's message line: which path failed and what to
  // do ("" when the error said nothing more).
  const std::string& cause() const { return cause_; }

 private:
  int runToTheEnd();
  void runSequence();
  void showBanner();
  // From the restart point to the end of the report, with the board directory's lock.
  void workInBoard(DirectoryHold& board);
  // What the completion report names: the bulletin file name (empty when the configuration
  // names no bulletin) and the SysOp.
  struct ReportNames {
    std::string bulletinFileName;
    std::string sysopName;
  };
  // Steps from reading the settings to the bulletin; returns early at the two early stops.
  ReportNames mainPass();

  Console& console_;
  FileChannels& files_;
  DirectoryLock& lock_;
  Keyboard& keyboard_;
  RandomGenerator& random_;
  CounterFile counter_;
  ErrorStop errorStop_;
  std::string cause_;
};

}  // namespace vexlomar
