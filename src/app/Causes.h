#pragma once

#include <string>
#include <string_view>

namespace vexlomar {

// What the run was doing when it failed, step by step.
enum class RunStep {
  checkingBoard,    // whether the run may work in this directory at all (the host says why not)
  waitingForBoard,  // the board lock
  searchingBoard,   // the directory searches for the board's files
  askingQuestions,  // the first-run questions: there is no configuration
  storingSettings,  // vexlomar.cfg written from the answers
  makingCounter,    // tagpos.dat made holding 1
  readingSettings,  // vexlomar.cfg's seven lines, and the names made from them
  choosingColour,   // line 3 as a number
  readingCounter,   // tagpos.dat, for the line to use
  checkingCounter,  // tagpos.dat may be replaced, as its opening told: before anything is stored
  readingList,      // the tagline list up to the counter's line
  restartingList,   // two wrap-arounds in a row: line 2 of the list is empty
  writingBulletin,
  storingCounter,
  reporting,  // the completion report, which reads tagpos.dat back
};

// What a cause line can name, as far as the run knows it when it fails.
struct FailureFacts {
  RunStep step = RunStep::checkingBoard;
  // Configuration lines 1 to 3 once read, exactly as read.
  std::string bulletinDir;
  std::string bulletinName;
  std::string colourChoice;
  std::string dataFile = "VEXLOMAR.DAT";  // the tagline list the run reads
  bool dataFileNamed = false;             // configuration line 6 names it
  std::string bulletinPath;
  float counter = 0.0f;  // the counter the tagline selection went by
  // The file the step read holds an LF in one of its first lines: saved with LF line ends, it reads
  // as one line.
  bool lineFeedEnds = false;
  bool stored = false;  // the bulletin and the counter were stored before the failure
  // The file the step stored took its name; only its folder's flush to the disk failed.
  bool fileInPlace = false;
};

// The line of cause and fix for an error stop: which file or setting failed and what to do,
// from one table by step and error number (a few rows, for what the run ran out of, by error
// number alone).
std::string causeOf(const FailureFacts& facts, int errorNumber);

// A setting or name quoted in a cause line: bytes outside printable ASCII are written as
// \xNN, so that nothing a file holds reaches the terminal or the log as a control.
std::string quotedValue(std::string_view text);

}  // namespace vexlomar
