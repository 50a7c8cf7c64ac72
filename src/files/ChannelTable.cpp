/*
 * Keeps the open channels in slots indexed by channel number, each slot owning its channel and
 * null while the number is free. checkFree and checkConflicts only look, and put stores without
 * checking, so both belong before it.
 */
#include "files/ChannelTable.h"

#include <algorithm>
#include <optional>

#include "files/Channel.h"
#include "files/FileNames.h"
#include "files/HostErrors.h"

namespace vexlomar {

namespace {

void checkChannelNumber(int channel) {
  if (channel < 1 || channel > static_cast<int>(kMaxChannel)) fail(kBadFileNameOrNumber);
}

}  // namespace

ChannelTable::ChannelTable() = default;
ChannelTable::~ChannelTable() = default;

bool ChannelTable::isOpen(int channel) const {
  return channel >= 1 && channel <= static_cast<int>(kMaxChannel) &&
         slots_[static_cast<std::size_t>(channel)] != nullptr;
}

Channel& ChannelTable::findOpen(int channel) {
  checkChannelNumber(channel);
  auto& slot = slots_[static_cast<std::size_t>(channel)];
  if (!slot) fail(kBadFileNameOrNumber);
  return *slot;
}

void ChannelTable::checkFree(int channel) const {
  checkChannelNumber(channel);
  if (slots_[static_cast<std::size_t>(channel)]) fail(kFileAlreadyOpen);
}

// The number isn't checked and a channel already in the slot is destroyed, so checkFree must have
// passed.
void ChannelTable::put(int channel, std::unique_ptr<Channel> entry) {
  slots_[static_cast<std::size_t>(channel)] = std::move(entry);
}

// The slot is empty afterwards; a free number gives null rather than an error.
std::unique_ptr<Channel> ChannelTable::take(int channel) {
  checkChannelNumber(channel);
  return std::move(slots_[static_cast<std::size_t>(channel)]);
}

bool ChannelTable::openOn(const std::string& hostPath) const {
  return std::any_of(slots_.begin(), slots_.end(),
                     [&](const auto& entry) { return entry && entry->hostPath == hostPath; });
}

void ChannelTable::checkConflicts(const std::string& directory, const std::string& name, const std::string& hostPath,
                                  bool forOutput) const {
  std::optional<std::string> form = hostNameForm(name);
  for (const auto& entry : slots_) {
    // An opening for output conflicts with any open channel on the file, other openings only with
    // an output one, so a file may be read on two channels.
    if (!entry || (!forOutput && entry->mode != ChannelMode::Output)) continue;
    // The second test catches a name spelled differently that has the same host form in the same
    // directory.
    if (entry->hostPath == hostPath ||
        (form && entry->directory == directory && hostNameForm(entry->finalName) == form)) {
      fail(kFileAlreadyOpen);
    }
  }
}

}  // namespace vexlomar
