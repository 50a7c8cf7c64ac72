#include <algorithm>

#include "files/Channel.h"
#include "files/FileChannels.h"
#include "files/HostErrors.h"

// Files written whole or not at all. What a channel writes goes to a new file beside the one
// named: a dot-file, which no 8.3 name or pattern ever finds, called after the file it will
// become and a word no one can guess, made by the very call that names it. At closing it is
// flushed to the disk, closed, and put in the named file's place in one step; until then the
// old file is there as it was. A failed write throws the new file away. A run killed before
// its closing leaves the new file behind, which the next run that writes the same name
// removes, once the host tells that no live run is writing it.

namespace vexlomar {

namespace {

constexpr char kTemporaryMark = '~';
constexpr std::size_t kCopyBlock = 65536;
// A name taken is tried again under another word; only a host without a random source
// would clash this often.
constexpr int kNameAttempts = 16;

// ".BULLET1.ASC~1234" for a file that becomes bullet1.asc, whatever its letter case.
bool isTemporaryFor(std::string_view hostName, std::string_view form) {
  if (hostName.size() < 3 || hostName.front() != '.') return false;
  std::size_t mark = hostName.rfind(kTemporaryMark);
  if (mark == std::string_view::npos || mark < 2 || mark + 1 == hostName.size()) return false;
  std::optional<std::string> own = hostNameForm(hostName.substr(1, mark - 1));
  return own && *own == form;
}

}  // namespace

// What the name finds decides what the closing replaces. For a file made anew, every file
// the name matches is checked as deleteFile would check it, before anything is written.
void FileChannels::prepareReplacement(const CanonicalName& name, const Target& target, FoundFiles found,
                                      Channel& entry) {
  entry.directory = target.directory;
  if (found == FoundFiles::kept || !target.entry) {
    entry.finalName = target.entry ? target.name : name.givenCaseName;
    entry.mayReplace = target.entry.has_value();
    return;
  }
  entry.finalName = name.givenCaseName;
  for (const auto& [file, readOnly] : plainFiles(target.directory, name, &target)) {
    if (channels_.openOn(childPath(target.directory, file))) fail(kFileAlreadyOpen);
    if (readOnly) fail(kPathFileAccessError);
    // On a disk that ignores letter case the name as given leads to the old file whatever
    // its spelling, so any match is replaced.
    entry.mayReplace = true;
    if (file != entry.finalName) entry.superseded.push_back(file);
  }
}

void FileChannels::removeLeftovers(const std::string& directory, const std::string& name) {
  std::optional<std::string> form = hostNameForm(name);
  if (!form) return;
  std::vector<std::string> leftovers;
  for (const HostEntry& entry : listings_.listing(directory)) {
    if (isTemporaryFor(entry.name, *form)) leftovers.push_back(entry.name);
  }
  for (const std::string& leftover : leftovers) {
    // One that cannot be removed, or that a live run is writing, stays hidden and harmless; the
    // new file gets a name of its own.
    if (host_.removeLeftover(childPath(directory, leftover)) == HostStatus::Ok) {
      listings_.noteRemoved(directory, leftover);
    }
  }
}

void FileChannels::startNewFile(Channel& entry) {
  if (!entry.mayReplace && !entry.original) {
    // A name the listing does not show may still be taken (a device's name, a hidden file):
    // refused now, as its creation would be, rather than after the file is written.
    EntryDetails details;
    HostStatus status = host_.inspect(childPath(entry.directory, entry.finalName), details);
    if (status == HostStatus::Ok) {
      listings_.markStale(entry.directory);
      fail(kPathFileAccessError);
    }
  }
  removeLeftovers(entry.directory, entry.finalName);
  HostOpenMode mode = entry.mode == ChannelMode::Output ? HostOpenMode::Write : HostOpenMode::ReadWrite;
  std::unique_ptr<HostFile> file;
  std::string path;
  HostStatus status = HostStatus::AlreadyExists;
  // Whatever holds a name already (planted, or another run's) is never removed or written:
  // the file is made under another.
  for (int attempt = 0; attempt < kNameAttempts && status == HostStatus::AlreadyExists; ++attempt) {
    path = childPath(entry.directory, "." + entry.finalName + kTemporaryMark + host_.newFileTag());
    status = host_.open(path, mode, HostOpening::CreateNew, file);
  }
  if (status != HostStatus::Ok) {
    if (status == HostStatus::NotFound || status == HostStatus::PathNotFound) listings_.markStale(entry.directory);
    failOpening(status, path, errorForOpen(status, entry.mode == ChannelMode::Output ? kTooManyFiles : kPathFileAccessError));
  }
  entry.temporaryPath = std::move(path);
  entry.file = std::move(file);
  if (entry.original) {
    if (HostStatus rights = entry.file->takeRightsOf(*entry.original); rights != HostStatus::Ok) {
      entry.failed = true;
      HostStatus kept = rights;
      discard(entry);
      fail(errorForTransfer(kept));
    }
  }
}

// A record file's first write: the new file starts as a copy of the old one, bytes behind the
// record included, and every later read and write of the channel uses it.
void FileChannels::copyOriginal(Channel& entry) {
  entry.original = std::move(entry.file);
  try {
    startNewFile(entry);
  } catch (const RunError&) {
    entry.file = std::move(entry.original);  // the channel reads on where the file lies
    throw;
  }
  std::vector<char> block(kCopyBlock);
  std::uint64_t offset = 0;
  for (;;) {
    std::size_t got = 0;
    HostStatus status = entry.original->readAt(offset, block.data(), block.size(), got);
    if (status != HostStatus::Ok) {
      entry.failed = true;
      fail(errorForTransfer(status));
    }
    std::uint64_t at = offset;
    if (int error = got > 0 ? writeWhole(*entry.file, at, block.data(), got) : 0) {
      entry.failed = true;
      fail(error);
    }
    if (got < block.size()) break;
    offset += got;
  }
  entry.original.reset();
}

int FileChannels::commit(Channel& entry) {
  if (int error = entry.finish()) return error;
  if (entry.temporaryPath.empty()) return 0;  // a record file read and never written
  if (HostStatus status = entry.file->sync(); status != HostStatus::Ok) return errorForWriteBack(status);
  if (HostStatus status = entry.file->close(); status != HostStatus::Ok) return errorForWriteBack(status);
  entry.file.reset();
  entry.original.reset();  // a host may refuse to replace a file that is still open
  HostStatus status = host_.replace(entry.temporaryPath, childPath(entry.directory, entry.finalName), entry.mayReplace);
  if (status != HostStatus::Ok) {
    listings_.markStale(entry.directory);
    switch (status) {
      case HostStatus::AlreadyExists: return kPathFileAccessError;  // a name taken since the look
      case HostStatus::Other: return kDiskFull;  // the directory did not reach the disk
      default: return errorForOpen(status, kPathFileAccessError);
    }
  }
  entry.temporaryPath.clear();
  listings_.noteCreated(entry.directory, entry.finalName);
  removeSuperseded(entry);
  return 0;
}

// The other files of the name go only once the new one is in place. A disk that ignores
// letter case has replaced one of them already, and may have kept its spelling: that entry
// is renamed to the name as given, and only names shown beside the new one are removed.
void FileChannels::removeSuperseded(const Channel& entry) {
  if (entry.superseded.empty()) return;
  const std::string directory = entry.directory.empty() ? "/" : entry.directory;
  std::vector<HostEntry> now;
  if (host_.list(directory, now) != HostStatus::Ok) return;
  auto shown = [&](const std::string& name) {
    return std::any_of(now.begin(), now.end(), [&](const HostEntry& item) { return item.name == name; });
  };
  bool inPlace = shown(entry.finalName);
  for (const std::string& name : entry.superseded) {
    if (!shown(name)) continue;
    listings_.noteRemoved(entry.directory, name);
    if (!inPlace) {
      inPlace = host_.replace(childPath(entry.directory, name), childPath(entry.directory, entry.finalName), true) ==
                HostStatus::Ok;
      continue;
    }
    (void)host_.remove(childPath(entry.directory, name));
  }
}

void FileChannels::discard(Channel& entry) noexcept {
  entry.file.reset();
  entry.original.reset();
  if (!entry.temporaryPath.empty()) (void)host_.remove(entry.temporaryPath);
  entry.temporaryPath.clear();
}

// Closing: the new file takes its place, or after a failed write is thrown away. Never
// raises, so that the error stop can close every channel; the caller raises the answer.
int FileChannels::release(std::unique_ptr<Channel> entry) noexcept {
  int error = 0;
  if (!entry->failed) {
    try {
      error = commit(*entry);
    } catch (const RunError& raised) {
      error = raised.number();
    } catch (...) {
      error = kOutOfStringSpace;
    }
  }
  if (entry->failed || error != 0) discard(*entry);
  return error;
}

}  // namespace vexlomar
