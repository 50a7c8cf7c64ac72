#include "files/DirectoryListings.h"

#include <algorithm>

#include "files/HostErrors.h"

namespace vexlomar {

FileStatus DirectoryListings::listing(const std::string& directory, const std::vector<HostEntry>*& entries,
                                      HostStatus* answer) {
  if (answer != nullptr) *answer = HostStatus::Ok;
  if (contradicted_.erase(directory) > 0) listings_.erase(directory);
  auto kept = listings_.find(directory);
  if (kept == listings_.end()) {
    std::vector<HostEntry> listed;
    HostStatus status = host_.list(directory.empty() ? "/" : directory, listed);
    if (answer != nullptr) *answer = status;
    if (status != HostStatus::Ok) return statusOf(HostCall::Listing, status);
    kept = listings_.emplace(directory, std::move(listed)).first;
  }
  entries = &kept->second;
  return {};
}

bool DirectoryListings::holdsDirectory(const std::string& directory, const std::string& name) {
  EntryDetails details;
  return host_.inspect(childPath(directory, name), details) == HostStatus::Ok && details.kind == EntryKind::Directory;
}

void DirectoryListings::noteCreated(const std::string& directory, const std::string& name) {
  auto kept = listings_.find(directory);
  if (kept == listings_.end()) return;
  std::vector<HostEntry>& entries = kept->second;
  auto same = [&](const HostEntry& entry) { return entry.name == name; };
  if (std::none_of(entries.begin(), entries.end(), same)) entries.push_back({name, EntryKind::File});
}

void DirectoryListings::noteRemoved(const std::string& directory, const std::string& name) {
  auto kept = listings_.find(directory);
  if (kept == listings_.end()) return;
  std::vector<HostEntry>& entries = kept->second;
  auto gone = std::find_if(entries.begin(), entries.end(), [&](const HostEntry& entry) { return entry.name == name; });
  if (gone == entries.end()) return;
  *gone = std::move(entries.back());
  entries.pop_back();
}

void DirectoryListings::forget() {
  listings_.clear();
  contradicted_.clear();
  currentDirectory_.reset();
}

// Asked of the host once, like a listing: the run never changes its directory.
const std::vector<std::string>& DirectoryListings::currentDirectory() {
  if (!currentDirectory_) currentDirectory_ = host_.currentDirectory();
  return *currentDirectory_;
}

FileStatus DirectoryListings::detailsOf(const std::string& directory, const HostEntry& entry, bool needReadOnly,
                                        std::optional<EntryDetails>& details) {
  details.reset();
  // Only a plain file can be read-only in a way that matters; anything else is refused anyway.
  if (entry.kind != EntryKind::Unknown && (entry.kind != EntryKind::File || !needReadOnly)) {
    details = EntryDetails{entry.kind, false};
    return {};
  }
  EntryDetails found;
  HostStatus status = host_.inspect(childPath(directory, entry.name), found);
  if (status == HostStatus::Ok) {
    details = found;
  } else if (status == HostStatus::NotFound || status == HostStatus::PathNotFound) {
    // Gone since the listing. The listing is still being walked, so it is renewed later.
    markStale(directory);
  } else {
    // The look itself may need handles; anything else makes an entry the run cannot use.
    if (FileStatus failed = statusOf(HostCall::Inspecting, status); !failed.ok()) return failed;
    details = EntryDetails{EntryKind::Other, false};
  }
  return {};
}

}  // namespace vexlomar
