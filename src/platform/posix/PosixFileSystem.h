#pragma once

#include "files/HostFileSystem.h"

namespace vexlomar {

// The disk of a POSIX host. Besides the answers of the system calls it reports a file
// that another process holds a lock on (flock or fcntl) as Busy. A write past the
// file-size limit is a full disk once SIGXFSZ is ignored, as the terminal session has it.
class PosixFileSystem : public HostFileSystem {
 public:
  std::vector<std::string> currentDirectory() override;
  HostStatus list(const std::string& directory, std::vector<HostEntry>& entries) override;
  HostStatus inspect(const std::string& path, EntryDetails& details) override;
  HostStatus open(const std::string& path, HostOpenMode mode, HostOpening opening,
                  std::unique_ptr<HostFile>& file) override;
  HostStatus remove(const std::string& path) override;
  HostStatus replace(const std::string& from, const std::string& to, bool mayReplace) override;
  std::string processTag() override;
  // Root refuses a board directory that a group other than root's, or every user, may write:
  // anyone there could plant files for root to read or write.
  bool mayWorkInCurrentDirectory() override;
};

}  // namespace vexlomar
