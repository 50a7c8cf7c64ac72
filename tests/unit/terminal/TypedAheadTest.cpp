#include "terminal/TypedAhead.h"

#include <gtest/gtest.h>

#include <string>

namespace vexlomar {
namespace {

std::string takeAll(TypedAhead typedAhead, const std::string& bytes) {
  std::string taken;
  for (char c : bytes) taken += static_cast<char>(typedAhead.take(static_cast<std::uint8_t>(c)));
  return taken;
}

// The Enter key, typed in the normal mode before the run, arrives as LF there (CR turned into
// LF); typed into the run's own mode it arrives as CR, and an LF is Ctrl-J.
TEST(TypedAhead, AnLfTypedAheadIsEnterWhereTheNormalModeMadeOneOfCr) {
  struct Case {
    const char* what;
    NormalModeInput mode;
    std::string taken;
  };
  const std::string bytes = "ab\ncd\n\ref\n";  // 9 bytes typed ahead, then "ef\n" typed later
  const Case cases[] = {
      {"CR turned into LF", {true, false, false}, "ab\rcd\r\ref\n"},
      {"CR ignored: Ctrl-J ended the line", {false, true, false}, "ab\rcd\r\ref\n"},
      {"CR and LF swapped", {true, false, true}, "ab\rcd\r\ref\n"},
      {"nothing translated", {false, false, false}, bytes},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(takeAll(TypedAhead(7, c.mode), bytes), c.taken) << c.what;
  }
  EXPECT_EQ(takeAll(TypedAhead(), bytes), bytes) << "nothing was typed ahead";
  TypedAhead flushed(7, {true, false, false});
  flushed.forget();
  EXPECT_EQ(takeAll(flushed, bytes), bytes) << "the queue was emptied";
}

}  // namespace
}  // namespace vexlomar
