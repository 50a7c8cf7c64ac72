/*
 * Checks hostStatusOfWin32Error() against a table of Win32 error codes and the HostStatus expected
 * for each.
 */
#include "platform/windows/Win32Status.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace vexlomar {
namespace {

TEST(Win32Status, ErrorCodesMapAsTheirPosixCounterparts) {
  struct Case {
    unsigned long error;
    HostStatus status;
  };
  // Several codes share one status. A malformed name or a bad drive counts as PathNotFound, and
  // NotFound is expected just for ERROR_FILE_NOT_FOUND. The last two rows are device and data
  // errors, which fall to Other.
  const Case cases[] = {
      {ERROR_FILE_NOT_FOUND, HostStatus::NotFound},
      {ERROR_PATH_NOT_FOUND, HostStatus::PathNotFound},
      {ERROR_INVALID_NAME, HostStatus::PathNotFound},
      {ERROR_DIRECTORY, HostStatus::PathNotFound},
      {ERROR_INVALID_DRIVE, HostStatus::PathNotFound},
      {ERROR_BAD_NETPATH, HostStatus::PathNotFound},
      {ERROR_ACCESS_DENIED, HostStatus::AccessDenied},
      {ERROR_WRITE_PROTECT, HostStatus::AccessDenied},
      {ERROR_DELETE_PENDING, HostStatus::AccessDenied},
      {ERROR_SHARING_VIOLATION, HostStatus::Busy},
      {ERROR_LOCK_VIOLATION, HostStatus::Busy},
      {ERROR_USER_MAPPED_FILE, HostStatus::Busy},
      {ERROR_TOO_MANY_OPEN_FILES, HostStatus::TooManyFiles},
      {ERROR_CANNOT_MAKE, HostStatus::TooManyFiles},
      {ERROR_DISK_FULL, HostStatus::DiskFull},
      {ERROR_HANDLE_DISK_FULL, HostStatus::DiskFull},
      {1295 /* ERROR_DISK_QUOTA_EXCEEDED */, HostStatus::DiskFull},
      {ERROR_FILE_TOO_LARGE, HostStatus::DiskFull},
      {ERROR_GEN_FAILURE, HostStatus::Other},
      {ERROR_CRC, HostStatus::Other},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run shows every wrong row, and the
  // printed code tells which row it was.
  for (const Case& c : cases) {
    EXPECT_EQ(hostStatusOfWin32Error(c.error), c.status) << "error " << c.error;
  }
}

}  // namespace
}  // namespace vexlomar
