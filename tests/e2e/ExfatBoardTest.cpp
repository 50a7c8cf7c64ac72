// A board on exFAT through FUSE, as on a USB stick or a partition shared with Windows or DOS:
// a file system with neither the kernel's no-replace rename nor hard links, whose permission
// bits are the mount's umask. New files are still made whole.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "e2e/BoardDir.h"
#include "e2e/BoardFiles.h"
#include "e2e/PtyHarness.h"

namespace vexlomar::e2e {
namespace {

// Output of a command, "" when it fails.
std::string commandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  if (::pclose(pipe) != 0) return "";
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// An exFAT image on a loop device, mounted through FUSE with umask=022 for as long as it lives.
class ExfatMount {
 public:
  // Why it cannot be made here, or "" when it was.
  std::string make() {
    if (::geteuid() != 0) return "needs root, for a loop device and a mount";
    if (::access("/dev/fuse", R_OK | W_OK) != 0) return "no FUSE here (/dev/fuse)";
    for (const char* tool : {"losetup", "mkfs.exfat", "mount.exfat-fuse"}) {
      if (std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) != 0) {
        return std::string("needs ") + tool + " (packages exfatprogs, exfat-fuse)";
      }
    }
    const std::string image = work_.pathOf("image");
    if (std::system(("truncate -s 16M '" + image + "'").c_str()) != 0) return "cannot make an image file";
    device_ = commandOutput("losetup -f --show '" + image + "' 2>/dev/null");
    if (device_.empty()) return "no loop device to be had";
    if (std::system(("mkfs.exfat '" + device_ + "' >/dev/null 2>&1").c_str()) != 0) return "mkfs.exfat failed";
    work_.makeDir("mnt");
    mountPoint_ = work_.pathOf("mnt");
    if (std::system(
            ("mount.exfat-fuse -o umask=022 '" + device_ + "' '" + mountPoint_ + "' >/dev/null 2>&1").c_str()) != 0) {
      return "mount.exfat-fuse failed (FUSE not usable here)";
    }
    mounted_ = true;
    return "";
  }
  ~ExfatMount() {
    if (mounted_) (void)std::system(("umount '" + mountPoint_ + "' 2>/dev/null").c_str());
    if (!device_.empty()) (void)std::system(("losetup -d '" + device_ + "' 2>/dev/null").c_str());
  }
  const std::string& path() const { return mountPoint_; }

 private:
  BoardDir work_;
  std::string device_;
  std::string mountPoint_;
  bool mounted_ = false;
};

std::string readFile(const std::string& path) {
  std::string bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return "(none)";
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
  std::fclose(file);
  return bytes;
}

TEST(ExfatBoard, TheFirstRunAndLaterRunsWriteWholeFiles) {
  ExfatMount exfat;
  if (std::string why = exfat.make(); !why.empty()) GTEST_SKIP() << why;
  const std::string list = crlf({"First", "Second", "Third", ""});
  FILE* file = std::fopen((exfat.path() + "/VEXLOMAR.DAT").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(list.data(), 1, list.size(), file);
  ASSERT_EQ(std::fclose(file), 0);

  RedirectResult first = runRedirected(exfat.path(), "\rbullet1\r5\rBob\rThe Board\r\r\r");
  ASSERT_EQ(first.status(), "exit 0") << first.describe();
  EXPECT_EQ(readFile(exfat.path() + "/vexlomar.cfg"), kConfig);
  EXPECT_EQ(readFile(exfat.path() + "/bullet1.asc"), bulletin("First"));
  for (const char* line : {"Second", "Third"}) {
    RedirectResult next = runRedirected(exfat.path());
    EXPECT_EQ(next.status(), "exit 0") << next.describe();
    EXPECT_EQ(readFile(exfat.path() + "/bullet1.asc"), bulletin(line));
  }
  EXPECT_EQ(readFile(exfat.path() + "/tagpos.dat"), counter(4));
  std::string names = commandOutput("ls -A '" + exfat.path() + "' | grep -v '^.vexlomar-lock$' | sort | tr '\\n' ' '");
  EXPECT_EQ(names, "VEXLOMAR.DAT bullet1.asc tagpos.dat vexlomar.cfg ") << "nothing left beside the files";
}

}  // namespace
}  // namespace vexlomar::e2e
