#pragma once

// The numbered channels 1..255 and what is open on them.

#include <array>
#include <cstddef>
#include <memory>
#include <string>

#include "files/FileStatus.h"

namespace vexlomar {

inline constexpr std::size_t kMaxChannel = 255;

struct Channel;

class ChannelTable {
 public:
  ChannelTable();
  ~ChannelTable();
  ChannelTable(const ChannelTable&) = delete;
  ChannelTable& operator=(const ChannelTable&) = delete;

  // The channel open on this number; none for a number out of range or one nothing is open
  // on ("Bad file name or number" to the caller).
  Channel* find(int channel);
  // A number an opening may take: in range, and nothing open on it yet.
  FileStatus checkFree(int channel) const;
  void put(int channel, std::unique_ptr<Channel> entry);
  // The channel leaves the table (none when nothing is open on the number).
  FileStatus take(int channel, std::unique_ptr<Channel>& taken);

  // Whether any channel reads or writes the file at this host path.
  bool openOn(const std::string& hostPath) const;
  // "File already open" when an opening would meet a channel on the same file: any channel,
  // for output; an output channel, for input and records. A file being written has no entry
  // of its own until its closing, so channels are told apart by the file's 8.3 name in its
  // directory as well as by path.
  FileStatus checkConflicts(const std::string& directory, const std::string& name, const std::string& hostPath,
                            bool forOutput) const;

  template <typename Visit>
  void forEachOpen(Visit visit) {
    for (auto& slot : slots_) {
      if (slot) visit(slot);
    }
  }

 private:
  std::array<std::unique_ptr<Channel>, kMaxChannel + 1> slots_;
};

}  // namespace vexlomar
