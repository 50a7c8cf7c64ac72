#include "files/HostErrors.h"

#include <array>
#include <cstddef>

namespace vexlomar {

namespace {

constexpr std::size_t kAnswers = static_cast<std::size_t>(HostStatus::Other) + 1;
constexpr std::size_t kCalls = static_cast<std::size_t>(HostCall::Removing) + 1;

// The numbers, as the table writes them: 53 "File not found", 61 "Disk full", 67 "Too many
// files", 70 "Permission denied", 75 "Path/File access error", 76 "Path not found".
static_assert(kFileNotFound == 53 && kDiskFull == 61 && kTooManyFiles == 67 && kPermissionDenied == 70 &&
              kPathFileAccessError == 75 && kPathNotFound == 76);

// A row for each call, a column for each answer but Ok, which is never a failure.
//
// - An opening that finds no room says "Too many files": the new file could not be entered
//   in the directory. Once a file is being stored, no space or quota is "Disk full", at its
//   writes, its flush and close, its putting in place and its folder's flush.
// - Any other refusal while a file is stored, from its flush on (a failing disk's input/output
//   error, say), is "Path/File access error": the file system refused to take it.
// - What another program holds is "Permission denied" wherever a file is opened, read,
//   written or put in place; so is a path the trust rules refuse (a directory or link on the
//   way that a user other than root could change, for a run as root), wherever it is met.
// - A refused opening for a reason not listed: input "File not found", output "Too many
//   files", a record file "Path/File access error". A refused deletion that is not the
//   file's protection (or a missing directory) is "File not found".
//
// An opening's NotFound is the creation of the new file, whose directory has gone; a file
// found by the listing and gone at its opening is written as a new one before this table.
// clang-format off
constexpr std::array<std::array<int, kAnswers - 1>, kCalls> kErrors = {{
    //                 NotFound PathNotFound AccessDenied Busy TooManyFiles DiskFull AlreadyExists Untrusted Other
    /* Listing */        {76,       76,          75,       70,     67,        75,         75,          70,     75},
    /* Inspecting */     { 0,        0,           0,        0,     67,         0,          0,          70,      0},
    /* OpeningInput */   {53,       76,          75,       70,     67,        67,         75,          70,     53},
    /* OpeningOutput */  {76,       76,          75,       70,     67,        67,         75,          70,     67},
    /* OpeningRecord */  {76,       76,          75,       70,     67,        67,         75,          70,     75},
    /* Transfer */       {75,       75,          75,       70,     75,        61,         75,          70,     75},
    /* WritingBack */    {75,       75,          75,       70,     75,        61,         75,          70,     75},
    /* Replacing */      {76,       76,          75,       70,     67,        61,         75,          70,     75},
    /* FlushingFolder */ {75,       75,          75,       70,     67,        61,         75,          70,     75},
    /* Removing */       {53,       76,          75,       53,     53,        53,         53,          70,     53},
}};
// clang-format on

}  // namespace

int errorFor(HostCall call, HostStatus answer) noexcept {
  if (answer == HostStatus::Ok) return 0;
  return kErrors[static_cast<std::size_t>(call)][static_cast<std::size_t>(answer) - 1];
}

}  // namespace vexlomar
