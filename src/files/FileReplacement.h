#pragma once

// Files written whole or not at all. What a channel writes goes to a new file beside the one
// named: a dot-file, which no 8.3 name or pattern ever finds, called after the file it will
// become and a word no one can guess, made by the very call that names it. At closing it is
// flushed to the disk, closed, and put in the named file's place in one step; until then the
// old file is there as it was. A failed write throws the new file away. A run killed before
// its closing leaves the new file behind, which the next run that writes the same name
// removes, once the host tells that no live run is writing it.

#include <memory>
#include <string>
#include <vector>

#include "files/DirectoryListings.h"
#include "files/FileStatus.h"
#include "files/HostErrors.h"
#include "files/HostFileSystem.h"

namespace vexlomar {

class FileReplacement {
 public:
  // What the name found decides what the closing replaces.
  struct Plan {
    std::string directory;                // host path of the directory, "" for the root
    std::string name;                     // the name the new file takes there
    bool mayReplace = false;              // that name is taken by the file being replaced
    std::vector<std::string> superseded;  // other files of the name, removed once it is in place
  };

  FileReplacement(HostFileSystem& host, DirectoryListings& listings, Plan plan)
      : host_(host), listings_(listings), plan_(std::move(plan)) {}

  // Makes the new file, empty, opened in this mode, after removing what earlier runs left
  // of it; a refusal is the error the opening's row of host answers gives. With the file
  // found (held open by the caller), the new one takes its rights; without one, a name the
  // listing does not show is first checked to be free.
  FileStatus start(HostCall opening, HostOpenMode mode, const HostFile* found);
  bool started() const { return !temporaryPath_.empty(); }
  // Only once started.
  HostFile& file() { return *file_; }
  // Keeps the file found open until the new one takes its place, so that what refused its
  // opening goes on refusing others meanwhile.
  void hold(std::unique_ptr<HostFile> found) { held_ = std::move(found); }

  // The new file takes its place (nothing happens when none was started). After a failure
  // the new file is not there any more and the old one is as it was, but for a failure of the
  // folder's flush alone, marked inPlace: the new file has taken its name by then.
  FileStatus commit() noexcept;
  // The new file is thrown away.
  void discard() noexcept;

 private:
  FileStatus removeLeftovers();
  void removeSuperseded();

  HostFileSystem& host_;
  DirectoryListings& listings_;
  Plan plan_;
  std::unique_ptr<HostFile> file_;  // the new file, while it is written
  std::unique_ptr<HostFile> held_;  // the file found, until the new one takes its place
  std::string temporaryPath_;       // the new file; "" while none is started
};

}  // namespace vexlomar
