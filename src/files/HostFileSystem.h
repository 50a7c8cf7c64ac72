#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vexlomar {

// How the host answered; FileChannels turns these into the run's error numbers, which
// depend on the operation as well as on the answer.
enum class HostStatus {
  Ok,
  NotFound,         // no such file
  PathNotFound,     // a directory on the way is missing or is not a directory
  AccessDenied,     // refused by permissions, or the entry is a directory
  Busy,             // shared or locked by another program
  TooManyFiles,     // the process or system ran out of file handles; directory full
  DiskFull,         // no space, or a file-size limit reached
  Other,
};

struct HostEntry {
  std::string name;           // as the host directory holds it
  bool regularFile = false;   // following symbolic links
  bool directory = false;
  bool readOnly = false;      // owner-write permission bit clear
};

enum class HostOpenMode { Read, Write, ReadWrite };

// An open host file, addressed by absolute byte offsets.
class HostFile {
 public:
  virtual ~HostFile() = default;
  // Reads up to length bytes at offset; got < length only at the end of the file.
  virtual HostStatus readAt(std::uint64_t offset, void* destination, std::size_t length,
                            std::size_t& got) = 0;
  // Writes length bytes at offset; written < length means the host stopped part way.
  virtual HostStatus writeAt(std::uint64_t offset, const void* source, std::size_t length,
                             std::size_t& written) = 0;
  virtual HostStatus truncate(std::uint64_t length) = 0;
};

// The disk as the file layer sees it. Paths are absolute host paths ("/home/sysop/board/x").
// One real implementation over POSIX and one in memory for tests.
class HostFileSystem {
 public:
  virtual ~HostFileSystem() = default;
  // The components of the process's current directory ({} for the root).
  virtual std::vector<std::string> currentDirectory() = 0;
  // The entries of a directory, "." and ".." left out, in no particular order.
  virtual HostStatus list(const std::string& directory, std::vector<HostEntry>& entries) = 0;
  // Opens an existing file, or creates it empty (mode 0666 less the umask) when create is set
  // and it does not exist.
  virtual HostStatus open(const std::string& path, HostOpenMode mode, bool create,
                          std::unique_ptr<HostFile>& file) = 0;
  virtual HostStatus remove(const std::string& path) = 0;
};

}  // namespace vexlomar
