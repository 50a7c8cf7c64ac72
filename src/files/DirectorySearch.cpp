#include <algorithm>

#include "files/FileChannels.h"
#include "files/HostErrors.h"

// Finding a name's entry on the host: each 8.3 component matched whatever its letter case.
// Names are compared first, and the host is asked about an entry only when its name
// matches and its kind matters; a directory is listed once and the listing kept. So a run
// in a crowded board directory costs one listing and a few inspections.

namespace vexlomar {

namespace {

// Entries whose names match, in byte order: where several do, the first one wins. Dot-files
// and names longer than 8.3 have no 8.3 form, so they never match: they are not the board's.
// A folder on the way to a file is matched by its name cut to 8.3.
enum class Part { file, folder };
std::vector<const HostEntry*> matchingNames(const std::vector<HostEntry>& entries, std::string_view part,
                                            bool pattern, Part kind = Part::file) {
  std::vector<const HostEntry*> matches;
  NameForm form;
  for (const HostEntry& entry : entries) {
    bool match = pattern                ? hostNameForm(entry.name, form) && matchesPattern(part, form.view())
                 : kind == Part::folder ? sameHostDirectoryForm(entry.name, part)
                                        : sameHostNameForm(entry.name, part);
    if (match) matches.push_back(&entry);
  }
  std::sort(matches.begin(), matches.end(), [](const HostEntry* a, const HostEntry* b) { return a->name < b->name; });
  return matches;
}

}  // namespace

// The directory a canonical name's file name part lives in.
std::string FileChannels::resolveDirectory(const CanonicalName& name) {
  std::string directory;
  for (const auto& component : name.hostBase) directory = childPath(directory, component);
  for (std::size_t i = 0; i + 1 < name.components.size(); ++i) {
    std::string found;
    for (const HostEntry* entry : matchingNames(listings_.listing(directory), name.components[i], false, Part::folder)) {
      std::optional<EntryDetails> details = listings_.detailsOf(directory, *entry, false);
      if (details && details->kind == EntryKind::Directory) {
        found = childPath(directory, entry->name);
        break;
      }
    }
    if (found.empty()) fail(kPathNotFound);
    directory = std::move(found);
  }
  return directory;
}

FileChannels::Target FileChannels::locate(const CanonicalName& name, bool forWriting) {
  Target target;
  target.directory = resolveDirectory(name);
  // A plain file wins over a directory or device of the same 8.3 name.
  for (const HostEntry* entry : matchingNames(listings_.listing(target.directory), name.components.back(), false)) {
    std::optional<EntryDetails> details = listings_.detailsOf(target.directory, *entry, forWriting);
    if (!details) continue;
    if (forWriting) target.inspected.emplace_back(entry->name, *details);
    bool plain = details->kind == EntryKind::File;
    if (plain || !target.entry) {
      target.entry = details;
      target.name = entry->name;
    }
    if (plain) break;
  }
  if (!target.entry) target.name = name.givenCaseName;
  target.hostPath = childPath(target.directory, target.name);
  return target;
}

// The plain files a name or pattern matches, each with whether it is read-only. What a look
// for writing in the same directory has just found of an entry is not asked again.
std::vector<std::pair<std::string, bool>> FileChannels::plainFiles(const std::string& directory,
                                                                   const CanonicalName& name, const Target* looked) {
  std::vector<std::pair<std::string, bool>> files;
  for (const HostEntry* entry : matchingNames(listings_.listing(directory), name.components.back(), name.pattern)) {
    std::optional<EntryDetails> details;
    if (looked != nullptr && looked->directory == directory) {
      auto known = std::find_if(looked->inspected.begin(), looked->inspected.end(),
                                [&](const auto& item) { return item.first == entry->name; });
      if (known != looked->inspected.end()) details = known->second;
    }
    if (!details) details = listings_.detailsOf(directory, *entry, true);
    if (details && details->kind == EntryKind::File) files.emplace_back(entry->name, details->readOnly);
  }
  return files;
}

void FileChannels::deleteFile(std::string_view nameOrPattern) {
  CanonicalName canonical = canonicalName(nameOrPattern, listings_.currentDirectory());
  if (!canonical.hasFileName()) fail(kBadFileName);
  std::string directory = resolveDirectory(canonical);
  std::vector<std::pair<std::string, bool>> files = plainFiles(directory, canonical);
  if (files.empty()) fail(kFileNotFound);
  // Every match is checked before the first is deleted, so a refusal leaves all in place.
  for (const auto& [name, readOnly] : files) {
    if (channels_.openOn(childPath(directory, name))) fail(kFileAlreadyOpen);
    if (readOnly) fail(kPathFileAccessError);
  }
  for (const auto& [name, readOnly] : files) {
    HostStatus status = host_.remove(childPath(directory, name));
    if (status != HostStatus::Ok) listings_.markStale(directory);
    switch (status) {
      case HostStatus::Ok: listings_.noteRemoved(directory, name); break;
      case HostStatus::AccessDenied: fail(kPathFileAccessError);
      case HostStatus::PathNotFound: fail(kPathNotFound);
      default: fail(kFileNotFound);
    }
  }
}

std::string FileChannels::findFile(std::string_view nameOrPattern) {
  CanonicalName canonical = canonicalName(nameOrPattern, listings_.currentDirectory());
  if (!canonical.hasFileName()) {
    canonical.components.back() = "*.*";
    canonical.pattern = true;
  }
  std::string directory = resolveDirectory(canonical);
  const std::vector<HostEntry>& entries = listings_.listing(directory);
  for (const HostEntry* entry : matchingNames(entries, canonical.components.back(), canonical.pattern)) {
    std::optional<EntryDetails> details = listings_.detailsOf(directory, *entry, false);
    if (details && details->kind == EntryKind::File) return *hostNameForm(entry->name);
  }
  return "";
}

void FileChannels::forgetListings() { listings_.forget(); }

}  // namespace vexlomar
