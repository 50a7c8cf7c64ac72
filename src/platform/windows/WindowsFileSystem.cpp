#include "platform/windows/WindowsFileSystem.h"

#include <windows.h>

#include <random>
#include <string>

#include "platform/windows/Win32Status.h"
#include "platform/windows/WindowsPaths.h"
#include "platform/windows/WindowsReparsePoints.h"

namespace vexlomar {

namespace {

constexpr std::size_t kTransferChunk = 1u << 20;

HostStatus lastStatus() { return hostStatusOfWin32Error(GetLastError()); }

std::string lastComponent(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Hidden and system files are left alone as on the PC: no search or pattern finds them, and
// a name that leads to one is refused.
bool hiddenOrSystem(DWORD attributes) {
  return (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0 &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// What the attributes of an entry, seen through any link, make it.
EntryKind kindOf(DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::Directory;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0 || hiddenOrSystem(attributes)) return EntryKind::Other;
  return EntryKind::File;
}

OVERLAPPED at(std::uint64_t offset) {
  OVERLAPPED position{};
  position.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  position.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return position;
}

class WindowsFile : public HostFile {
 public:
  explicit WindowsFile(HANDLE handle) : handle_(handle) {}
  // What the opening found, once the handle has been asked.
  void noteOpened(const BY_HANDLE_FILE_INFORMATION& information) {
    size_ = (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    readOnly_ = (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  }
  ~WindowsFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  WindowsFile(const WindowsFile&) = delete;
  WindowsFile& operator=(const WindowsFile&) = delete;

  std::uint64_t sizeAtOpening() const override { return size_; }
  bool readOnly() const override { return readOnly_; }

  HostStatus readAt(std::uint64_t offset, void* destination, std::size_t length, std::size_t& got) override {
    got = 0;
    auto* bytes = static_cast<char*>(destination);
    while (got < length) {
      std::size_t left = length - got;
      DWORD chunk = static_cast<DWORD>(left < kTransferChunk ? left : kTransferChunk);
      OVERLAPPED position = at(offset + got);
      DWORD n = 0;
      if (!ReadFile(handle_, bytes + got, chunk, &n, &position)) {
        if (GetLastError() == ERROR_HANDLE_EOF) break;
        return lastStatus();
      }
      if (n == 0) break;
      got += n;
    }
    return HostStatus::Ok;
  }

  HostStatus writeAt(std::uint64_t offset, const void* source, std::size_t length,
                     std::size_t& written) override {
    written = 0;
    const auto* bytes = static_cast<const char*>(source);
    while (written < length) {
      std::size_t left = length - written;
      DWORD chunk = static_cast<DWORD>(left < kTransferChunk ? left : kTransferChunk);
      OVERLAPPED position = at(offset + written);
      DWORD n = 0;
      BOOL ok = WriteFile(handle_, bytes + written, chunk, &n, &position);
      written += n;
      if (!ok) return lastStatus();
      if (n == 0) return HostStatus::DiskFull;
    }
    return HostStatus::Ok;
  }

  HostStatus sync() override { return FlushFileBuffers(handle_) ? HostStatus::Ok : lastStatus(); }

  // Rights come from the folder; the read-only attribute is refused before anything is written.
  HostStatus takeRightsOf(const HostFile&) override { return HostStatus::Ok; }

  HostStatus close() override {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return CloseHandle(handle) ? HostStatus::Ok : lastStatus();
  }

 private:
  HANDLE handle_;
  std::uint64_t size_ = 0;
  bool readOnly_ = false;
};

}  // namespace

std::vector<std::string> WindowsFileSystem::currentDirectory() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0) return directoryComponents(L"");
    if (length < buffer.size()) {
      buffer.resize(length);
      return directoryComponents(buffer);
    }
    buffer.resize(length);
  }
}

HostStatus WindowsFileSystem::list(const std::string& directory, std::vector<HostEntry>& entries) {
  entries.clear();
  if (holdsUnreachableComponent(directory)) return HostStatus::PathNotFound;
  if (!reparsePointsTrusted(directory)) return HostStatus::PathNotFound;
  std::wstring pattern = win32Path(directory);
  if (pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found{};
  // Larger batches from the file system: a board directory may hold a hundred thousand files.
  HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // An empty drive root has no entry at all.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) return HostStatus::Ok;
    return hostStatusOfWin32Error(error);
  }
  do {
    std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    HostEntry entry;
    entry.name = narrowName(name);
    // A link's own attributes say nothing of where it leads.
    DWORD attributes = found.dwFileAttributes;
    entry.kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? EntryKind::Unknown : kindOf(attributes);
    entries.push_back(std::move(entry));
  } while (FindNextFileW(search, &found));
  DWORD error = GetLastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) return hostStatusOfWin32Error(error);
  return HostStatus::Ok;
}

HostStatus WindowsFileSystem::inspect(const std::string& path, EntryDetails& details) {
  details = EntryDetails{};
  if (holdsUnreachableComponent(path)) return HostStatus::PathNotFound;
  if (isDeviceName(lastComponent(path))) return HostStatus::Ok;  // Other: never a plain file
  std::wstring target = win32Path(path);
  DWORD own = GetFileAttributesW(target.c_str());
  if (own == INVALID_FILE_ATTRIBUTES) return lastStatus();
  DWORD attributes = own;
  if ((own & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // One another account planted is an entry, just not one that can be used.
    if (!reparsePointsTrusted(path)) return HostStatus::Ok;
    // Opened without FILE_FLAG_OPEN_REPARSE_POINT, the handle is the link's target.
    HANDLE handle = CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return HostStatus::Ok;  // a link to nowhere: Other
    BY_HANDLE_FILE_INFORMATION information{};
    BOOL known = GetFileInformationByHandle(handle, &information);
    CloseHandle(handle);
    if (!known) return HostStatus::Ok;
    attributes = information.dwFileAttributes;
  }
  details.kind = kindOf(attributes);
  details.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  return HostStatus::Ok;
}

HostStatus WindowsFileSystem::open(const std::string& path, HostOpenMode mode, HostOpening opening,
                                   std::unique_ptr<HostFile>& file) {
  file.reset();
  if (holdsUnreachableComponent(path)) return HostStatus::PathNotFound;
  if (isDeviceName(lastComponent(path))) return HostStatus::AccessDenied;
  DWORD access = 0;
  switch (mode) {
    case HostOpenMode::Read: access = GENERIC_READ; break;
    case HostOpenMode::Write: access = GENERIC_WRITE; break;
    case HostOpenMode::ReadWrite: access = GENERIC_READ | GENERIC_WRITE; break;
    // What replacing the file asks of it, so that a program that would refuse that refuses
    // this opening.
    case HostOpenMode::ReadToReplace: access = GENERIC_READ | DELETE; break;
  }
  // No sharing restriction of our own: a refusal comes from another program only.
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  // A new file is made by this very call: whatever took the name since the caller looked,
  // a link above all, is refused and never followed.
  bool createNew = opening == HostOpening::CreateNew;
  if (!reparsePointsTrusted(path)) return HostStatus::AccessDenied;
  HANDLE handle = CreateFileW(win32Path(path).c_str(), access, kShareAll, nullptr, createNew ? CREATE_NEW : OPEN_EXISTING,
                              createNew ? FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT : FILE_ATTRIBUTE_NORMAL,
                              nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (createNew && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)) return HostStatus::AlreadyExists;
    return hostStatusOfWin32Error(error);
  }
  auto opened = std::make_unique<WindowsFile>(handle);
  // Only plain files on a disk are kept: not a pipe or a device that a name might lead to.
  if (GetFileType(handle) != FILE_TYPE_DISK) return HostStatus::AccessDenied;
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle, &information)) return lastStatus();
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return HostStatus::AccessDenied;
  opened->noteOpened(information);
  // Whatever the account may do (an administrator, or root under wine), a read-only file
  // is not written.
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 && mode != HostOpenMode::Read) {
    return HostStatus::AccessDenied;
  }
  file = std::move(opened);
  return HostStatus::Ok;
}

HostStatus WindowsFileSystem::replace(const std::string& from, const std::string& to, bool mayReplace) {
  if (holdsUnreachableComponent(from) || holdsUnreachableComponent(to)) return HostStatus::PathNotFound;
  if (isDeviceName(lastComponent(to))) return HostStatus::AccessDenied;
  // Write-through: the call returns once the new name is on the disk.
  DWORD flags = MOVEFILE_WRITE_THROUGH | (mayReplace ? MOVEFILE_REPLACE_EXISTING : 0);
  if (MoveFileExW(win32Path(from).c_str(), win32Path(to).c_str(), flags)) return HostStatus::Ok;
  DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
    return mayReplace ? HostStatus::AccessDenied : HostStatus::AlreadyExists;
  }
  return hostStatusOfWin32Error(error);
}

// From the system's random source, so no one can plant anything under the name of a run's
// next new file.
std::string WindowsFileSystem::newFileTag() {
  // This library's random device asks the system (rand_s, over RtlGenRandom) on Windows.
  static std::random_device source;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string tag;
  for (int word = 0; word < 2; ++word) {
    std::uint32_t value = source();
    for (int shift = 28; shift >= 0; shift -= 4) tag += kDigits[(value >> shift) & 15];
  }
  return tag;
}

HostStatus WindowsFileSystem::describe(const std::string& path, EntryFacts& facts) {
  facts = EntryFacts{};
  if (holdsUnreachableComponent(path)) return HostStatus::PathNotFound;
  DWORD attributes = GetFileAttributesW(win32Path(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return lastStatus();
  facts.kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? EntryFacts::Kind::Link
               : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0  ? EntryFacts::Kind::Directory
                                                               : EntryFacts::Kind::File;
  facts.owner = facts.group = runner();
  facts.mode = 0755;
  return HostStatus::Ok;
}

// A live run holds its new file open, and this opening lets no one else have it: it is
// refused while that run writes. Only a plain file goes, never what a reparse point leads to.
HostStatus WindowsFileSystem::removeLeftover(const std::string& path) {
  if (holdsUnreachableComponent(path)) return HostStatus::PathNotFound;
  HANDLE handle = CreateFileW(win32Path(path).c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return lastStatus();
  BY_HANDLE_FILE_INFORMATION information{};
  bool plain = GetFileInformationByHandle(handle, &information) &&
               (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  bool removed = plain && SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
  CloseHandle(handle);
  return removed ? HostStatus::Ok : HostStatus::AccessDenied;
}

HostStatus WindowsFileSystem::remove(const std::string& path) {
  if (holdsUnreachableComponent(path)) return HostStatus::PathNotFound;
  if (isDeviceName(lastComponent(path))) return HostStatus::AccessDenied;
  // A directory under the name is refused by DeleteFileW itself (access denied).
  if (!DeleteFileW(win32Path(path).c_str())) return lastStatus();
  return HostStatus::Ok;
}

}  // namespace vexlomar
