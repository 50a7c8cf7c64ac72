#pragma once

#include <memory>

#include "files/HostFileSystem.h"

namespace vexlomar {

class Owners;

// The disk of a Windows host through the Win32 file API. Host paths lead from the C: drive,
// or from the drive or share of the working directory (see WindowsPaths.h). Files are opened
// sharing everything, so only another program's refusal stops the run (Busy); hidden and
// system files are no plain files; names Windows keeps for devices are refused. A directory
// search hands over each entry's attributes with its name, so a listing tells every kind but
// a link's, which inspect() follows. Every path is walked one name at a time from the handle
// of the one before (WindowsPathWalk.h), and a link (a symbolic link, a junction) another
// account planted is never followed.
class WindowsFileSystem : public HostFileSystem {
 public:
  WindowsFileSystem();
  ~WindowsFileSystem() override;
  WindowsFileSystem(const WindowsFileSystem&) = delete;
  WindowsFileSystem& operator=(const WindowsFileSystem&) = delete;
  std::vector<std::string> currentDirectory() override;
  HostStatus list(const std::string& directory, std::vector<HostEntry>& entries) override;
  HostStatus inspect(const std::string& path, EntryDetails& details) override;
  HostStatus open(const std::string& path, HostOpenMode mode, HostOpening opening,
                  std::unique_ptr<HostFile>& file) override;
  HostStatus remove(const std::string& path) override;
  HostStatus replace(const std::string& from, const std::string& to, bool mayReplace, bool& inPlace) override;
  std::string newFileTag() override;
  HostStatus removeLeftover(const std::string& path) override;
  // Windows keeps no permission bits for the trust rules: every entry is described as the
  // run's own, writable by it alone, so no board is refused for its modes.
  HostStatus describe(const std::string& path, EntryFacts& facts) override;
  std::uint32_t runner() override;

 private:
  // Whose links the walks follow: the run's account's, the system's and its administrators',
  // and the board directory owner's once the current directory has been asked for.
  std::unique_ptr<Owners> owners_;
  TrustedUsers trusted_;
};

}  // namespace vexlomar
