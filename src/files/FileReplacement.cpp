#include "files/FileReplacement.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "base/RunError.h"
#include "files/FileNames.h"

namespace vexlomar {

namespace {

constexpr char kTemporaryMark = '~';
// A name taken is tried again under another word; only a host without a random source
// would clash this often.
constexpr int kNameAttempts = 16;

// ".BULLET1.ASC~3f9c..." for a file that becomes bullet1.asc, whatever its letter case.
bool isTemporaryFor(std::string_view hostName, std::string_view form) {
  if (hostName.size() < 3 || hostName.front() != '.') return false;
  std::size_t mark = hostName.rfind(kTemporaryMark);
  if (mark == std::string_view::npos || mark < 2 || mark + 1 == hostName.size()) return false;
  std::optional<std::string> own = hostNameForm(hostName.substr(1, mark - 1));
  return own && *own == form;
}

}  // namespace

FileStatus FileReplacement::start(HostCall opening, HostOpenMode mode, const HostFile* found) {
  if (!plan_.mayReplace && found == nullptr) {
    // A name the listing does not show may still be taken (a device's name, a hidden file):
    // refused now, as its creation would be, rather than after the file is written.
    EntryDetails details;
    if (host_.inspect(childPath(plan_.directory, plan_.name), details) == HostStatus::Ok) {
      listings_.markStale(plan_.directory);
      return FileStatus::failure(kPathFileAccessError);
    }
  }
  if (FileStatus status = removeLeftovers(); !status.ok()) return status;
  std::unique_ptr<HostFile> file;
  std::string path;
  HostStatus status = HostStatus::AlreadyExists;
  // Whatever holds a name already (planted, or another run's) is never removed or written:
  // the file is made under another.
  for (int attempt = 0; attempt < kNameAttempts && status == HostStatus::AlreadyExists; ++attempt) {
    path = childPath(plan_.directory, "." + plan_.name + kTemporaryMark + host_.newFileTag());
    status = host_.open(path, mode, HostOpening::CreateNew, file);
  }
  if (status != HostStatus::Ok) {
    if (status == HostStatus::NotFound || status == HostStatus::PathNotFound) listings_.markStale(plan_.directory);
    return statusOf(opening, status);
  }
  temporaryPath_ = std::move(path);
  file_ = std::move(file);
  if (found != nullptr) {
    if (HostStatus rights = file_->takeRightsOf(*found); rights != HostStatus::Ok) {
      discard();
      return statusOf(HostCall::Transfer, rights);
    }
  }
  return {};
}

FileStatus FileReplacement::removeLeftovers() {
  std::optional<std::string> form = hostNameForm(plan_.name);
  if (!form) return {};
  const std::vector<HostEntry>* entries = nullptr;
  if (FileStatus status = listings_.listing(plan_.directory, entries); !status.ok()) return status;
  std::vector<std::string> leftovers;
  for (const HostEntry& entry : *entries) {
    if (isTemporaryFor(entry.name, *form)) leftovers.push_back(entry.name);
  }
  for (const std::string& leftover : leftovers) {
    // One that cannot be removed, or that a live run is writing, stays hidden and harmless;
    // the new file gets a name of its own.
    if (host_.removeLeftover(childPath(plan_.directory, leftover)) == HostStatus::Ok) {
      listings_.noteRemoved(plan_.directory, leftover);
    }
  }
  return {};
}

FileStatus FileReplacement::commit() noexcept {
  if (!started()) return {};
  FileStatus outcome;
  try {
    if (HostStatus status = file_->sync(); status != HostStatus::Ok) {
      outcome = statusOf(HostCall::WritingBack, status);
    } else if (status = file_->close(); status != HostStatus::Ok) {
      outcome = statusOf(HostCall::WritingBack, status);
    } else {
      file_.reset();
      held_.reset();  // a host may refuse to replace a file that is still open
      bool inPlace = false;
      status = host_.replace(temporaryPath_, childPath(plan_.directory, plan_.name), plan_.mayReplace, inPlace);
      if (!inPlace) {
        listings_.markStale(plan_.directory);
        outcome = statusOf(HostCall::Replacing, status);
      } else {
        // In place, whether or not its folder then reached the disk: the old file is gone, and
        // so go the other files of the name.
        temporaryPath_.clear();
        listings_.noteCreated(plan_.directory, plan_.name);
        removeSuperseded();
        if (status != HostStatus::Ok) outcome = statusOf(HostCall::FlushingFolder, status).asInPlace();
      }
    }
  } catch (...) {
    outcome = FileStatus::failure(kOutOfStringSpace);  // memory ran out: nothing else here throws
  }
  if (!outcome.ok()) discard();
  return outcome;
}

// The other files of the name go only once the new one is in place. A disk that ignores
// letter case has replaced one of them already, and may have kept its spelling: that entry
// is renamed to the name as given, and only names shown beside the new one are removed.
void FileReplacement::removeSuperseded() {
  if (plan_.superseded.empty()) return;
  const std::string directory = plan_.directory.empty() ? "/" : plan_.directory;
  std::vector<HostEntry> now;
  if (host_.list(directory, now) != HostStatus::Ok) return;
  auto shown = [&](const std::string& name) {
    return std::any_of(now.begin(), now.end(), [&](const HostEntry& item) { return item.name == name; });
  };
  bool inPlace = shown(plan_.name);
  for (const std::string& name : plan_.superseded) {
    if (!shown(name)) continue;
    listings_.noteRemoved(plan_.directory, name);
    if (!inPlace) {
      // Renamed is in place, whether or not the folder's flush after it then went well.
      (void)host_.replace(childPath(plan_.directory, name), childPath(plan_.directory, plan_.name), true, inPlace);
      continue;
    }
    (void)host_.remove(childPath(plan_.directory, name));
  }
}

void FileReplacement::discard() noexcept {
  file_.reset();
  held_.reset();
  if (!temporaryPath_.empty()) (void)host_.remove(temporaryPath_);
  temporaryPath_.clear();
}

}  // namespace vexlomar
