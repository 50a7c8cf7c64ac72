// The line of cause and fix that every error stop adds: one case for each row of the table,
// by step, error number and what the run knew.
#include "app/Causes.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "base/RunError.h"

namespace vexlomar {
namespace {

// One row of the table: the step, error number and facts that go into causeOf, and the line
// expected back. It is an aggregate, so each row in kCases is filled by position and the order of
// these members has to match the order in the rows.
struct CauseCase {
  // Label for people only: PrintTo shows it when a row fails, and it never reaches causeOf.
  const char* what;
  // Copied into FailureFacts before the row's helper runs. The same error number means different
  // things at different steps: kDiskFull leads to one text at storingSettings and another at
  // makingCounter.
  RunStep step;
  int error;
  // Fills in what the run knew at the failure. It is called without a null check, so a row with
  // nothing to add passes none instead of nullptr.
  void (*facts)(FailureFacts&);
  // The whole line, compared for equality. A change of wording in causeOf, even of one comma, has
  // to be repeated here.
  std::string cause;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the same namespace
// as CauseCase. Without it a failing row would be shown as a dump of the struct's bytes.
void PrintTo(const CauseCase& c, std::ostream* out) { *out << c.what; }

// Leaves FailureFacts at its defaults, so rows using it also pin those defaults: the "list held"
// row expects the list to be called VEXLOMAR.DAT although nothing set that name.
void none(FailureFacts&) {}
// Takes precedence over the reading error itself. With readingList, both kInputPastEndOfFile and
// kIllegalFunctionCall then give the text about CR LF ends, not the ones about a missing empty
// line or a line that is too long.
void lineFeeds(FailureFacts& f) { f.lineFeedEnds = true; }
void namedList(FailureFacts& f) {
  f.dataFile = "other.dat";
  f.dataFileNamed = true;
}
void counterAt(FailureFacts& f) { f.counter = 5; }
// Same step and error number as the counterAt row, but 2.5 cannot be a line number, so the text
// turns to tagpos.dat. The value is exact in a float and prints as 2.5 without rounding digits.
void fractionCounter(FailureFacts& f) { f.counter = 2.5f; }
// The directory ends in "/" and is in order, which leaves the name as the only thing to blame:
// "nightowlbulletin" has 16 characters where 8 are allowed.
void longName(FailureFacts& f) {
  f.bulletinDir = "/srv/bbs/";
  f.bulletinName = "nightowlbulletin";
}
// Three characters, well within the limit of 8, so the expected text has to come from the point
// and not from the length.
void pointInName(FailureFacts& f) { f.bulletinName = "a.b"; }
// The two spaces at the end are deliberate: the last character is not a separator, and the message
// must quote them unchanged. The name itself is fine at 7 characters, but joined to "board1" it
// makes a last part of more than 8. Two rows use this, kBadFileName and kPathNotFound, and both
// expect the same text.
void noSeparator(FailureFacts& f) {
  f.bulletinDir = "/home/sysop/bbs/board1  ";
  f.bulletinName = "bullet1";
}
// Ends in "/" and comes with a valid name, so neither the missing separator nor the name can be
// the answer. What remains is the "+" in the directory.
void badDirectory(FailureFacts& f) {
  f.bulletinDir = "a+b/";
  f.bulletinName = "bullet1";
}
void missingDirectory(FailureFacts& f) {
  f.bulletinDir = "C:\\NOWHERE\\";
  f.bulletinName = "bullet1";
}
void bulletinPath(FailureFacts& f) {
  f.bulletinName = "bullet1";
  f.bulletinPath = "misc/bullet1.asc";
  f.counter = 7;
}
// The text as typed, which the message quotes. The overflow and type mark rows share it, so the
// reason given comes from the error number and not from a second look at the text.
void colour(FailureFacts& f) { f.colourChoice = "1e99"; }
// Once both files are stored, the error number no longer matters: at the reporting step
// kPathFileAccessError and kTooManyFiles expect the same text, and the second does not get the
// usual advice about the open file limit.
void storedAlready(FailureFacts& f) { f.stored = true; }
// The file already has its name and only the folder's flush failed, so kDiskFull must not be
// reported as a full disk with nothing stored. The path matters to the bulletin's row alone; the
// rows for the settings and the new counter name their own files.
void inPlace(FailureFacts& f) {
  f.fileInPlace = true;
  f.bulletinPath = "misc/bullet1.asc";
}
// The counter's own replacing is the last store, so with both flags set the text must say that the
// run need not be repeated. A retry would move the counter on a second time.
void storedInPlace(FailureFacts& f) {
  f.fileInPlace = true;
  f.stored = true;
}
// The slash in the name is what gets blamed, ahead of the length, although "bulletin1" has 9
// characters. With kPathNotFound the text also quotes the path with its .asc ending, which is why
// both fields are set.
void nameWithFolder(FailureFacts& f) {
  f.bulletinName = "sub/bulletin1";
  f.bulletinPath = "sub/bulletin1.asc";
}

// Has to stay above kCases: the rows copy it while the table is initialised, and strings at
// namespace scope in one source file are constructed in the order they are defined. The steps that
// store a file expect longer texts, which also mention free inodes.
const std::string kNoMoreFiles = "the run may open no more files (see ulimit -n): raise the limit, then run again";
// Expected for two unrelated steps, reading the list and asking the questions, to show that the
// step plays no part when memory runs out.
const std::string kNoMemory = "memory ran out: free some, or raise the process's limit (ulimit -v), then run again";

// Rows stand roughly in the order of a run's steps, but each is tested alone, so their order
// changes no result. The ones to watch are those that share a step and an error number and differ
// only in facts, as they pin which fact wins: writingBulletin with kBadFileName has five, for a
// long name, a point, a folder in the name, a missing separator and a bad directory. A new branch
// in causeOf needs a row of its own here.
const CauseCase kCases[] = {
    {"memory, at any step", RunStep::readingList, kOutOfStringSpace, none, kNoMemory},
    {"memory, asking", RunStep::askingQuestions, kOutOfStringSpace, none, kNoMemory},
    {"no more files, reading", RunStep::readingSettings, kTooManyFiles, none, kNoMoreFiles},
    {"no more files, looking at the board", RunStep::checkingBoard, kTooManyFiles, none, kNoMoreFiles},
    {"board gone while looked at", RunStep::checkingBoard, kPathNotFound, none,
     "this directory is gone (removed or moved since the run started in it): run vexlomar in the board's folder"},
    {"board not looked at", RunStep::checkingBoard, kPathFileAccessError, none,
     "this directory could not be looked at: let the account vexlomar runs under read it"},
    {"stuck lock", RunStep::waitingForBoard, kPermissionDenied, none,
     ".vexlomar-lock: another run has held this board for 5 seconds on end (stopped or stuck; lslocks shows it): "
     "end that run, then run again"},
    {"lock otherwise", RunStep::waitingForBoard, kPathFileAccessError, none,
     ".vexlomar-lock: the board's lock could not be taken: run again"},
    {"board gone", RunStep::searchingBoard, kPathNotFound, none,
     "this directory is gone (removed or moved since the run started in it): run vexlomar in the board's folder"},
    {"listing", RunStep::searchingBoard, kPathFileAccessError, none,
     "this directory could not be listed: let the account vexlomar runs under read it"},
    {"listing with no more files", RunStep::searchingBoard, kTooManyFiles, none, kNoMoreFiles},
    {"no terminal", RunStep::askingQuestions, kInputPastEndOfFile, none,
     "no vexlomar.cfg here, and no terminal to ask on: run vexlomar once in a terminal in this folder"},
    {"no Enter", RunStep::askingQuestions, kIllegalFunctionCall, none,
     "no vexlomar.cfg here, and standard input held 32767 keys without an Enter: end each of the seven answers "
     "with a CR"},
    {"questions otherwise", RunStep::askingQuestions, kPathFileAccessError, none,
     "no vexlomar.cfg here, and the questions could not be asked: run vexlomar once in a terminal in this folder"},
    {"answers stored, folder not flushed", RunStep::storingSettings, kDiskFull, inPlace,
     "vexlomar.cfg is stored, but its folder could not be flushed to the disk: check the disk (dmesg), then run "
     "again"},
    {"answers on a full disk", RunStep::storingSettings, kDiskFull, none,
     "vexlomar.cfg: the disk is full; the answers are not stored: make room, then answer the questions again"},
    {"answers with no new file", RunStep::storingSettings, kTooManyFiles, none,
     "vexlomar.cfg: the answers are not stored, as no new file can be made there (no free inodes, see df -i, or no "
     "more open files, see ulimit -n): mend that, then answer the questions again"},
    {"answers refused", RunStep::storingSettings, kPathFileAccessError, none,
     "vexlomar.cfg could not be written (a folder of that name, a board folder this user may not write, or a "
     "failing disk); the answers are not stored: mend that, then answer the questions again"},
    {"counter made, folder not flushed", RunStep::makingCounter, kPathFileAccessError, inPlace,
     "tagpos.dat is made, but its folder could not be flushed to the disk: check the disk (dmesg), then run again"},
    {"counter on a full disk", RunStep::makingCounter, kDiskFull, none,
     "tagpos.dat: the disk is full: make room, then run again"},
    {"counter with no new file", RunStep::makingCounter, kTooManyFiles, none,
     "tagpos.dat: no new file can be made there (no free inodes, see df -i, or no more open files, see ulimit -n): "
     "mend that, then run again"},
    {"counter refused", RunStep::makingCounter, kPathFileAccessError, none,
     "tagpos.dat could not be made (something of that name in the way, a board folder this user may not write, or "
     "a failing disk): mend that, then run again"},
    {"settings with LF ends", RunStep::readingSettings, kInputPastEndOfFile, lineFeeds,
     "vexlomar.cfg: no CR LF line ends (saved on Unix? see README)"},
    {"short settings", RunStep::readingSettings, kInputPastEndOfFile, none,
     "vexlomar.cfg has fewer than seven lines, or a byte 1A (Ctrl-Z) ends it early: give it all seven, or delete "
     "it and run vexlomar in a terminal to answer the questions again"},
    {"settings line too long", RunStep::readingSettings, kIllegalFunctionCall, none,
     "vexlomar.cfg has a line longer than 32766 characters: give it seven short lines ended by CR LF"},
    {"settings held", RunStep::readingSettings, kPermissionDenied, none,
     "vexlomar.cfg: another program holds the configuration: run again once it lets go"},
    {"settings unreadable", RunStep::readingSettings, kPathFileAccessError, none,
     "vexlomar.cfg could not be read: let the account vexlomar runs under read it"},
    {"colour overflow", RunStep::choosingColour, kOverflow, colour,
     "vexlomar.cfg line 3: the colour \"1e99\" is a number beyond range: give 0 to 9, or R for a random colour"},
    {"colour type mark", RunStep::choosingColour, kTypeMismatch, colour,
     "vexlomar.cfg line 3: the colour \"1e99\" ends in a mark that does not suit its number: give 0 to 9, or R "
     "for a random colour"},
    {"counter held", RunStep::readingCounter, kPermissionDenied, none,
     "tagpos.dat: another program holds the counter: run again once it lets go"},
    {"counter unreadable", RunStep::readingCounter, kPathFileAccessError, none,
     "tagpos.dat could not be read: let the account vexlomar runs under read it"},
    {"counter read-only", RunStep::checkingCounter, kPathFileAccessError, none,
     "tagpos.dat is read-only (its owner's write bit is clear), so the run stores nothing: make it writable (chmod "
     "u+w tagpos.dat), then run again"},
    {"named list missing", RunStep::readingList, kFileNotFound, namedList,
     "vexlomar.cfg line 6: no tagline list other.dat here: correct the name, or leave the line empty for "
     "VEXLOMAR.DAT"},
    {"named list's bad name", RunStep::readingList, kBadFileName, namedList,
     "vexlomar.cfg line 6: the tagline list other.dat breaks the name rules (more than 8 characters before the "
     "point, a character such as + , ; = [ ], a * or ?, or no file name after the last /)"},
    {"named list's missing folder", RunStep::readingList, kPathNotFound, namedList,
     "vexlomar.cfg line 6: a folder on the way to the tagline list other.dat does not exist: correct line 6"},
    {"named list's drive", RunStep::readingList, kDeviceUnavailable, namedList,
     "vexlomar.cfg line 6: the tagline list other.dat names a drive other than C:, the one drive"},
    {"list held", RunStep::readingList, kPermissionDenied, none,
     "VEXLOMAR.DAT: another program holds the tagline list: run again once it lets go"},
    {"list with LF ends", RunStep::readingList, kInputPastEndOfFile, lineFeeds,
     "VEXLOMAR.DAT: no CR LF line ends (saved on Unix? see README)"},
    {"counter no line", RunStep::readingList, kInputPastEndOfFile, fractionCounter,
     "tagpos.dat holds 2.5, which is no line number: delete tagpos.dat to start again at line 1"},
    {"list without its empty line", RunStep::readingList, kInputPastEndOfFile, counterAt,
     "VEXLOMAR.DAT ends before line 5 with no empty line after its last tagline: add one (the rotation starts "
     "over there)"},
    {"long line of an LF list", RunStep::readingList, kIllegalFunctionCall, lineFeeds,
     "VEXLOMAR.DAT: no CR LF line ends (saved on Unix? see README)"},
    {"list line too long", RunStep::readingList, kIllegalFunctionCall, none,
     "VEXLOMAR.DAT has a line longer than 32766 characters: break it into taglines ended by CR LF"},
    {"list unreadable", RunStep::readingList, kPathFileAccessError, none,
     "VEXLOMAR.DAT could not be read: let the account vexlomar runs under read it"},
    {"line 2 empty", RunStep::restartingList, 1, none,
     "VEXLOMAR.DAT line 2 is empty: put a tagline there (each restart of the rotation goes on at line 2)"},
    {"bulletin new, folder not flushed", RunStep::writingBulletin, kDiskFull, inPlace,
     "misc/bullet1.asc is new, but its folder could not be flushed to the disk, so tagpos.dat was not moved on and "
     "the next run writes the same line: check the disk (dmesg)"},
    {"name too long", RunStep::writingBulletin, kBadFileName, longName,
     "vexlomar.cfg line 2: the bulletin name \"nightowlbulletin\" has more than 8 characters: give one of 1 to 8"},
    {"point in the name", RunStep::writingBulletin, kBadFileName, pointInName,
     "vexlomar.cfg line 2: the bulletin name \"a.b\" holds a point or a character no file name may have: use "
     "letters and digits"},
    {"name with a folder, too long", RunStep::writingBulletin, kBadFileName, nameWithFolder,
     "vexlomar.cfg line 2: the bulletin name \"sub/bulletin1\" holds a folder: put the folder on line 1, ending in "
     "\"/\", and a name of 1 to 8 letters or digits on line 2"},
    {"name with a missing folder", RunStep::writingBulletin, kPathNotFound, nameWithFolder,
     "vexlomar.cfg line 2: the bulletin name \"sub/bulletin1\" holds a folder, and the folder of sub/bulletin1.asc "
     "does not exist: make it, or put the folder on line 1, ending in \"/\", and only the name on line 2"},
    {"directory without separator", RunStep::writingBulletin, kBadFileName, noSeparator,
     "vexlomar.cfg line 1: the bulletin directory \"/home/sysop/bbs/board1  \" does not end in \"/\", so the "
     "bulletin name is joined to its last part: end it with \"/\""},
    {"directory breaking the rules", RunStep::writingBulletin, kBadFileName, badDirectory,
     "vexlomar.cfg line 1: the bulletin directory \"a+b/\" breaks the name rules (a character such as + , ; = [ ], "
     "two points in one part, or more than 129 characters)"},
    {"missing directory without separator", RunStep::writingBulletin, kPathNotFound, noSeparator,
     "vexlomar.cfg line 1: the bulletin directory \"/home/sysop/bbs/board1  \" does not end in \"/\", so the "
     "bulletin name is joined to its last part: end it with \"/\""},
    {"missing directory", RunStep::writingBulletin, kPathNotFound, missingDirectory,
     "vexlomar.cfg line 1: the bulletin directory \"C:\\NOWHERE\\\" does not exist: make it, or correct line 1"},
    {"other drive", RunStep::writingBulletin, kDeviceUnavailable, missingDirectory,
     "vexlomar.cfg line 1: the bulletin directory \"C:\\NOWHERE\\\" names a drive other than C:, the one drive"},
    {"wide field", RunStep::writingBulletin, kIllegalFunctionCall, bulletinPath,
     "VEXLOMAR.DAT line 7: the tagline holds a number field of 25 or more places, which the colour line cannot "
     "take: write _# for each # to be shown"},
    {"bulletin held", RunStep::writingBulletin, kPermissionDenied, bulletinPath,
     "misc/bullet1.asc: another program holds the bulletin: run again once it lets go"},
    {"bulletin on a full disk", RunStep::writingBulletin, kDiskFull, bulletinPath,
     "misc/bullet1.asc: the disk is full: make room, then run again"},
    {"bulletin with no new file", RunStep::writingBulletin, kTooManyFiles, bulletinPath,
     "misc/bullet1.asc: no new file can be made there (no free inodes, see df -i, or no more open files, see "
     "ulimit -n): mend that, then run again"},
    {"bulletin refused", RunStep::writingBulletin, kPathFileAccessError, bulletinPath,
     "misc/bullet1.asc could not be written (read-only, a folder of that name, a folder this user may not write, "
     "or a failing disk): mend that, then run again"},
    {"counter in place, folder not flushed", RunStep::storingCounter, kDiskFull, storedInPlace,
     "the bulletin and tagpos.dat are in place, but their folder could not be flushed to the disk (a power cut now "
     "may lose them): the run need not be repeated; check the disk (dmesg)"},
    {"counter store on a full disk", RunStep::storingCounter, kDiskFull, none,
     "tagpos.dat: the disk is full, so the counter stays and the next run writes the same line: make room"},
    {"counter store with no new file", RunStep::storingCounter, kTooManyFiles, none,
     "tagpos.dat: no new file can be made there (no free inodes, see df -i, or no more open files, see ulimit -n), "
     "so the counter stays and the next run writes the same line: mend that"},
    {"counter store held", RunStep::storingCounter, kPermissionDenied, none,
     "tagpos.dat: another program holds the counter, so it stays and the next run writes the same line: run again "
     "once it lets go"},
    {"counter store refused", RunStep::storingCounter, kPathFileAccessError, none,
     "tagpos.dat could not be replaced (a board folder this user may not write, a sticky one holding another "
     "user's counter, or a failing disk), so the counter stays and the next run writes the same line: mend that"},
    {"report after the stores", RunStep::reporting, kPathFileAccessError, storedAlready,
     "the bulletin and tagpos.dat are stored; only the report could not read tagpos.dat back: the run need not "
     "be repeated"},
    {"report after the stores, no more files", RunStep::reporting, kTooManyFiles, storedAlready,
     "the bulletin and tagpos.dat are stored; only the report could not read tagpos.dat back: the run need not "
     "be repeated"},
    {"report after an early stop", RunStep::reporting, kPathFileAccessError, none,
     "tagpos.dat could not be read back for the report: let the account vexlomar runs under read it"},
};

// Empty because a row needs no set-up; it only gives TEST_P its parameter type. Its tests are
// registered under "Table/Causes", which keeps them apart from the plain TEST below that uses the
// suite name "Causes": GoogleTest does not allow different fixture classes in one suite.
class Causes : public ::testing::TestWithParam<CauseCase> {};

// Runs once for each row with fresh facts, so nothing a helper sets can leak into the next row.
TEST_P(Causes, EachRowNamesTheFileOrSettingAndTheFix) {
  const CauseCase& c = GetParam();
  FailureFacts facts;
  facts.step = c.step;
  // Comes after the step is set, so a helper sees the step and could even replace it; none of the
  // present ones touches it.
  c.facts(facts);
  // For the row "counter no line" this passes readingList, a counter of 2.5 and
  // kInputPastEndOfFile, and expects the advice to delete tagpos.dat.
  EXPECT_EQ(causeOf(facts, c.error), c.cause);
}

// Without this line the rows would never run. Tests are numbered by their place in the array, so a
// row inserted in the middle shifts the numbers after it; the label printed for a failure is the
// steadier guide.
INSTANTIATE_TEST_SUITE_P(Table, Causes, ::testing::ValuesIn(kCases));

// What a file or the SysOp typed goes out as text: no byte of it can act on the terminal.
TEST(Causes, SettingsAreQuotedWithTheirControlAndHighBytesEscaped) {
  // Printable text gains the surrounding quotes and is otherwise unchanged.
  EXPECT_EQ(quotedValue("bullet1"), "\"bullet1\"");
  // Covers three kinds of byte: a control byte (1B), DEL (7F) and one above 7F (81). Each becomes
  // a backslash, an x and two upper-case hex digits, while the printable "[2J" stays. Sent raw,
  // ESC [2J would clear an ANSI terminal's screen.
  EXPECT_EQ(quotedValue("a\x1b[2Jb\x7f\x81"), "\"a\\x1B[2Jb\\x7F\\x81\"");
  // Shared by both checks that follow; only the counter changes between them.
  FailureFacts facts;
  facts.step = RunStep::readingList;
  // A float read from a file can hold any bit pattern, so the values that are not finite need a
  // text as well. Infinity is written as a word, in the sentence that 2.5 gets in the table.
  facts.counter = std::numeric_limits<float>::infinity();
  EXPECT_EQ(causeOf(facts, kInputPastEndOfFile),
            "tagpos.dat holds infinity, which is no line number: delete tagpos.dat to start again at line 1");
  // NaN compares false with everything, itself included, so a check made only of "less than" and
  // "greater than" could let it pass as a line number. The expected text shows that it is
  // recognised and described in words.
  facts.counter = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(causeOf(facts, kInputPastEndOfFile),
            "tagpos.dat holds a value that is not a number, which is no line number: delete tagpos.dat to start "
            "again at line 1");
}

}  // namespace
}  // namespace vexlomar
