#pragma once

// Finding a name's entry on the host: each 8.3 component matched whatever its letter case.
// Names are compared first, and the host is asked about an entry only when its name
// matches and its kind matters; a directory is listed once and the listing kept. So a run
// in a crowded board directory costs one listing and a few inspections.
//
// Entries whose names match are taken in byte order: where several do, the first one wins.
// Dot-files have no 8.3 form, so they never match: they stand for hidden files.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/DirectoryListings.h"
#include "files/FileNames.h"
#include "files/FileStatus.h"
#include "files/HostFileSystem.h"

namespace vexlomar {

// Where a name for opening leads on the host.
struct Target {
  std::string directory;  // host path of the directory, "" for the root
  // None: nothing holds the name, so a new file is made. Its kind only: whether the file is
  // read-only is for the opening to tell.
  std::optional<EntryDetails> entry;
  std::string name;  // in the directory: the matching entry's, or the new file's
  std::string hostPath;
  // What the host told of each entry the look asked it about, so that one opening asks only
  // once.
  std::vector<std::pair<std::string, EntryDetails>> inspected;
};

struct PlainFile {
  std::string name;  // as the directory holds it
  bool readOnly = false;
};

class DirectorySearch {
 public:
  explicit DirectorySearch(DirectoryListings& listings) : listings_(listings) {}

  // The host directory that a name's file name part lives in; "Path not found" when one of
  // its directories matches no directory.
  FileStatus directoryOf(const CanonicalName& name, std::string& directory);
  // Where a name leads: a plain file wins over a directory or device of the same 8.3 name.
  // Whether the file is read-only is not asked here: an opening tells that of the file it
  // opened. For writing, what the host was asked of an entry is kept in the target.
  FileStatus locate(const CanonicalName& name, bool forWriting, Target& target);
  // The plain files a name or pattern matches in the directory, each with whether it is
  // read-only (unless the caller needs no answer to that: then false). What a look for
  // writing in the same directory has just found of an entry is not asked again.
  FileStatus plainFiles(const std::string& directory, const CanonicalName& name, const Target* looked,
                        std::vector<PlainFile>& files, bool needReadOnly = true);
  // The upper-case 8.3 form of the first plain file a name or pattern matches; "" when none does.
  FileStatus firstPlainFile(const CanonicalName& name, std::string& form);

 private:
  DirectoryListings& listings_;
};

}  // namespace vexlomar
