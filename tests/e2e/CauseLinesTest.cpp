// Every error stop keeps its message line and adds, on standard error, one line that names
// the file or setting at fault and what to do. The boards a new SysOp meets first.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <regex>
#include <string>

#include "e2e/BoardDir.h"
#include "e2e/BoardFiles.h"
#include "e2e/PtyHarness.h"

namespace vexlomar::e2e {
namespace {

// One faulty board and what the run must print about it. The message is spliced into a regular
// expression unescaped, so a row whose message holds characters such as ( or + would need them
// escaped; the cause is compared as plain text.
struct CauseRow {
  // Labels the row in failure output and, stripped to letters and digits, becomes the test's name,
  // so two rows must still differ after that.
  const char* what;
  std::string config;  // none: a first run, with nothing on standard input to answer from
  std::string list;
  // The list line the run starts from, and also the value the counter file must still hold
  // afterwards.
  float counterValue;
  std::string message;  // the message line, before " in module ..."
  std::string cause;    // standard error, after "vexlomar: "
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CauseRow; it prints the label in place of a dump of the object's bytes.
void PrintTo(const CauseRow& row, std::ostream* out) { *out << row.what; }

std::string config(const std::string& dir, const std::string& name) {
  return crlf({dir, name, "5", "Bob", "The Board", "", ""});
}

// Must stay above kRows, which copies it during static initialization in order of definition.
const std::string kList = crlf({"A", "B", ""});

// The counter value steers a run to the faulty line: with the list A, B and no empty line after
// it, counter 3 asks for a line that is not there, while counter 2 would find B.
const CauseRow kRows[] = {
    {"bulletin directory without its slash, which does not exist", config("nowhere/board1", "bullet1"), kList, 1,
     "Bad file name",
     "vexlomar.cfg line 1: the bulletin directory \"nowhere/board1\" does not end in \"/\", so the bulletin name is "
     "joined to its last part: end it with \"/\""},
    {"short bulletin directory without its slash", config("nowhere/bd", "b1"), kList, 1, "Path not found",
     "vexlomar.cfg line 1: the bulletin directory \"nowhere/bd\" does not end in \"/\", so the bulletin name is "
     "joined to its last part: end it with \"/\""},
    {"tagline list named with more than 8 characters",
     crlf({"", "bullet1", "5", "Bob", "The Board", "taglines2.txt", ""}), kList, 1, "Bad file name",
     "vexlomar.cfg line 6: the tagline list taglines2.txt breaks the name rules (more than 8 characters before the "
     "point, a character such as + , ; = [ ], a * or ?, or no file name after the last /)"},
    {"nine-character bulletin name", config("", "bulletin1"), kList, 1, "Bad file name",
     "vexlomar.cfg line 2: the bulletin name \"bulletin1\" has more than 8 characters: give one of 1 to 8"},
    {"list saved with LF ends", config("", "bullet1"), "A\nB\nC\n\n", 2, "Input past end of file",
     "VEXLOMAR.DAT: no CR LF line ends (saved on Unix? see README)"},
    {"cron-like first run", "", kList, 1, "Input past end of file",
     "no vexlomar.cfg here, and no terminal to ask on: run vexlomar once in a terminal in this folder"},
    {"list without its ending empty line", config("", "bullet1"), crlf({"A", "B"}), 3, "Input past end of file",
     "VEXLOMAR.DAT ends before line 3 with no empty line after its last tagline: add one (the rotation starts over "
     "there)"},
    {"empty second line", config("", "bullet1"), crlf({"A", "", "B"}), 2, "Tagline list needs a tagline on line 2",
     "VEXLOMAR.DAT line 2 is empty: put a tagline there (each restart of the rotation goes on at line 2)"},
    {"configuration saved with LF ends", "\nbullet1\n5\nBob\nThe Board\n\n\n", kList, 1, "Input past end of file",
     "vexlomar.cfg: no CR LF line ends (saved on Unix? see README)"},
    {"tagline with a field too wide", config("", "bullet1"), crlf({"A", "x " + std::string(25, '#'), ""}), 2,
     "Illegal function call",
     "VEXLOMAR.DAT line 2: the tagline holds a number field of 25 or more places, which the colour line cannot "
     "take: write _# for each # to be shown"},
};

class CauseLines : public ::testing::TestWithParam<CauseRow> {};

TEST_P(CauseLines, TheMessageLineThenTheCauseOnStandardError) {
  const CauseRow& row = GetParam();
  BoardDir board({{"VEXLOMAR.DAT", row.list}, {"tagpos.dat", counter(row.counterValue)}});
  // An empty config means no file at all, which is not the same as a file of zero bytes.
  if (!row.config.empty()) board.write("vexlomar.cfg", row.config);
  RedirectOptions options;
  options.stdinFrom = StdinFrom::devNull;
  RedirectResult r = runRedirected(board, "", options);
  EXPECT_EQ(r.status(), "exit 255") << r.describe();
  // The search lets the banner come before, while the closing $ makes the message line the last
  // thing on standard output.
  const std::regex line("\r\n" + row.message + " in module VEXLOMAR at address [0-9A-F]{4}:[0-9A-F]{4}\r\n$");
  EXPECT_TRUE(std::regex_search(r.stdoutBytes, line)) << escapeBytes(r.stdoutBytes);
  // Equality, not a search, so a second line on standard error fails the test too.
  EXPECT_EQ(r.stderrBytes, "vexlomar: " + row.cause + "\n");
  EXPECT_EQ(board.read("tagpos.dat"), counter(row.counterValue)) << "a failed run moves nothing on";
}

// GoogleTest takes only letters, digits and underscores in these names, so each word is
// capitalized and the rest dropped: "list saved with LF ends" becomes ListSavedWithLFEnds.
INSTANTIATE_TEST_SUITE_P(Boards, CauseLines, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<CauseRow>& row) {
                           std::string name;
                           bool upper = true;
                           for (const char* c = row.param.what; *c != '\0'; ++c) {
                             // The cast matters because isalnum is undefined for a negative char.
                             if (!std::isalnum(static_cast<unsigned char>(*c))) {
                               upper = true;
                               continue;
                             }
                             name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
                             upper = false;
                           }
                           return name;
                         });

}  // namespace
}  // namespace vexlomar::e2e
