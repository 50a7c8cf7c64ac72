// Standard output as a descriptor: every byte reaches it, or finish() tells the first failure
// as the run's end needs it (a reader gone, or refused with the host's words).
#include "platform/posix/PosixByteSink.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "unit/platform/posix/RefusingDescriptors.h"

namespace vexlomar {
namespace {

using Kind = SinkOutcome::Kind;

std::string readAll(int fd) {
  std::string bytes;
  char buffer[256];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(n));
  return bytes;
}

TEST(PosixByteSink, EveryByteReachesAPipe) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  PosixByteSink sink(fds[1]);
  sink.write("Wrote record 1");
  sink.write("\r\n");
  SinkOutcome outcome = sink.finish();  // closes the writing end
  EXPECT_EQ(outcome.kind, Kind::Written);
  EXPECT_EQ(readAll(fds[0]), "Wrote record 1\r\n");
  ::close(fds[0]);
}

TEST(PosixByteSink, TheFirstFailureIsKept) {
  SigpipeIgnored quiet;
  struct Case {
    const char* name;
    int (*open)();
    Kind kind;
    const char* cause;
  } cases[] = {
      {"full device", openFullDevice, Kind::Failed, "No space left on device"},
      {"read-only stand-in", openReadOnlyStandIn, Kind::Failed, "Bad file descriptor"},
      {"pipe without reader", openPipeWithoutReader, Kind::ReaderGone, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fd = c.open();
    ASSERT_GE(fd, 0);
    PosixByteSink sink(fd);
    sink.write("banner\r\n");
    sink.write("report\r\n");
    SinkOutcome outcome = sink.finish();
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.cause, c.cause);
  }
}

}  // namespace
}  // namespace vexlomar
