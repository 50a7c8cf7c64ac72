/*
 * Finds the host entries that a canonical name stands for. directoryOf walks the folders first,
 * and locate or firstPlainFile then match the last component in the directory it reached;
 * plainFiles is given its directory. They all read the kept listings and ask for an entry's
 * details only after its name has matched. What locate learned about entries of unknown kind can
 * be passed on to plainFiles through the Target.
 */
#include "files/DirectorySearch.h"

#include <algorithm>
#include <string_view>

#include "base/RunError.h"

namespace vexlomar {

namespace {

// Entries whose names match, in byte order: where several do, the first one wins. Dot-files
// and names longer than 8.3 have no 8.3 form, so they never match: they are not the board's.
// A folder on the way to a file is matched by its name cut to 8.3.
enum class Part { file, folder };
std::vector<const HostEntry*> matchingNames(const std::vector<HostEntry>& entries, std::string_view part, bool pattern,
                                            Part kind = Part::file) {
  // These pointers refer into the kept listing, so they last only until it is changed or listed
  // again. detailsOf merely marks a directory stale, which leaves them usable while a caller walks
  // the matches.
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

// The hostBase components are joined as they stand; the others are matched against listings,
// except the last, which names the file. For components A, B and X.TXT, two folders are looked up.
FileStatus DirectorySearch::directoryOf(const CanonicalName& name, std::string& directory) {
  directory.clear();
  for (const auto& component : name.hostBase) directory = childPath(directory, component);
  for (std::size_t i = 0; i + 1 < name.components.size(); ++i) {
    const std::vector<HostEntry>* entries = nullptr;
    HostStatus answer = HostStatus::Ok;
    if (FileStatus status = listings_.listing(directory, entries, &answer); !status.ok()) {
      // A directory that may be searched but not read (0711, as home directories often are):
      // gone through by the name as given, as the kernel's own lookup does.
      if (answer != HostStatus::AccessDenied || i >= name.givenCase.size() ||
          !listings_.holdsDirectory(directory, name.givenCase[i])) {
        return status;
      }
      directory = childPath(directory, name.givenCase[i]);
      continue;
    }
    std::string found;
    // A match that is no directory, or has gone since the listing, is passed over for the next one
    // in byte order.
    for (const HostEntry* entry : matchingNames(*entries, name.components[i], false, Part::folder)) {
      std::optional<EntryDetails> details;
      if (FileStatus status = listings_.detailsOf(directory, *entry, false, details); !status.ok()) return status;
      if (details && details->kind == EntryKind::Directory) {
        found = childPath(directory, entry->name);
        break;
      }
    }
    if (found.empty()) return FileStatus::failure(kPathNotFound);
    directory = std::move(found);
  }
  return {};
}

// Finding no match is still a success: target.entry stays empty, and hostPath is built from the
// name as given. A caller has to look at entry to tell the two cases apart.
FileStatus DirectorySearch::locate(const CanonicalName& name, bool forWriting, Target& target) {
  target = Target{};
  if (FileStatus status = directoryOf(name, target.directory); !status.ok()) return status;
  const std::vector<HostEntry>* entries = nullptr;
  if (FileStatus status = listings_.listing(target.directory, entries); !status.ok()) return status;
  for (const HostEntry* entry : matchingNames(*entries, name.components.back(), false)) {
    std::optional<EntryDetails> details;
    if (FileStatus status = listings_.detailsOf(target.directory, *entry, false, details); !status.ok()) {
      return status;
    }
    // The entry has gone since the listing, so the next match gets its chance.
    if (!details) continue;
    // Only an entry the host was asked about is known whole, its read-only bit included.
    if (forWriting && entry->kind == EntryKind::Unknown) target.inspected.emplace_back(entry->name, *details);
    bool plain = details->kind == EntryKind::File;
    // The first match is kept even if it is not a plain file, but a later plain file replaces it.
    // If a directory DATA and a file data both match, DATA is taken first, then data overrides it
    // and ends the search.
    if (plain || !target.entry) {
      target.entry = details;
      target.name = entry->name;
    }
    if (plain) break;
  }
  if (!target.entry) target.name = name.givenCaseName;
  target.hostPath = childPath(target.directory, target.name);
  return {};
}

// Collects the plain files that match, in byte order. An empty list comes back with a success
// status, so the caller must check for it. looked may be null; otherwise it is the Target of an
// earlier locate.
FileStatus DirectorySearch::plainFiles(const std::string& directory, const CanonicalName& name, const Target* looked,
                                       std::vector<PlainFile>& files, bool needReadOnly) {
  files.clear();
  const std::vector<HostEntry>* entries = nullptr;
  if (FileStatus status = listings_.listing(directory, entries); !status.ok()) return status;
  for (const HostEntry* entry : matchingNames(*entries, name.components.back(), name.pattern)) {
    std::optional<EntryDetails> details;
    // The remembered details go by bare entry name, so they apply only if both searches are in the
    // same directory.
    if (looked != nullptr && looked->directory == directory) {
      auto known = std::find_if(looked->inspected.begin(), looked->inspected.end(),
                                [&](const auto& item) { return item.first == entry->name; });
      if (known != looked->inspected.end()) details = known->second;
    }
    // Still empty after this call means the entry has vanished, and the test below leaves it out.
    if (!details) {
      if (FileStatus status = listings_.detailsOf(directory, *entry, needReadOnly, details); !status.ok()) {
        return status;
      }
    }
    // Without needReadOnly the host may not have been asked about the bit, so it is reported as
    // false whatever details says.
    if (details && details->kind == EntryKind::File) files.push_back({entry->name, needReadOnly && details->readOnly});
  }
  return {};
}

// Gives the 8.3 form of the first matching plain file, not its host name. form stays empty with a
// success status when there is none.
FileStatus DirectorySearch::firstPlainFile(const CanonicalName& name, std::string& form) {
  form.clear();
  std::string directory;
  if (FileStatus status = directoryOf(name, directory); !status.ok()) return status;
  const std::vector<HostEntry>* entries = nullptr;
  if (FileStatus status = listings_.listing(directory, entries); !status.ok()) return status;
  for (const HostEntry* entry : matchingNames(*entries, name.components.back(), name.pattern)) {
    std::optional<EntryDetails> details;
    if (FileStatus status = listings_.detailsOf(directory, *entry, false, details); !status.ok()) return status;
    if (details && details->kind == EntryKind::File) {
      // Names without an 8.3 form were left out by matchingNames, so there is a value to
      // dereference.
      form = *hostNameForm(entry->name);
      return {};
    }
  }
  return {};
}

}  // namespace vexlomar
