/*
 * Holds the open channels by number and tells an opening whether its number and its file are free.
 * checkFree looks at the number, checkConflicts at the file, and put stores the entry without
 * checking either. take hands ownership back to the caller and leaves the slot empty for reuse.
 */
#include "files/ChannelTable.h"

#include <algorithm>
#include <optional>

#include "base/RunError.h"
#include "files/Channel.h"
#include "files/FileNames.h"

namespace vexlomar {

namespace {

bool inRange(int channel) { return channel >= 1 && channel <= static_cast<int>(kMaxChannel); }

}  // namespace

// Defined here because destroying the slots needs the complete Channel, which the header only
// declares.
ChannelTable::ChannelTable() = default;
ChannelTable::~ChannelTable() = default;

Channel* ChannelTable::find(int channel) {
  return inRange(channel) ? slots_[static_cast<std::size_t>(channel)].get() : nullptr;
}

FileStatus ChannelTable::checkFree(int channel) const {
  if (!inRange(channel)) return FileStatus::failure(kBadFileNameOrNumber);
  if (slots_[static_cast<std::size_t>(channel)]) return FileStatus::failure(kFileAlreadyOpen);
  return {};
}

void ChannelTable::put(int channel, std::unique_ptr<Channel> entry) {
  // The number must already have passed checkFree: it is not range-checked here, and an entry
  // still in the slot would be destroyed.
  slots_[static_cast<std::size_t>(channel)] = std::move(entry);
}

FileStatus ChannelTable::take(int channel, std::unique_ptr<Channel>& taken) {
  if (!inRange(channel)) return FileStatus::failure(kBadFileNameOrNumber);
  taken = std::move(slots_[static_cast<std::size_t>(channel)]);
  return {};
}

bool ChannelTable::openOn(const std::string& hostPath) const {
  return std::any_of(slots_.begin(), slots_.end(),
                     [&](const auto& entry) { return entry && entry->hostPath == hostPath; });
}

FileStatus ChannelTable::checkConflicts(const std::string& directory, const std::string& name,
                                        const std::string& hostPath, bool forOutput) const {
  std::optional<std::string> form = hostNameForm(name);
  for (const auto& entry : slots_) {
    if (!entry || (!forOutput && entry->mode() != ChannelMode::Output)) continue;
    // The form test comes first because two names without an 8.3 form would otherwise compare
    // equal.
    if (entry->hostPath == hostPath || (form && entry->directory == directory && hostNameForm(entry->name) == form)) {
      return FileStatus::failure(kFileAlreadyOpen);
    }
  }
  return {};
}

}  // namespace vexlomar
