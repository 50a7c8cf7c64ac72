// Standard output as a descriptor: every byte reaches it, or finish() tells the first failure
// as the run's end needs it (a reader gone, or refused with the host's words).
#include "platform/posix/FdByteSink.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace vexlomar {
namespace {

using Kind = SinkOutcome::Kind;

std::string readAll(int fd) {
  std::string bytes;
  char buffer[256];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(n));
  return bytes;
}

TEST(FdByteSink, EveryByteReachesAPipe) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  FdByteSink sink(fds[1]);
  sink.write("Wrote record 1");
  sink.write("\r\n");
  SinkOutcome outcome = sink.finish();  // closes the writing end
  EXPECT_EQ(outcome.kind, Kind::Written);
  EXPECT_EQ(readAll(fds[0]), "Wrote record 1\r\n");
  ::close(fds[0]);
}

TEST(FdByteSink, TheFirstFailureIsKept) {
  struct sigaction ignore{};
  struct sigaction before{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &before);  // as the terminal session has it during a run
  struct Case {
    const char* name;
    int (*open)();
    Kind kind;
    const char* cause;
  } cases[] = {
      {"full device", [] { return ::open("/dev/full", O_WRONLY); }, Kind::Failed, "No space left on device"},
      {"read-only stand-in", [] { return ::open("/dev/null", O_RDONLY); }, Kind::Failed, "Bad file descriptor"},
      {"pipe without reader",
       [] {
         int fds[2];
         if (::pipe(fds) != 0) return -1;
         ::close(fds[0]);
         return fds[1];
       },
       Kind::ReaderGone, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fd = c.open();
    ASSERT_GE(fd, 0);
    FdByteSink sink(fd);
    sink.write("banner\r\n");
    sink.write("report\r\n");
    SinkOutcome outcome = sink.finish();
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.cause, c.cause);
  }
  sigaction(SIGPIPE, &before, nullptr);
}

}  // namespace
}  // namespace vexlomar
