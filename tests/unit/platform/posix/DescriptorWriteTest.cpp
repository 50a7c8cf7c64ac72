// The host's one write loop: every byte goes out however the descriptor takes them, and a
// failure is told by its errno.
#include "platform/posix/DescriptorWrite.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

#include "unit/platform/posix/RefusingDescriptors.h"

namespace vexlomar {
namespace {

// A non-blocking pipe that fills up: the loop waits for the reader instead of giving up,
// and gives up with EAGAIN only when the reader takes nothing for longer than the bound.
TEST(DescriptorWrite, AFullNonBlockingPipeIsWaitedForUpToTheBound) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK), 0);
  const std::string bytes(1 << 20, 'x');  // far more than a pipe holds
  std::string received;
  std::thread reader([&received, fd = fds[0]] {
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<size_t>(n));
  });
  EXPECT_EQ(writeToDescriptor(fds[1], bytes, 5000), 0);
  ::close(fds[1]);
  reader.join();
  EXPECT_EQ(received.size(), bytes.size());
  EXPECT_EQ(received, bytes);
  ::close(fds[0]);

  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK), 0);
  EXPECT_EQ(writeToDescriptor(fds[1], bytes, 50), EAGAIN);  // nobody reads
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(DescriptorWrite, FailuresAreToldByTheirErrno) {
  SigpipeIgnored quiet;
  struct Case {
    const char* name;
    int (*open)();
    int error;
  } cases[] = {
      {"full device", openFullDevice, ENOSPC},
      {"read-only stand-in", openReadOnlyStandIn, EBADF},
      {"pipe without reader", openPipeWithoutReader, EPIPE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fd = c.open();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(writeToDescriptor(fd, "report\r\n"), c.error);
    ::close(fd);
  }
  EXPECT_EQ(writeToDescriptor(-1, "x"), EBADF);
  EXPECT_EQ(writeToDescriptor(-1, ""), 0);  // nothing to write is no failure
}

}  // namespace
}  // namespace vexlomar
