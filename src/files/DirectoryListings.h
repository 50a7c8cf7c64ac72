#pragma once

// The directory listings the file layer keeps, and when they go stale.
//
// A directory is listed once and the listing kept, with the layer's own creations and
// deletions applied, so a run lists its board directory once however crowded it is. What
// others change is seen only after forget(): the caller forgets the listings where it has
// waited (for a person, say) and the directories may have changed meanwhile. A directory
// whose listing the host contradicts (an entry gone, a name taken) is marked stale and
// listed again at the next look. Listings are kept by path: one directory reached by two
// paths (through a link) is two. The current directory is asked for once too, and again
// after forget().

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "files/FileStatus.h"
#include "files/HostFileSystem.h"

namespace vexlomar {

inline std::string childPath(const std::string& directory, const std::string& name) { return directory + "/" + name; }

class DirectoryListings {
 public:
  explicit DirectoryListings(HostFileSystem& host) : host_(host) {}

  // The directory's entries, by its host path ("" for the root), kept until the next
  // change that makes them stale.
  FileStatus listing(const std::string& directory, const std::vector<HostEntry>*& entries,
                     HostStatus* answer = nullptr);
  // Whether the directory holds a directory under exactly this name, asked of the host
  // directly: for a directory that may be searched but not listed.
  bool holdsDirectory(const std::string& directory, const std::string& name);
  // What the entry of a kept listing is, asking the host only where the listing does not
  // tell: its kind is unknown, or it is a plain file and whether it is read-only matters.
  // None when the entry has gone since the listing, which marks the directory stale.
  FileStatus detailsOf(const std::string& directory, const HostEntry& entry, bool needReadOnly,
                       std::optional<EntryDetails>& details);
  const std::vector<std::string>& currentDirectory();

  // The layer's own changes, applied to a kept listing.
  void noteCreated(const std::string& directory, const std::string& name);
  void noteRemoved(const std::string& directory, const std::string& name);
  // The host has contradicted the kept listing: it is listed again at the next look.
  void markStale(const std::string& directory) { contradicted_.insert(directory); }
  void forget();

 private:
  HostFileSystem& host_;
  std::map<std::string, std::vector<HostEntry>> listings_;  // by host path of the directory
  std::set<std::string> contradicted_;
  std::optional<std::vector<std::string>> currentDirectory_;
};

}  // namespace vexlomar
