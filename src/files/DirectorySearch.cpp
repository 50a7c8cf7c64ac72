#include <algorithm>

#include "files/Channel.h"

// Finding a name's entry on the host: each 8.3 component matched whatever its letter case.

namespace vexlomar {

namespace {

// The directory a canonical name's file name part lives in, each 8.3 component matched
// case-insensitively; the first host name in byte order wins among several.
std::string resolveDirectory(HostFileSystem& host, const CanonicalName& name,
                             std::vector<HostEntry>& entries) {
  std::string directory;
  for (const auto& component : name.hostBase) directory = childPath(directory, component);
  auto listing = [&](const std::string& path) {
    entries.clear();
    HostStatus status = host.list(path.empty() ? "/" : path, entries);
    if (status != HostStatus::Ok) fail(errorForListing(status));
    std::sort(entries.begin(), entries.end(),
              [](const HostEntry& a, const HostEntry& b) { return a.name < b.name; });
  };
  listing(directory);
  for (std::size_t i = 0; i + 1 < name.components.size(); ++i) {
    auto found = std::find_if(entries.begin(), entries.end(), [&](const HostEntry& entry) {
      if (!entry.directory || isHidden(entry)) return false;
      auto form = hostNameForm(entry.name);
      return form && *form == name.components[i];
    });
    if (found == entries.end()) fail(kPathNotFound);
    directory = childPath(directory, found->name);
    listing(directory);
  }
  return directory;
}

// Plain, visible files of a directory listing that a name or pattern matches, in byte order.
std::vector<const HostEntry*> plainMatches(const std::vector<HostEntry>& entries, std::string_view filePart,
                                           bool pattern) {
  std::vector<const HostEntry*> matches;
  for (const auto& entry : entries) {
    if (!entry.regularFile || isHidden(entry)) continue;
    auto form = hostNameForm(entry.name);
    if (!form) continue;
    if (pattern ? matchesPattern(filePart, *form) : *form == filePart) matches.push_back(&entry);
  }
  return matches;
}

}  // namespace

FileChannels::Target FileChannels::locate(const CanonicalName& name) {
  Target target;
  std::vector<HostEntry> entries;
  target.directory = resolveDirectory(host_, name, entries);
  const std::string& filePart = name.components.back();
  // A plain file wins over a directory or device of the same 8.3 name.
  const HostEntry* best = nullptr;
  for (const auto& entry : entries) {
    if (isHidden(entry)) continue;
    auto form = hostNameForm(entry.name);
    if (!form || *form != filePart) continue;
    if (entry.regularFile) {
      best = &entry;
      break;
    }
    if (!best) best = &entry;
  }
  if (best) {
    target.entry = *best;
    target.hostPath = childPath(target.directory, best->name);
  } else {
    target.hostPath = childPath(target.directory, name.givenCaseName);
  }
  return target;
}

void FileChannels::deleteFile(std::string_view nameOrPattern) {
  CanonicalName canonical = canonicalName(nameOrPattern, host_.currentDirectory());
  if (!canonical.hasFileName()) fail(kBadFileName);
  std::vector<HostEntry> entries;
  std::string directory = resolveDirectory(host_, canonical, entries);
  auto matches = plainMatches(entries, canonical.components.back(), canonical.pattern);
  if (matches.empty()) fail(kFileNotFound);
  // Every match is checked before the first is deleted, so a refusal leaves all in place.
  for (const HostEntry* match : matches) {
    if (openOn(childPath(directory, match->name))) fail(kFileAlreadyOpen);
    if (match->readOnly) fail(kPathFileAccessError);
  }
  for (const HostEntry* match : matches) {
    switch (host_.remove(childPath(directory, match->name))) {
      case HostStatus::Ok: break;
      case HostStatus::AccessDenied: fail(kPathFileAccessError);
      case HostStatus::PathNotFound: fail(kPathNotFound);
      default: fail(kFileNotFound);
    }
  }
}

std::string FileChannels::findFile(std::string_view nameOrPattern) {
  CanonicalName canonical = canonicalName(nameOrPattern, host_.currentDirectory());
  if (!canonical.hasFileName()) {
    canonical.components.back() = "*.*";
    canonical.pattern = true;
  }
  std::vector<HostEntry> entries;
  resolveDirectory(host_, canonical, entries);
  auto matches = plainMatches(entries, canonical.components.back(), canonical.pattern);
  if (matches.empty()) return "";
  return *hostNameForm(matches.front()->name);
}

}  // namespace vexlomar
