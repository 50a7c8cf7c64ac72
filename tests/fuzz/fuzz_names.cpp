// Puts arbitrary names through the name rules and every file operation over a small disk
// in memory: each must succeed or end in one of its own errors, leave no handle behind,
// and a canonical name must read back as itself.
//
// Input: a first name (opened for output on channel 1 and kept open, so that conflicts
// arise), a NUL byte, then the name the operations are tried on.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "../support/ChannelProbe.h"
#include "../support/MemoryFileSystem.h"
#include "base/RunError.h"
#include "files/FileChannels.h"
#include "files/FileNames.h"

namespace {

using namespace vexlomar;

const std::vector<std::string> kCurrent = {"home", "sysop", "board"};

void populate(MemoryFileSystem& fs) {
  fs.setCurrentDirectory("/home/sysop/board");
  fs.writeFile("/home/sysop/board/tagpos.dat", "\x00\x00\x80\x3F");
  fs.writeFile("/home/sysop/board/TagPos.Dat", "1234");
  fs.writeFile("/home/sysop/board/VEXLOMAR.DAT", "one\r\ntwo\r\n\r\n");
  fs.writeFile("/home/sysop/board/bulletin1.asc", "");
  fs.writeFile("/home/sysop/board/.hidden", "");
  fs.writeFile("/home/sysop/board/readonly.cfg", "x\r\n");
  fs.setReadOnly("/home/sysop/board/readonly.cfg");
  fs.writeFile("/home/sysop/board/Misc/Bull.asc", "old");
  fs.makeDirectory("/home/sysop/board/dir.dat");
  fs.makeOther("/home/sysop/board/dev.dat");
  fs.writeFile("/home/sysop/busy.dat", "");
  fs.setFault("/home/sysop/busy.dat", HostStatus::Busy);
}

bool allowed(int number, std::initializer_list<int> numbers) {
  return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

void attempt(const std::function<void()>& operation, std::initializer_list<int> numbers) {
  try {
    operation();
  } catch (const RunError& error) {
    if (!allowed(error.number(), numbers)) std::abort();
  }
}

void checkCanonical(std::string_view name) {
  CanonicalName canonical;
  if (FileStatus status = canonicalName(name, kCurrent, canonical); !status.ok()) {
    if (!allowed(status.error(), {kBadFileName, kDeviceUnavailable})) std::abort();
    return;
  }
  std::string text = canonical.text();
  if (text.size() > kMaxCanonicalNameLength || canonical.components.empty()) std::abort();
  for (std::size_t i = 0; i < canonical.components.size(); ++i) {
    const std::string& part = canonical.components[i];
    if (part.empty()) {
      if (i + 1 != canonical.components.size()) std::abort();
      continue;
    }
    auto again = canonicalComponent(part);
    if (!again || again->upper != part || part.size() > 12) std::abort();
    if (again->wildcard && i + 1 != canonical.components.size()) std::abort();
  }
  // Written out absolutely, a canonical name gives itself again.
  CanonicalName reread;
  if (!canonicalName(text, kCurrent, reread).ok() || !reread.hostBase.empty() ||
      reread.components != canonical.components || reread.pattern != canonical.pattern) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(bytes), size);
  std::string_view first, name = input;
  if (auto split = input.find('\0'); split != std::string_view::npos) {
    first = input.substr(0, split);
    name = input.substr(split + 1);
  }
  checkCanonical(name);

  MemoryFileSystem fs;
  populate(fs);
  {
    FileChannels files(fs);
    const std::initializer_list<int> opening = {kBadFileNameOrNumber, kFileNotFound,        kFileAlreadyOpen,
                                                kBadFileName,         kTooManyFiles,        kDeviceUnavailable,
                                                kPermissionDenied,    kPathFileAccessError, kPathNotFound};
    if (!first.empty()) attempt([&] { files.openForOutput(first, 1); }, opening);

    attempt([&] { files.findFile(name); }, {kBadFileName, kDeviceUnavailable, kPathNotFound});
    attempt([&] { files.openForInput(name, 2); }, opening);
    attempt([&] { files.readLine(2); }, {kBadFileNameOrNumber, kInputPastEndOfFile});
    attempt([&] { files.openRecordFile(name, 3); }, opening);
    attempt(
        [&] {
          char record[4] = {};
          files.readRecord(3, 1, record, 4);
          files.writeRecord(3, 1, record, 4);
        },
        {kBadFileNameOrNumber, kPathFileAccessError});
    attempt([&] { files.openForOutput(name, 4, 20); }, opening);
    attempt([&] { files.writeLine(4, name); }, {kBadFileNameOrNumber, kIllegalFunctionCall});
    attempt([&] { files.deleteFile(name); },
            {kFileNotFound, kFileAlreadyOpen, kBadFileName, kDeviceUnavailable, kPathFileAccessError, kPathNotFound});

    std::size_t open = 0;
    for (int channel = 1; channel <= 4; ++channel) open += isOpen(files, channel) ? 1 : 0;
    // A channel that writes holds its new file and, until closing, the one it replaces.
    if (fs.openHandles() < open || fs.openHandles() > 2 * open) std::abort();
    for (int channel : {2, 3, 4}) attempt([&] { files.closeChannel(channel); }, {});
  }
  if (fs.openHandles() != 0) std::abort();
  // The read-only file and the files outside the board are never changed.
  if (fs.readFile("/home/sysop/board/readonly.cfg") != "x\r\n") std::abort();
  if (!fs.exists("/home/sysop/busy.dat")) std::abort();
  return 0;
}
