/*
 * Checks errorFor, which turns a failed host call into the error number the running program sees.
 * The number depends on two things together, what was being done and how the host answered, so
 * neither can be tested alone. A table pins chosen pairs one by one, then two sweeps hold the
 * answer fixed and vary the call. The tests share no state and touch no real files, so rows can be
 * added in any order.
 */
#include "files/HostErrors.h"

#include <gtest/gtest.h>

namespace vexlomar {
namespace {

struct NamingCase {
  const char* what;
  // The call and the answer together form the key; the same answer may stand in several rows with
  // different errors.
  HostCall call;
  HostStatus answer;
  // Zero means that the answer is not reported as an error at all, as for an entry that cannot be
  // looked at.
  int error;
};

// Each failure gets the message for what failed: once a file is being stored, no space or
// quota is a full disk, at its writes, flushes, putting in place and its folder's flush; any
// other refusal from its flush on is an access error; a refused opening keeps its own meanings.
TEST(HostErrors, EachFailureIsNamedForWhatFailed) {
  // DiskFull shows why the call matters: during Transfer it gives kDiskFull, but while
  // OpeningOutput it gives kTooManyFiles. Other likewise gives kFileNotFound, kTooManyFiles or
  // kPathFileAccessError for an input, output or record opening.
  const NamingCase cases[] = {
      {"a write, no space", HostCall::Transfer, HostStatus::DiskFull, kDiskFull},
      {"the file's flush or close, no space or quota", HostCall::WritingBack, HostStatus::DiskFull, kDiskFull},
      {"the file's flush or close, input/output error", HostCall::WritingBack, HostStatus::Other, kPathFileAccessError},
      {"the file's flush or close, refused", HostCall::WritingBack, HostStatus::AccessDenied, kPathFileAccessError},
      {"the rename, no space", HostCall::Replacing, HostStatus::DiskFull, kDiskFull},
      {"the folder's flush after the rename, no space", HostCall::FlushingFolder, HostStatus::DiskFull, kDiskFull},
      {"the folder's flush after the rename, input/output error", HostCall::FlushingFolder, HostStatus::Other,
       kPathFileAccessError},
      {"the folder's flush, no handle to open it with", HostCall::FlushingFolder, HostStatus::TooManyFiles,
       kTooManyFiles},
      {"the rename, input/output error", HostCall::Replacing, HostStatus::Other, kPathFileAccessError},
      {"the rename, refused", HostCall::Replacing, HostStatus::AccessDenied, kPathFileAccessError},
      {"the rename, name taken since the look", HostCall::Replacing, HostStatus::AlreadyExists, kPathFileAccessError},
      {"a read or write, refused", HostCall::Transfer, HostStatus::AccessDenied, kPathFileAccessError},
      {"the new file, no room for its entry", HostCall::OpeningOutput, HostStatus::DiskFull, kTooManyFiles},
      {"the new file, its directory gone", HostCall::OpeningOutput, HostStatus::NotFound, kPathNotFound},
      {"an input file, gone", HostCall::OpeningInput, HostStatus::NotFound, kFileNotFound},
      {"an input file, refused otherwise", HostCall::OpeningInput, HostStatus::Other, kFileNotFound},
      {"an output file, refused otherwise", HostCall::OpeningOutput, HostStatus::Other, kTooManyFiles},
      {"a record file, refused otherwise", HostCall::OpeningRecord, HostStatus::Other, kPathFileAccessError},
      {"a record file, no handles left", HostCall::OpeningRecord, HostStatus::TooManyFiles, kTooManyFiles},
      {"a listing, directory gone", HostCall::Listing, HostStatus::NotFound, kPathNotFound},
      {"a listing that fails part way", HostCall::Listing, HostStatus::Other, kPathFileAccessError},
      {"an entry that cannot be looked at", HostCall::Inspecting, HostStatus::AccessDenied, 0},
      {"an entry looked at without handles", HostCall::Inspecting, HostStatus::TooManyFiles, kTooManyFiles},
      {"a deletion the file's protection refuses", HostCall::Removing, HostStatus::AccessDenied, kPathFileAccessError},
      {"a deletion refused otherwise", HostCall::Removing, HostStatus::Busy, kFileNotFound},
  };
  for (const NamingCase& c : cases) EXPECT_EQ(errorFor(c.call, c.answer), c.error) << c.what;
}

TEST(HostErrors, AnotherProgramsHoldIsPermissionDeniedWhereverAFileIsUsedAndOkNeverFails) {
  // Inspecting and Removing are left out on purpose: the table above expects a Busy deletion to
  // give kFileNotFound, so adding Removing here would contradict it.
  for (HostCall call : {HostCall::Listing, HostCall::OpeningInput, HostCall::OpeningOutput, HostCall::OpeningRecord,
                        HostCall::Transfer, HostCall::WritingBack, HostCall::Replacing, HostCall::FlushingFolder}) {
    EXPECT_EQ(errorFor(call, HostStatus::Busy), kPermissionDenied) << static_cast<int>(call);
  }
  // Counting up from 0 relies on Removing being the last enumerator; a call declared after it
  // would go unchecked until this bound is moved.
  for (int call = 0; call <= static_cast<int>(HostCall::Removing); ++call) {
    EXPECT_EQ(errorFor(static_cast<HostCall>(call), HostStatus::Ok), 0) << call;
  }
}

}  // namespace
}  // namespace vexlomar
