#include "files/DirectoryListings.h"

#include <algorithm>

#include "files/HostErrors.h"

namespace vexlomar {

const std::vector<HostEntry>& DirectoryListings::listing(const std::string& directory) {
  HostStatus status = HostStatus::Ok;
  const std::vector<HostEntry>* entries = tryListing(directory, status);
  if (entries == nullptr) failOpening(status, directory.empty() ? "/" : directory, errorForListing(status));
  return *entries;
}

const std::vector<HostEntry>* DirectoryListings::tryListing(const std::string& directory, HostStatus& status) {
  status = HostStatus::Ok;
  if (contradicted_.erase(directory) > 0) listings_.erase(directory);
  auto kept = listings_.find(directory);
  if (kept != listings_.end()) return &kept->second;
  std::vector<HostEntry> entries;
  status = host_.list(directory.empty() ? "/" : directory, entries);
  if (status != HostStatus::Ok) return nullptr;
  return &listings_.emplace(directory, std::move(entries)).first->second;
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

std::optional<EntryDetails> DirectoryListings::detailsOf(const std::string& directory, const HostEntry& entry,
                                                         bool needReadOnly) {
  // Only a plain file can be read-only in a way that matters; anything else is refused anyway.
  if (entry.kind != EntryKind::Unknown && (entry.kind != EntryKind::File || !needReadOnly)) {
    return EntryDetails{entry.kind, false};
  }
  EntryDetails details;
  switch (host_.inspect(childPath(directory, entry.name), details)) {
    case HostStatus::Ok: return details;
    case HostStatus::Untrusted: failUntrusted(childPath(directory, entry.name));
    case HostStatus::NotFound:
    case HostStatus::PathNotFound:
      // Gone since the listing. The listing is still being walked, so it is renewed later.
      markStale(directory);
      return std::nullopt;
    case HostStatus::TooManyFiles: fail(kTooManyFiles);  // the look itself needs handles
    default: return EntryDetails{EntryKind::Other, false};
  }
}

}  // namespace vexlomar
