#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>

#include "files/HostFileSystem.h"

namespace vexlomar {

// An open plain file of the POSIX disk, addressed by absolute offsets.
class PosixFile : public HostFile {
 public:
  // What fstat told at the opening: the rights, and the size a read may stop at.
  PosixFile(int fd, const struct stat& info);
  ~PosixFile() override;
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  std::uint64_t sizeAtOpening() const override { return sizeAtOpening_; }
  bool readOnly() const override { return readOnly_; }
  HostStatus readAt(std::uint64_t offset, void* destination, std::size_t length, std::size_t& got) override;
  HostStatus writeAt(std::uint64_t offset, const void* source, std::size_t length, std::size_t& written) override;
  HostStatus sync() override;
  HostStatus takeRightsOf(const HostFile& original) override;
  HostStatus close() override;

 private:
  int fd_;
  mode_t rights_;
  bool readOnly_;
  std::uint64_t sizeAtOpening_;
  std::uint64_t knownSize_;
};

}  // namespace vexlomar
