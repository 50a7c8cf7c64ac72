#include "app/RunDriver.h"

#include <chrono>
#include <new>
#include <string>

#include "config/SettingsReader.h"
#include "config/SetupDialog.h"
#include "console/PcScreen.h"
#include "output/BulletinWriter.h"
#include "output/CompletionReport.h"
#include "rotation/TaglineSelector.h"

namespace vexlomar {

namespace {

// How long a run waits for the other runs in its board directory. A run holds the lock for
// milliseconds; forty nodes started together get through in well under a second, even built
// with the sanitizers on a busy two-core machine. Past this, the holder is stuck (a stopped
// process, a hung disk) and waiting longer would only hold up this node's caller.
constexpr auto kBoardLockWait = std::chrono::seconds(5);

// A list whose second line is empty would wrap around for ever: each wrap-around stores 2,
// and line 2 sends the next pass round again.
constexpr int kEndlessWrapAround = 1;
constexpr const char* kEndlessWrapAroundMessage =
    "Tagline list needs a tagline on line 2";

}  // namespace

int RunDriver::run() {
  int status = runToTheEnd();
  // Redirected output is handed on in one piece at the end, not a write per text item.
  console_.flushOutput();
  return status;
}

int RunDriver::runToTheEnd() {
  try {
    runSequence();
    files_.closeAllQuietly();
    return 0;
  } catch (const RunError& error) {
    return errorStop_.showFatalError(error);
  } catch (const BreakRequest&) {
    return errorStop_.stopAfterInterrupt();
  } catch (const std::bad_alloc&) {
    return errorStop_.showFatalError(RunError(kOutOfStringSpace));
  }
}

void RunDriver::showBanner() {
  console_.clearScreen();
  console_.setColor(kLightMagenta);
  console_.writeText("Quorvane Tags v1.0\xE1", true);
  console_.setColor(kLightBlue);
  console_.writeText("Tagline generator for RG BBSs by Grimsparrow", true);
  console_.writeText("", true);
}

void RunDriver::runSequence() {
  showBanner();
  // The banner is the screen a person looks at while the run waits for the board or reads
  // a long list, and what a log keeps of a run that a signal ends meanwhile.
  console_.flushOutput();
  files_.checkCurrentDirectory();

  // From the first search until the report is written, so that runs started together in one
  // board each use a line of their own and report their own record, in turn. Let go on the
  // way out, before the error stop's message and key prompt too.
  DirectoryHold board(lock_, kBoardLockWait);
  try {
    workInBoard(board);
  } catch (...) {
    // What the failed step had buffered reaches its file before the next run may open it.
    files_.closeAllQuietly();
    throw;
  }
}

void RunDriver::workInBoard(DirectoryHold& board) {
  std::string counterFound;
  for (;;) {
    counterFound = files_.findFile(kCounterFileName);
    if (files_.findFile(kConfigFileName) == kConfigFoundName) break;
    SetupDialog dialog(console_, keyboard_, files_);
    // The other nodes do not wait while the SysOp types.
    board.release();
    SetupDialog::Answers answers = dialog.ask();
    board.take();
    // The answers took a person's time: the board directory may have changed meanwhile.
    files_.forgetListings();
    dialog.store(answers);
  }
  counter_.ensureCounterFile(counterFound);

  ReportNames names = mainPass();
  CompletionReport(console_, counter_).show(names.bulletinFileName, names.sysopName);
  // Handed on before the lock is let go: nodes whose runs share one log write their reports
  // in the order they used the board.
  console_.flushOutput();
}

RunDriver::ReportNames RunDriver::mainPass() {
  SettingsReader reader(files_, random_);
  TaglineSelector selector(files_, counter_);
  bool wrappedLastPass = false;
  for (;;) {
    ConfigLines lines = reader.readSettings();
    if (lines.bulletinName.empty()) {
      console_.setColor(kLightRed);
      console_.writeText(std::string("Check ") + kConfigFileName + " output file not defined.", true);
      return {"", lines.sysopName};
    }
    BulletinNames bulletinNames = reader.deriveBulletinNames(lines);

    // The default list must be present even when the settings name another one.
    std::string defaultFound = files_.findFile(kDefaultDataFileName);
    if (defaultFound != kDefaultDataFoundName) {
      console_.setColor(kLightRed);
      console_.writeText("Vexlomar.dat not found.", true);
      console_.setColor(kBrightWhite);
      console_.writeText(std::string("Check ") + kConfigFileName + " if you specified a different data file.",
                         true);
      return {bulletinNames.bulletinFileName, lines.sysopName};
    }
    Settings settings = reader.completeSettings(lines, bulletinNames, defaultFound);

    TaglineSelection selection = selector.selectTagline(settings.dataFile);
    if (selection.wrapped) {
      if (wrappedLastPass) throw RunError(kEndlessWrapAround, kEndlessWrapAroundMessage);
      wrappedLastPass = true;
      continue;
    }
    BulletinWriter(files_).write({.path = settings.bulletinPath,
                                  .fileName = settings.bulletinFileName,
                                  .tagline = selection.tagline,
                                  .colour = settings.colour,
                                  .bbsName = settings.bbsName,
                                  .pauseString = settings.pauseString});
    // Last, once the bulletin is whole: a run that fails before here has moved nothing on,
    // and the next one uses the same line.
    counter_.storeCounter(selection.counter);
    return {settings.bulletinFileName, settings.sysopName};
  }
}

}  // namespace vexlomar
