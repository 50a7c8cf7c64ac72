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

void FileChannels::checkConflicts(const std::string& hostPath, bool forOutput) const {
  for (const auto& entry : channels_) {
    if (entry && entry->hostPath == hostPath && (forOutput || entry->mode == ChannelMode::Output)) {
      fail(kFileAlreadyOpen);
    }
  }
}

void FileChannels::openForInput(std::string_view name, int channel) {
  CanonicalName canonical = nameForOpening(currentDirectory(), name);
  checkNewChannel(channel);
  Target target = locate(canonical, false);
  if (!target.entry) fail(kFileNotFound);
  checkConflicts(target.hostPath, false);
  if (target.entry->kind != EntryKind::File) fail(kPathFileAccessError);

  auto entry = std::make_unique<Channel>();
  HostStatus status = host_.open(target.hostPath, HostOpenMode::Read, HostOpening::Existing, entry->file);
  if (status == HostStatus::NotFound) fail(kFileNotFound);
  if (status != HostStatus::Ok) fail(errorForOpen(status, kFileNotFound));
  entry->mode = ChannelMode::Input;
  entry->hostPath = target.hostPath;
  entry->access = HostOpenMode::Read;
  entry->buffer.resize(inputBlockLength_);
  channels_[channel] = std::move(entry);
}

void FileChannels::openForOutput(std::string_view name, int channel, std::size_t bufferLength) {
  if (bufferLength == 0 || bufferLength > kMaxTextLength) fail(kIllegalFunctionCall);
  CanonicalName canonical = nameForOpening(currentDirectory(), name);
  checkNewChannel(channel);
  Target target = locate(canonical, true);
  checkConflicts(target.hostPath, true);
  if (target.entry && (target.entry->kind != EntryKind::File || target.entry->readOnly)) {
    fail(kPathFileAccessError);
  }

  auto entry = std::make_unique<Channel>();
  HostStatus status = HostStatus::NotFound;
  if (target.entry) status = host_.open(target.hostPath, HostOpenMode::Write, HostOpening::Existing, entry->file);
  if (status == HostStatus::NotFound) status = createNew(target, HostOpenMode::Write, *entry);
  if (status != HostStatus::Ok) fail(errorForOpen(status, kTooManyFiles));
  entry->mode = ChannelMode::Output;
  entry->hostPath = target.hostPath;
  entry->access = HostOpenMode::Write;
  entry->buffer.resize(bufferLength);
  entry->pendingTruncation = true;
  channels_[channel] = std::move(entry);
}

void FileChannels::openRecordFile(std::string_view name, int channel) {
  CanonicalName canonical = nameForOpening(currentDirectory(), name);
  checkNewChannel(channel);
  Target target = locate(canonical, true);
  checkConflicts(target.hostPath, false);
  if (target.entry && target.entry->kind != EntryKind::File) fail(kPathFileAccessError);

  auto entry = std::make_unique<Channel>();
  HostStatus status = HostStatus::NotFound;
  if (target.entry) {
    // A file that refuses reading and writing is taken write-only, then read-only; the
    // transfer it then refuses fails on its own. A read-only file is not even asked.
    std::vector<HostOpenMode> modes = {HostOpenMode::ReadWrite, HostOpenMode::Write, HostOpenMode::Read};
    if (target.entry->readOnly) modes = {HostOpenMode::Read};
    for (HostOpenMode mode : modes) {
      status = host_.open(target.hostPath, mode, HostOpening::Existing, entry->file);
      entry->access = mode;
      if (status != HostStatus::AccessDenied) break;
    }
  }
  if (status == HostStatus::NotFound) status = createNew(target, HostOpenMode::ReadWrite, *entry);
  if (status != HostStatus::Ok) fail(errorForOpen(status, kPathFileAccessError));
  entry->mode = ChannelMode::Record;
  entry->hostPath = target.hostPath;
  channels_[channel] = std::move(entry);
}

// A file the search did not find (or that went since) is made by the opening itself: what
// was planted under its name meanwhile, say a link, is refused and never written through.
HostStatus FileChannels::createNew(const Target& target, HostOpenMode mode, Channel& entry) {
  entry.access = mode;
  HostStatus status = host_.open(target.hostPath, mode, HostOpening::CreateNew, entry.file);
  if (status == HostStatus::Ok) {
    noteCreated(target.directory, target.name);
  } else {
    contradicted_.insert(target.directory);  // whatever holds the name now, the kept listing does not show it
  }
  return status;
}

void FileChannels::closeChannel(int channel) {
  checkChannelNumber(channel);
  if (!channels_[channel]) return;
  std::unique_ptr<Channel> entry = std::move(channels_[channel]);
  if (int error = entry->finish()) fail(error);
}

void FileChannels::closeAllQuietly() noexcept {
  for (auto& slot : channels_) {
    if (!slot) continue;
    std::unique_ptr<Channel> entry = std::move(slot);
    entry->finish();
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
    // What was not written is lost with the channel; the run ends here anyway.
    channels_[channel].reset();
    fail(error);
  }
}

}  // namespace vexlomar
