#include "files/FileChannels.h"

#include <algorithm>

#include "base/Text.h"
#include "files/Channel.h"
#include "files/HostErrors.h"
#include "files/LineScan.h"

// The three openings, closing and writing lines.

namespace vexlomar {

namespace {

CanonicalName nameForOpening(const std::vector<std::string>& currentDirectory, std::string_view name) {
  if (name.empty()) fail(kBadFileNameOrNumber);
  CanonicalName canonical = canonicalName(name, currentDirectory);
  if (canonical.pattern || !canonical.hasFileName()) fail(kBadFileName);
  return canonical;
}

}  // namespace

FileChannels::FileChannels(HostFileSystem& host) : FileChannels(host, kInputBlockLength) {}

FileChannels::FileChannels(HostFileSystem& host, std::size_t inputBlockLength)
    : host_(host), inputBlockLength_(std::max<std::size_t>(inputBlockLength, 1)), listings_(host) {}

FileChannels::~FileChannels() { closeAllQuietly(); }

bool FileChannels::isOpen(int channel) const { return channels_.isOpen(channel); }

void FileChannels::checkCurrentDirectory(std::string_view configurationName) {
  const std::vector<std::string>& current = listings_.currentDirectory();
  std::string board;
  for (const std::string& component : current) board.append(1, '/').append(component);
  if (board.empty()) board.push_back('/');
  EntryFacts boardFacts;
  // A directory the host cannot describe fails every later step on its own.
  if (host_.describe(board, boardFacts) != HostStatus::Ok) return;
  std::optional<std::string> refusal = boardRefusal(boardFacts, std::nullopt, host_.runner());
  std::optional<EntryFacts> configuration;
  if (!refusal && host_.runner() == kRootUser) {
    // Root reads its settings from the file, so whoever could change it could choose what root
    // reads and where it writes.
    CanonicalName name = canonicalName(configurationName, current);
    std::string directory = resolveDirectory(name);
    for (const auto& [file, readOnly] : plainFiles(directory, name)) {
      EntryFacts facts;
      if (host_.describe(childPath(directory, file), facts) != HostStatus::Ok) continue;
      configuration = facts;
      if (!rootAlone(facts)) break;
    }
    // Looked at before the board lock: what other runs change until then must be seen.
    listings_.forget();
  }
  if (!refusal) refusal = boardRefusal(boardFacts, configuration, host_.runner());
  if (refusal) {
    std::string cause = board;
    cause.append(": ").append(*refusal);
    throw RunError(kPermissionDenied).withCause(std::move(cause));
  }
}

void FileChannels::openForInput(std::string_view name, int channel) {
  CanonicalName canonical = nameForOpening(listings_.currentDirectory(), name);
  channels_.checkFree(channel);
  Target target = locate(canonical, false);
  channels_.checkConflicts(target.directory, target.name, target.hostPath, false);
  if (!target.entry) fail(kFileNotFound);
  if (target.entry->kind != EntryKind::File) fail(kPathFileAccessError);

  auto entry = std::make_unique<Channel>();
  HostStatus status = host_.open(target.hostPath, HostOpenMode::Read, HostOpening::Existing, entry->file);
  if (status == HostStatus::NotFound) fail(kFileNotFound);
  if (status != HostStatus::Ok) failOpening(status, target.hostPath, errorForOpen(status, kFileNotFound));
  entry->mode = ChannelMode::Input;
  entry->hostPath = target.hostPath;
  entry->directory = target.directory;
  entry->finalName = target.name;
  entry->access = HostOpenMode::Read;
  entry->buffer.resize(inputBlockLength_);
  channels_.put(channel, std::move(entry));
}

void FileChannels::openForOutput(std::string_view name, int channel, std::size_t bufferLength, FoundFiles found) {
  if (bufferLength == 0 || bufferLength > kMaxTextLength) fail(kIllegalFunctionCall);
  CanonicalName canonical = nameForOpening(listings_.currentDirectory(), name);
  channels_.checkFree(channel);
  Target target = locate(canonical, true);
  channels_.checkConflicts(target.directory, target.name, target.hostPath, true);
  if (target.entry && (target.entry->kind != EntryKind::File || (found == FoundFiles::kept && target.entry->readOnly))) {
    fail(kPathFileAccessError);
  }

  auto entry = std::make_unique<Channel>();
  if (target.entry && found == FoundFiles::kept) {
    // The file is opened as if it were to be written in place and held until the new one
    // takes its place, so that what would refuse that (another program's lock, missing
    // rights) refuses this opening too.
    HostStatus status = host_.open(target.hostPath, HostOpenMode::Write, HostOpening::Existing, entry->original);
    if (status == HostStatus::NotFound) {
      target.entry.reset();  // gone since the listing: written as a new file
      listings_.markStale(target.directory);
    } else if (status != HostStatus::Ok) {
      failOpening(status, target.hostPath, errorForOpen(status, kTooManyFiles));
    }
  }
  entry->mode = ChannelMode::Output;
  entry->hostPath = target.hostPath;
  entry->access = HostOpenMode::Write;
  prepareReplacement(canonical, target, found, *entry);
  entry->buffer.resize(bufferLength);
  startNewFile(*entry);
  channels_.put(channel, std::move(entry));
}

void FileChannels::openRecordFile(std::string_view name, int channel, FoundFiles found) {
  CanonicalName canonical = nameForOpening(listings_.currentDirectory(), name);
  channels_.checkFree(channel);
  Target target = locate(canonical, true);
  channels_.checkConflicts(target.directory, target.name, target.hostPath, false);
  if (target.entry && target.entry->kind != EntryKind::File) fail(kPathFileAccessError);

  auto entry = std::make_unique<Channel>();
  entry->mode = ChannelMode::Record;
  entry->hostPath = target.hostPath;
  if (target.entry && found == FoundFiles::kept) {
    // A file that refuses reading and writing is taken write-only, then read-only; the
    // transfer it then refuses fails on its own. A read-only file is not even asked.
    std::vector<HostOpenMode> modes = {HostOpenMode::ReadWrite, HostOpenMode::Write, HostOpenMode::Read};
    if (target.entry->readOnly) modes = {HostOpenMode::Read};
    HostStatus status = HostStatus::NotFound;
    for (HostOpenMode mode : modes) {
      status = host_.open(target.hostPath, mode, HostOpening::Existing, entry->file);
      entry->access = mode;
      if (status != HostStatus::AccessDenied) break;
    }
    if (status == HostStatus::NotFound) {
      target.entry.reset();
      listings_.markStale(target.directory);
    } else if (status != HostStatus::Ok) {
      failOpening(status, target.hostPath, errorForOpen(status, kPathFileAccessError));
    }
  }
  prepareReplacement(canonical, target, found, *entry);
  // Until its first write a file that is there is read where it lies; a new one, or one
  // made anew, starts empty at once, and closing it at once still makes it.
  if (!entry->file) {
    entry->access = HostOpenMode::ReadWrite;
    startNewFile(*entry);
  }
  channels_.put(channel, std::move(entry));
}

void FileChannels::closeChannel(int channel) {
  std::unique_ptr<Channel> entry = channels_.take(channel);
  if (!entry) return;
  if (int error = release(std::move(entry))) fail(error);
}

void FileChannels::closeAllQuietly() noexcept {
  channels_.forEachOpen([this](std::unique_ptr<Channel>& slot) { release(std::move(slot)); });
}

void FileChannels::writeLine(int channel, std::string_view text) {
  static constexpr char kLineEnd[] = {kCr, kLf};
  writeText(channel, text, std::string_view(kLineEnd, sizeof kLineEnd));
}

void FileChannels::writeBytes(int channel, std::string_view bytes) { writeText(channel, bytes, {}); }

void FileChannels::writeText(int channel, std::string_view text, std::string_view lineEnd) {
  Channel& entry = channels_.findOpen(channel);
  if (entry.mode != ChannelMode::Output) fail(kBadFileMode);
  if (text.size() > kMaxTextLength) fail(kIllegalFunctionCall);
  int error = entry.buffer.append(*entry.file, text.data(), text.size());
  if (!error && !lineEnd.empty()) error = entry.buffer.append(*entry.file, lineEnd.data(), lineEnd.size());
  if (error) {
    // The new file is thrown away with the channel and the old one stays; the run ends here.
    entry.failed = true;
    release(channels_.take(channel));
    fail(error);
  }
}

}  // namespace vexlomar
