// When the counter file changes: once per run, after the bulletin is whole, and never in a
// run that fails. And where a 4-byte float can count no further.
#include <gtest/gtest.h>

#include <string>

#include "e2e/BoardDir.h"
#include "e2e/BoardFiles.h"
#include "e2e/PtyHarness.h"

namespace vexlomar::e2e {
namespace {

// A bulletin that cannot be written stops the run before the counter is stored: it stays
// byte for byte, and once the fault is mended the next run uses the same line.
TEST(FailedRun, BulletinThatCannotBeWrittenLeavesTheCounterAsItWas) {
  const std::string before = counter(2) + "\x01tail";
  struct Case {
    const char* what;
    std::string config;
    const char* message;
  } cases[] = {
      {"missing bulletin directory", crlf({"nowhere/", "bullet1", "5", "Bob", "The Board", "", ""}), "Path not found"},
      {"nine-character bulletin name", crlf({"", "bulletin1", "5", "Bob", "The Board", "", ""}), "Bad file name"},
      {"directory in the bulletin's place", kConfig, "Path/File access error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BoardDir board({{"vexlomar.cfg", c.config}, {"VEXLOMAR.DAT", crlf({"A", "B", "C", ""})}, {"tagpos.dat", before}});
    board.makeDir("bullet1.asc");
    RedirectResult r = runRedirected(board);
    EXPECT_EQ(r.status(), "exit 255") << r.describe();
    EXPECT_NE(r.stdoutBytes.find("\r\n" + std::string(c.message) + " in module VEXLOMAR"), std::string::npos)
        << escapeBytes(r.stdoutBytes);
    EXPECT_EQ(escapeBytes(board.read("tagpos.dat")), escapeBytes(before));

    board.remove("bullet1.asc");
    board.write("vexlomar.cfg", kConfig);
    RedirectResult next = runRedirected(board);
    ASSERT_EQ(next.status(), "exit 0") << next.describe();
    EXPECT_EQ(board.read("bullet1.asc"), bulletin("B"));
    EXPECT_EQ(escapeBytes(board.read("tagpos.dat")), escapeBytes(counter(3) + "\x01tail"));
  }
}

// A float counts every line up to 16,777,216 = 2^24; one more leaves the count where it is.
// That line is shown, and the counter then holds the next float, 16,777,218, which no count
// reaches: the next run starts the rotation over as at the list's ending empty line. Lines
// after it are never shown, and the runs move on instead of showing one line for ever.
TEST(CounterEnd, AtTheLastLineAFloatCountsTheRotationStartsOver) {
  constexpr long kLastCounted = 16777216;
  std::string list;
  list.reserve(kLastCounted * 3 + 64);
  list += "first\r\nsecond\r\n";
  for (long line = 3; line < kLastCounted; ++line) list += "x\r\n";
  list += "last counted\r\nnever shown\r\nnor this\r\n\r\n";
  BoardDir board({{"vexlomar.cfg", kConfig}, {"tagpos.dat", counter(static_cast<float>(kLastCounted)) + "tail"}});
  board.write("VEXLOMAR.DAT", list);
  list.clear();
  list.shrink_to_fit();

  RedirectResult r = runRedirected(board);
  ASSERT_EQ(r.status(), "exit 0") << r.describe();
  EXPECT_NE(r.stdoutBytes.find("Wrote record 1.677722E+07 to bullet1.asc."), std::string::npos)
      << escapeBytes(r.stdoutBytes);
  EXPECT_EQ(board.read("bullet1.asc"), bulletin("last counted"));
  EXPECT_EQ(escapeBytes(board.read("tagpos.dat")), escapeBytes(counter(16777218.0f) + "tail"));

  r = runRedirected(board);
  ASSERT_EQ(r.status(), "exit 0") << r.describe();
  EXPECT_EQ(board.read("bullet1.asc"), bulletin("second"));
  EXPECT_EQ(board.read("tagpos.dat"), counter(3));

  // Above 2^24 no count reaches the counter: started over at once, the list not read through.
  for (float past : {16777220.0f, 1e30f}) {
    board.write("tagpos.dat", counter(past));
    r = runRedirected(board);
    ASSERT_EQ(r.status(), "exit 0") << past << r.describe();
    EXPECT_EQ(board.read("bullet1.asc"), bulletin("second")) << past;
    EXPECT_EQ(board.read("tagpos.dat"), counter(3)) << past;
  }
}

}  // namespace
}  // namespace vexlomar::e2e
