#include "app/Causes.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "base/RunError.h"
#include "conversions/Conversions.h"
#include "files/FileNames.h"

namespace vexlomar {

namespace {

constexpr int kAnyError = 0;

using Condition = bool (*)(const FailureFacts&);

// One row: in this step (or any), for this error number (or any), when the condition holds
// (or always), this cause. The narrowest row wins: first the step's own rows for the error or
// for what the run knew (a condition), then the rows for any step, then the step's row for any
// error; among rows alike, the first that fits, so the narrower ones come first. Each step has
// a row for any error.
//
// In the text, {dir}, {name} and {colour} stand for configuration lines 1 to 3 in quotes,
// {list} for the tagline list's name, {path} for the bulletin's and {counter} for the
// counter the selection went by; {nonew} says why no new file could be made.
struct CauseRow {
  std::optional<RunStep> step;  // none: any step
  int error;
  Condition when;
  std::string_view text;
};

bool lineFeedEnds(const FailureFacts& facts) { return facts.lineFeedEnds; }
bool listNamed(const FailureFacts& facts) { return facts.dataFileNamed; }
bool stored(const FailureFacts& facts) { return facts.stored; }
bool inPlace(const FailureFacts& facts) { return facts.fileInPlace; }

// A whole number of at least 1: a line a count can stop at.
bool counterIsNoLine(const FailureFacts& facts) {
  return !(facts.counter >= 1.0f && std::isfinite(facts.counter) && facts.counter == std::trunc(facts.counter));
}

bool nameTooLong(const FailureFacts& facts) { return facts.bulletinName.size() > 8; }

// The name with ".asc" is not an 8.3 name of its own: a point, or a character no file name
// may hold.
bool nameBreaksRules(const FailureFacts& facts) { return !canonicalComponent(facts.bulletinName + ".asc").has_value(); }

// Line 2 names a folder as well ("sub/b", "C:b"): a path, which line 1 is for.
bool nameHoldsFolder(const FailureFacts& facts) {
  std::string_view name = facts.bulletinName;
  return name.find_first_of("/\\") != std::string_view::npos || (name.size() >= 2 && name[1] == ':');
}

// Used as a plain prefix, a directory without its separator gets the name joined to its
// last part.
bool dirLacksSeparator(const FailureFacts& facts) {
  std::string_view dir = facts.bulletinDir;
  while (!dir.empty() && dir.back() == ' ') dir.remove_suffix(1);
  return !dir.empty() && dir.back() != '/' && dir.back() != '\\' && dir.back() != ':';
}

constexpr std::string_view kNoSeparator =
    "vexlomar.cfg line 1: the bulletin directory {dir} does not end in \"/\", so the bulletin name is "
    "joined to its last part: end it with \"/\"";
constexpr std::string_view kNameTooLong =
    "vexlomar.cfg line 2: the bulletin name {name} has more than 8 characters: give one of 1 to 8";
constexpr std::string_view kNameBroken =
    "vexlomar.cfg line 2: the bulletin name {name} holds a point or a character no file name may have: "
    "use letters and digits";
constexpr std::string_view kNameWithFolder =
    "vexlomar.cfg line 2: the bulletin name {name} holds a folder: put the folder on line 1, ending in \"/\", "
    "and a name of 1 to 8 letters or digits on line 2";
constexpr std::string_view kStuckHolder =
    ".vexlomar-lock: another run has held this board for 5 seconds on end (stopped or stuck; lslocks "
    "shows it): end that run, then run again";
constexpr std::string_view kListLineFeeds = "{list}: no CR LF line ends (saved on Unix? see README)";
constexpr std::string_view kSettingsLineFeeds = "vexlomar.cfg: no CR LF line ends (saved on Unix? see README)";
constexpr std::string_view kBoardGone =
    "this directory is gone (removed or moved since the run started in it): run vexlomar in the board's folder";
// No new file could be entered in the folder: no free inodes or directory entries, or no more
// open files for the process.
constexpr std::string_view kNoNewFile =
    "no new file can be made there (no free inodes, see df -i, or no more open files, see ulimit -n)";

constexpr CauseRow kCauses[] = {
    // Any step: what the run ran out of, not the file it was at.
    {std::nullopt, kOutOfStringSpace, nullptr,
     "memory ran out: free some, or raise the process's limit (ulimit -v), then run again"},
    {std::nullopt, kTooManyFiles, nullptr,
     "the run may open no more files (see ulimit -n): raise the limit, then run again"},

    // The board's own refusals come with their cause; what is left is a failure to look.
    {RunStep::checkingBoard, kPathNotFound, nullptr, kBoardGone},
    {RunStep::checkingBoard, kAnyError, nullptr,
     "this directory could not be looked at: let the account vexlomar runs under read it"},

    {RunStep::waitingForBoard, kPermissionDenied, nullptr, kStuckHolder},
    {RunStep::waitingForBoard, kAnyError, nullptr, ".vexlomar-lock: the board's lock could not be taken: run again"},

    {RunStep::searchingBoard, kPathNotFound, nullptr, kBoardGone},
    {RunStep::searchingBoard, kAnyError, nullptr,
     "this directory could not be listed: let the account vexlomar runs under read it"},

    {RunStep::askingQuestions, kInputPastEndOfFile, nullptr,
     "no vexlomar.cfg here, and no terminal to ask on: run vexlomar once in a terminal in this folder"},
    {RunStep::askingQuestions, kIllegalFunctionCall, nullptr,
     "no vexlomar.cfg here, and standard input held 32767 keys without an Enter: end each of the seven "
     "answers with a CR"},
    {RunStep::askingQuestions, kAnyError, nullptr,
     "no vexlomar.cfg here, and the questions could not be asked: run vexlomar once in a terminal in this "
     "folder"},

    {RunStep::storingSettings, kAnyError, inPlace,
     "vexlomar.cfg is stored, but its folder could not be flushed to the disk: check the disk (dmesg), then "
     "run again"},
    {RunStep::storingSettings, kDiskFull, nullptr,
     "vexlomar.cfg: the disk is full; the answers are not stored: make room, then answer the questions again"},
    {RunStep::storingSettings, kTooManyFiles, nullptr,
     "vexlomar.cfg: the answers are not stored, as {nonew}: mend that, then answer the questions again"},
    {RunStep::storingSettings, kAnyError, nullptr,
     "vexlomar.cfg could not be written (a folder of that name, a board folder this user may not write, or "
     "a failing disk); the answers are not stored: mend that, then answer the questions again"},

    {RunStep::makingCounter, kAnyError, inPlace,
     "tagpos.dat is made, but its folder could not be flushed to the disk: check the disk (dmesg), then run "
     "again"},
    {RunStep::makingCounter, kDiskFull, nullptr, "tagpos.dat: the disk is full: make room, then run again"},
    {RunStep::makingCounter, kTooManyFiles, nullptr, "tagpos.dat: {nonew}: mend that, then run again"},
    {RunStep::makingCounter, kAnyError, nullptr,
     "tagpos.dat could not be made (something of that name in the way, a board folder this user may not "
     "write, or a failing disk): mend that, then run again"},

    {RunStep::readingSettings, kInputPastEndOfFile, lineFeedEnds, kSettingsLineFeeds},
    {RunStep::readingSettings, kInputPastEndOfFile, nullptr,
     "vexlomar.cfg has fewer than seven lines, or a byte 1A (Ctrl-Z) ends it early: give it all seven, "
     "or delete it and run vexlomar in a terminal to answer the questions again"},
    {RunStep::readingSettings, kIllegalFunctionCall, nullptr,
     "vexlomar.cfg has a line longer than 32766 characters: give it seven short lines ended by CR LF"},
    // Another program's write lock, or on Windows a file it holds open without sharing.
    {RunStep::readingSettings, kPermissionDenied, nullptr,
     "vexlomar.cfg: another program holds the configuration: run again once it lets go"},
    {RunStep::readingSettings, kAnyError, nullptr,
     "vexlomar.cfg could not be read: let the account vexlomar runs under read it"},

    {RunStep::choosingColour, kOverflow, nullptr,
     "vexlomar.cfg line 3: the colour {colour} is a number beyond range: give 0 to 9, or R for a random "
     "colour"},
    {RunStep::choosingColour, kAnyError, nullptr,
     "vexlomar.cfg line 3: the colour {colour} ends in a mark that does not suit its number: give 0 to 9, "
     "or R for a random colour"},

    {RunStep::readingCounter, kPermissionDenied, nullptr,
     "tagpos.dat: another program holds the counter: run again once it lets go"},
    {RunStep::readingCounter, kAnyError, nullptr,
     "tagpos.dat could not be read: let the account vexlomar runs under read it"},

    {RunStep::checkingCounter, kAnyError, nullptr,
     "tagpos.dat is read-only (its owner's write bit is clear), so the run stores nothing: make it writable "
     "(chmod u+w tagpos.dat), then run again"},

    {RunStep::readingList, kFileNotFound, listNamed,
     "vexlomar.cfg line 6: no tagline list {list} here: correct the name, or leave the line empty for "
     "VEXLOMAR.DAT"},
    {RunStep::readingList, kBadFileName, listNamed,
     "vexlomar.cfg line 6: the tagline list {list} breaks the name rules (more than 8 characters before the "
     "point, a character such as + , ; = [ ], a * or ?, or no file name after the last /)"},
    {RunStep::readingList, kPathNotFound, listNamed,
     "vexlomar.cfg line 6: a folder on the way to the tagline list {list} does not exist: correct line 6"},
    {RunStep::readingList, kDeviceUnavailable, listNamed,
     "vexlomar.cfg line 6: the tagline list {list} names a drive other than C:, the one drive"},
    {RunStep::readingList, kPermissionDenied, nullptr,
     "{list}: another program holds the tagline list: run again once it lets go"},
    {RunStep::readingList, kInputPastEndOfFile, lineFeedEnds, kListLineFeeds},
    {RunStep::readingList, kInputPastEndOfFile, counterIsNoLine,
     "tagpos.dat holds {counter}, which is no line number: delete tagpos.dat to start again at line 1"},
    {RunStep::readingList, kInputPastEndOfFile, nullptr,
     "{list} ends before line {counter} with no empty line after its last tagline: add one (the rotation "
     "starts over there)"},
    {RunStep::readingList, kIllegalFunctionCall, lineFeedEnds, kListLineFeeds},
    {RunStep::readingList, kIllegalFunctionCall, nullptr,
     "{list} has a line longer than 32766 characters: break it into taglines ended by CR LF"},
    {RunStep::readingList, kAnyError, nullptr, "{list} could not be read: let the account vexlomar runs under read it"},

    {RunStep::restartingList, kAnyError, nullptr,
     "{list} line 2 is empty: put a tagline there (each restart of the rotation goes on at line 2)"},

    {RunStep::writingBulletin, kAnyError, inPlace,
     "{path} is new, but its folder could not be flushed to the disk, so tagpos.dat was not moved on and the "
     "next run writes the same line: check the disk (dmesg)"},
    {RunStep::writingBulletin, kBadFileName, nameHoldsFolder, kNameWithFolder},
    {RunStep::writingBulletin, kBadFileName, nameTooLong, kNameTooLong},
    {RunStep::writingBulletin, kBadFileName, nameBreaksRules, kNameBroken},
    {RunStep::writingBulletin, kBadFileName, dirLacksSeparator, kNoSeparator},
    {RunStep::writingBulletin, kBadFileName, nullptr,
     "vexlomar.cfg line 1: the bulletin directory {dir} breaks the name rules (a character such as + , ; "
     "= [ ], two points in one part, or more than 129 characters)"},
    {RunStep::writingBulletin, kPathNotFound, dirLacksSeparator, kNoSeparator},
    {RunStep::writingBulletin, kPathNotFound, nameHoldsFolder,
     "vexlomar.cfg line 2: the bulletin name {name} holds a folder, and the folder of {path} does not exist: "
     "make it, or put the folder on line 1, ending in \"/\", and only the name on line 2"},
    {RunStep::writingBulletin, kPathNotFound, nullptr,
     "vexlomar.cfg line 1: the bulletin directory {dir} does not exist: make it, or correct line 1"},
    {RunStep::writingBulletin, kDeviceUnavailable, nullptr,
     "vexlomar.cfg line 1: the bulletin directory {dir} names a drive other than C:, the one drive"},
    {RunStep::writingBulletin, kIllegalFunctionCall, nullptr,
     "{list} line {counter}: the tagline holds a number field of 25 or more places, which the colour line "
     "cannot take: write _# for each # to be shown"},
    // Another program's hold that refuses the bulletin's opening or replacing: on Windows, the
    // bulletin open without sharing; on POSIX, a writer's lock on a bulletin the run opens,
    // which only one named with a folder on line 2 is (the usual one is replaced unopened, and
    // no lock on it holds a run up).
    {RunStep::writingBulletin, kPermissionDenied, nullptr,
     "{path}: another program holds the bulletin: run again once it lets go"},
    {RunStep::writingBulletin, kDiskFull, nullptr, "{path}: the disk is full: make room, then run again"},
    {RunStep::writingBulletin, kTooManyFiles, nullptr, "{path}: {nonew}: mend that, then run again"},
    {RunStep::writingBulletin, kAnyError, nullptr,
     "{path} could not be written (read-only, a folder of that name, a folder this user may not write, or a "
     "failing disk): mend that, then run again"},

    // The counter in place means the run's work is stored: the run ends with status 0.
    {RunStep::storingCounter, kAnyError, inPlace,
     "the bulletin and tagpos.dat are in place, but their folder could not be flushed to the disk (a power "
     "cut now may lose them): the run need not be repeated; check the disk (dmesg)"},
    {RunStep::storingCounter, kDiskFull, nullptr,
     "tagpos.dat: the disk is full, so the counter stays and the next run writes the same line: make room"},
    {RunStep::storingCounter, kTooManyFiles, nullptr,
     "tagpos.dat: {nonew}, so the counter stays and the next run writes the same line: mend that"},
    {RunStep::storingCounter, kPermissionDenied, nullptr,
     "tagpos.dat: another program holds the counter, so it stays and the next run writes the same line: run "
     "again once it lets go"},
    {RunStep::storingCounter, kAnyError, nullptr,
     "tagpos.dat could not be replaced (a board folder this user may not write, a sticky one holding another "
     "user's counter, or a failing disk), so the counter stays and the next run writes the same line: mend "
     "that"},

    {RunStep::reporting, kAnyError, stored,
     "the bulletin and tagpos.dat are stored; only the report could not read tagpos.dat back: the run "
     "need not be repeated"},
    {RunStep::reporting, kAnyError, nullptr,
     "tagpos.dat could not be read back for the report: let the account vexlomar runs under read it"},
};

std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      char code[5];
      std::snprintf(code, sizeof code, "\\x%02X", byte);
      out += code;
    }
  }
  return out;
}

std::string counterText(float counter) {
  if (std::isnan(counter)) return "a value that is not a number";
  if (std::isinf(counter)) return counter > 0 ? "infinity" : "minus infinity";
  std::string text = formatNumber(counter);
  if (!text.empty() && text.front() == ' ') text.erase(0, 1);
  return text;
}

std::string filledIn(std::string_view text, const FailureFacts& facts) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t open = text.find('{', at);
    std::size_t close = open == std::string_view::npos ? open : text.find('}', open);
    if (close == std::string_view::npos) {
      out.append(text.substr(at));
      break;
    }
    out.append(text.substr(at, open - at));
    std::string_view field = text.substr(open + 1, close - open - 1);
    if (field == "dir") out += quotedValue(facts.bulletinDir);
    else if (field == "name") out += quotedValue(facts.bulletinName);
    else if (field == "colour") out += quotedValue(facts.colourChoice);
    else if (field == "list") out += escaped(facts.dataFile);
    else if (field == "path") out += escaped(facts.bulletinPath);
    else if (field == "counter") out += counterText(facts.counter);
    else if (field == "nonew") out += kNoNewFile;
    at = close + 1;
  }
  return out;
}

}  // namespace

std::string quotedValue(std::string_view text) { return "\"" + escaped(text) + "\""; }

std::string causeOf(const FailureFacts& facts, int errorNumber) {
  enum class Pass { stepsOwn, anyStep, stepsLast };
  auto placed = [&](const CauseRow& row, Pass pass) {
    switch (pass) {
      case Pass::stepsOwn: return row.step == facts.step && (row.error != kAnyError || row.when != nullptr);
      case Pass::anyStep: return !row.step.has_value();
      case Pass::stepsLast: return row.step == facts.step;
    }
    return false;
  };
  // A row's condition is asked last: only of a row that fits the step and the error.
  auto fits = [&](const CauseRow& row, Pass pass) {
    if (!placed(row, pass)) return false;
    if (row.error != kAnyError && row.error != errorNumber) return false;
    return row.when == nullptr || row.when(facts);
  };
  for (Pass pass : {Pass::stepsOwn, Pass::anyStep, Pass::stepsLast}) {
    for (const CauseRow& row : kCauses) {
      if (fits(row, pass)) return filledIn(row.text, facts);
    }
  }
  return "the run stopped";  // every step has a row for any error; this is never reached
}

}  // namespace vexlomar
