#include "files/FileChannels.h"

#include <algorithm>

#include "base/Text.h"
#include "files/Channel.h"

// The channel table, the three openings, closing and writing lines.

namespace vexlomar {

namespace {

void checkChannelNumber(int channel) {
  if (channel < 1 || channel > static_cast<int>(kMaxChannel)) fail(kBadFileNameOrNumber);
}

CanonicalName nameForOpening(const std::vector<std::string>& currentDirectory, std::string_view name) {
  if (name.empty()) fail(kBadFileNameOrNumber);
  CanonicalName canonical = canonicalName(name, currentDirectory);
  if (canonical.pattern || !canonical.hasFileName()) fail(kBadFileName);
  return canonical;
}

}  // namespace

FileChannels::FileChannels(HostFileSystem& host) : FileChannels(host, kInputBlockLength) {}

FileChannels::FileChannels(HostFileSystem& host, std::size_t inputBlockLength)
    : host_(host), inputBlockLength_(std::max<std::size_t>(inputBlockLength, 1)) {}

FileChannels::~FileChannels() { closeAllQuietly(); }

bool FileChannels::isOpen(int channel) const {
  return channel >= 1 && channel <= static_cast<int>(kMaxChannel) && channels_[channel] != nullptr;
}

void FileChannels::checkCurrentDirectory() {
  if (!host_.mayWorkInCurrentDirectory()) fail(kPermissionDenied);
}

FileChannels::Channel& FileChannels::openChannel(int channel) {
  checkChannelNumber(channel);
  if (!channels_[channel]) fail(kBadFileNameOrNumber);
  return *channels_[channel];
}

void FileChannels::checkNewChannel(int channel) const {
  checkChannelNumber(channel);
  if (channels_[channel]) fail(kFileAlreadyOpen);
}

bool FileChannels::openOn(const std::string& hostPath) const {
  return std::any_of(channels_.begin(), channels_.end(),
                     [&](const auto& entry) { return entry && entry->hostPath == hostPath; });
}

// Channels are told apart by the file's 8.3 name in its directory: a file being written has
// no entry of its own until its closing, so the name alone says it is open.
void FileChannels::checkConflicts(const Target& target, bool forOutput) const {
  std::optional<std::string> form = hostNameForm(target.name);
  for (const auto& entry : channels_) {
    if (!entry || (!forOutput && entry->mode != ChannelMode::Output)) continue;
    if (entry->hostPath == target.hostPath ||
        (form && entry->directory == target.directory && hostNameForm(entry->finalName) == form)) {
      fail(kFileAlreadyOpen);
    }
  }
}

void FileChannels::openForInput(std::string_view name, int channel) {
  CanonicalName canonical = nameForOpening(currentDirectory(), name);
  checkNewChannel(channel);
  Target target = locate(canonical, false);
  checkConflicts(target, false);
  if (!target.entry) fail(kFileNotFound);
  if (target.entry->kind != EntryKind::File) fail(kPathFileAccessError);

  auto entry = std::make_unique<Channel>();
  HostStatus status = host_.open(target.hostPath, HostOpenMode::Read, HostOpening::Existing, entry->file);
  if (status == HostStatus::NotFound) fail(kFileNotFound);
  if (status != HostStatus::Ok) fail(errorForOpen(status, kFileNotFound));
  entry->mode = ChannelMode::Input;
  entry->hostPath = target.hostPath;
  entry->directory = target.directory;
  entry->finalName = target.name;
  entry->access = HostOpenMode::Read;
  entry->buffer.resize(inputBlockLength_);
  channels_[channel] = std::move(entry);
}

void FileChannels::openForOutput(std::string_view name, int channel, std::size_t bufferLength, FoundFiles found) {
  if (bufferLength == 0 || bufferLength > kMaxTextLength) fail(kIllegalFunctionCall);
  CanonicalName canonical = nameForOpening(currentDirectory(), name);
  checkNewChannel(channel);
  Target target = locate(canonical, true);
  checkConflicts(target, true);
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
      contradicted_.insert(target.directory);
    } else if (status != HostStatus::Ok) {
      fail(errorForOpen(status, kTooManyFiles));
    }
  }
  entry->mode = ChannelMode::Output;
  entry->hostPath = target.hostPath;
  entry->access = HostOpenMode::Write;
  prepareReplacement(canonical, target, found, *entry);
  entry->buffer.resize(bufferLength);
  startNewFile(*entry);
  channels_[channel] = std::move(entry);
}

void FileChannels::openRecordFile(std::string_view name, int channel, FoundFiles found) {
  CanonicalName canonical = nameForOpening(currentDirectory(), name);
  checkNewChannel(channel);
  Target target = locate(canonical, true);
  checkConflicts(target, false);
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
      contradicted_.insert(target.directory);
    } else if (status != HostStatus::Ok) {
      fail(errorForOpen(status, kPathFileAccessError));
    }
  }
  prepareReplacement(canonical, target, found, *entry);
  // Until its first write a file that is there is read where it lies; a new one, or one
  // made anew, starts empty at once, and closing it at once still makes it.
  if (!entry->file) {
    entry->access = HostOpenMode::ReadWrite;
    startNewFile(*entry);
  }
  channels_[channel] = std::move(entry);
}

void FileChannels::closeChannel(int channel) {
  checkChannelNumber(channel);
  if (!channels_[channel]) return;
  if (int error = release(std::move(channels_[channel]))) fail(error);
}

void FileChannels::closeAllQuietly() noexcept {
  for (auto& slot : channels_) {
    if (slot) release(std::move(slot));
  }
}

void FileChannels::writeLine(int channel, std::string_view text) {
  static constexpr char kLineEnd[] = {kCr, kLf};
  writeText(channel, text, std::string_view(kLineEnd, sizeof kLineEnd));
}

void FileChannels::writeBytes(int channel, std::string_view bytes) { writeText(channel, bytes, {}); }

void FileChannels::writeText(int channel, std::string_view text, std::string_view lineEnd) {
  Channel& entry = openChannel(channel);
  if (entry.mode != ChannelMode::Output) fail(kBadFileMode);
  if (text.size() > kMaxTextLength) fail(kIllegalFunctionCall);
  int error = entry.append(text.data(), text.size());
  if (!error && !lineEnd.empty()) error = entry.append(lineEnd.data(), lineEnd.size());
  if (error) {
    // The new file is thrown away with the channel and the old one stays; the run ends here.
    entry.failed = true;
    release(std::move(channels_[channel]));
    fail(error);
  }
}

}  // namespace vexlomar
