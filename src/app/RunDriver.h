#pragma once

#include <string>

#include "app/Causes.h"
#include "app/ErrorStop.h"
#include "console/Console.h"
#include "console/Keyboard.h"
#include "conversions/Conversions.h"
#include "files/DirectoryLock.h"
#include "files/FileChannels.h"
#include "rotation/CounterFile.h"
#include "rotation/TaglineSelector.h"

namespace vexlomar {

// One run of the program, from the banner to the exit status.
class RunDriver {
 public:
  // lock: the board directory's, held from the restart point to the end of the report.
  RunDriver(Console& console, FileChannels& files, DirectoryLock& lock, Keyboard& keyboard, RandomGenerator& random,
            bool personWatching)
      : console_(console),
        files_(files),
        lock_(lock),
        keyboard_(keyboard),
        random_(random),
        counter_(files),
        selector_(files, counter_),
        errorStop_(console, files, keyboard, personWatching) {}

  // Returns the process exit status: 0 after the report or the interrupt key, 255 after the
  // error stop, or 0 after it when the bulletin and the counter were in place before (only the
  // flush of their folder or the report failed: the run is done, and a retry would move the
  // counter on twice).
  int run();
  // For standard error, once the terminal is given back: after an error stop, the line of
  // cause and fix for the SysOp; then what the board lock has to say of a run that went on
  // without it ("" when there is neither).
  std::string cause() const;

 private:
  int runToTheEnd();
  // The error stop, with the cause of the error kept for standard error; the exit status.
  int stopWith(const RunError& error);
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
  // Steps from reading the settings to the stored counter; returns early at the two early
  // stops.
  ReportNames mainPass();
  // The step now under way, for the cause of a failure in it.
  void doing(RunStep step) { facts_.step = step; }
  std::string causeOf(const RunError& error);

  Console& console_;
  FileChannels& files_;
  DirectoryLock& lock_;
  Keyboard& keyboard_;
  RandomGenerator& random_;
  CounterFile counter_;
  TaglineSelector selector_;
  ErrorStop errorStop_;
  FailureFacts facts_;
  std::string cause_;
};

}  // namespace vexlomar
