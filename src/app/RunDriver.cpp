#include "app/RunDriver.h"

#include <chrono>
#include <new>
#include <string>

#include "config/SettingsReader.h"
#include "config/SetupDialog.h"
#include "console/PcScreen.h"
#include "output/BulletinWriter.h"
#include "output/CompletionReport.h"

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
constexpr const char* kEndlessWrapAroundMessage = "Tagline list needs a tagline on line 2";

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
    return stopWith(error);
  } catch (const BreakRequest&) {
    return errorStop_.stopAfterInterrupt();
  } catch (const std::bad_alloc&) {
    return stopWith(RunError(kOutOfStringSpace));
  }
}

std::string RunDriver::cause() const {
  std::string notice = lock_.notice();
  if (notice.empty()) return cause_;
  return cause_.empty() ? notice : cause_ + "\nvexlomar: " + notice;
}

int RunDriver::stopWith(const RunError& error) {
  // The counter in its place stores the run's work, even when its folder's flush then failed.
  if (error.fileInPlace() && facts_.step == RunStep::storingCounter) facts_.stored = true;
  cause_ = causeOf(error);
  int status = errorStop_.showFatalError(error);
  // Only what came after the stores failed: the run's work is done, and an event that retried
  // it would move the counter on a second time.
  return facts_.stored ? 0 : status;
}

namespace {

// Whether one of the file's first lines holds an LF: a file saved with LF line ends reads as
// one line. Asked only on the way to the error stop, whose error stays as it is: the end of
// the data, or a file that cannot be read now, tells nothing more.
bool holdsLineFeedEnds(FileChannels& files, std::string_view name) {
  constexpr int kLookChannel = 1;  // every channel is closed by now
  constexpr int kLinesLookedAt = 7;
  bool found = false;
  try {
    files.openForInput(name, kLookChannel);
    for (int line = 0; line < kLinesLookedAt && !found; ++line) {
      found = files.readLine(kLookChannel).find('\n') != std::string::npos;
    }
  } catch (const RunError&) {
  }
  files.closeAllQuietly();
  return found;
}

}  // namespace

std::string RunDriver::causeOf(const RunError& error) {
  if (!error.cause().empty()) return error.cause();
  FailureFacts facts = facts_;
  facts.counter = selector_.counterUsed();
  facts.fileInPlace = error.fileInPlace();
  bool linesRead = error.number() == kInputPastEndOfFile || error.number() == kIllegalFunctionCall;
  if (linesRead && facts.step == RunStep::readingSettings) {
    facts.lineFeedEnds = holdsLineFeedEnds(files_, kConfigFileName);
  } else if (linesRead && facts.step == RunStep::readingList) {
    facts.lineFeedEnds = holdsLineFeedEnds(files_, facts.dataFile);
  }
  return vexlomar::causeOf(facts, error.number());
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
  doing(RunStep::checkingBoard);
  files_.checkCurrentDirectory(kConfigFileName);

  // From the first search until the report is written, so that runs started together in one
  // board each use a line of their own and report their own record, in turn. Let go on the
  // way out, before the error stop's message and key prompt too.
  doing(RunStep::waitingForBoard);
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
    doing(RunStep::searchingBoard);
    counterFound = files_.findFile(kCounterFileName);
    if (files_.findFile(kConfigFileName) == kConfigFoundName) break;
    SetupDialog dialog(console_, keyboard_, files_);
    // The other nodes do not wait while the SysOp types.
    board.release();
    doing(RunStep::askingQuestions);
    SetupDialog::Answers answers = dialog.ask();
    doing(RunStep::waitingForBoard);
    board.take();
    // The answers took a person's time: the board directory may have changed meanwhile.
    files_.forgetListings();
    doing(RunStep::storingSettings);
    dialog.store(answers);
  }
  doing(RunStep::makingCounter);
  counter_.ensureCounterFile(counterFound);

  ReportNames names = mainPass();
  doing(RunStep::reporting);
  CompletionReport(console_, counter_).show(names.bulletinFileName, names.sysopName);
  // Handed on before the lock is let go: nodes whose runs share one log write their reports
  // in the order they used the board.
  console_.flushOutput();
}

RunDriver::ReportNames RunDriver::mainPass() {
  SettingsReader reader(files_, random_);
  bool wrappedLastPass = false;
  for (;;) {
    doing(RunStep::readingSettings);
    ConfigLines lines = reader.readSettings();
    facts_.bulletinDir = lines.bulletinDir;
    facts_.bulletinName = lines.bulletinName;
    facts_.colourChoice = lines.colourChoice;
    if (lines.bulletinName.empty()) {
      console_.setColor(kLightRed);
      console_.writeText(std::string("Check ") + kConfigFileName + " output file not defined.", true);
      return {"", lines.sysopName};
    }
    BulletinNames bulletinNames = reader.deriveBulletinNames(lines);

    // The default list must be present even when the settings name another one.
    doing(RunStep::searchingBoard);
    std::string defaultFound = files_.findFile(kDefaultDataFileName);
    if (defaultFound != kDefaultDataFoundName) {
      console_.setColor(kLightRed);
      console_.writeText("Vexlomar.dat not found.", true);
      console_.setColor(kBrightWhite);
      console_.writeText(std::string("Check ") + kConfigFileName + " if you specified a different data file.", true);
      return {bulletinNames.bulletinFileName, lines.sysopName};
    }
    doing(RunStep::choosingColour);
    Settings settings = reader.completeSettings(lines, bulletinNames, defaultFound);
    facts_.dataFile = settings.dataFile;
    facts_.dataFileNamed = settings.dataFile != defaultFound;
    facts_.bulletinPath = settings.bulletinPath;

    doing(RunStep::readingCounter);
    float counter = selector_.counterToUse();
    // A counter that could not be stored stops the run before the bulletin changes: a failed
    // run stores nothing. Its opening told whether it is read-only.
    doing(RunStep::checkingCounter);
    counter_.checkWritable();
    doing(RunStep::readingList);
    TaglineSelection selection = selector_.selectTagline(settings.dataFile, counter);
    if (selection.wrapped) {
      doing(RunStep::restartingList);
      if (wrappedLastPass) throw RunError(kEndlessWrapAround, kEndlessWrapAroundMessage);
      wrappedLastPass = true;
      continue;
    }
    doing(RunStep::writingBulletin);
    BulletinWriter(files_).write({.path = settings.bulletinPath,
                                  .fileName = settings.bulletinFileName,
                                  .tagline = selection.tagline,
                                  .colour = settings.colour,
                                  .bbsName = settings.bbsName,
                                  .pauseString = settings.pauseString});
    // Last, once the bulletin is whole: a run that fails before here has moved nothing on,
    // and the next one uses the same line.
    doing(RunStep::storingCounter);
    counter_.storeCounter(selection.counter);
    facts_.stored = true;
    return {settings.bulletinFileName, settings.sysopName};
  }
}

}  // namespace vexlomar
