#include "platform/windows/WindowsFileSystem.h"

#include <windows.h>

#include <random>
#include <string>

#include "platform/windows/Win32Status.h"
#include "platform/windows/WindowsPathWalk.h"
#include "platform/windows/WindowsPaths.h"

namespace vexlomar {

namespace {

constexpr std::size_t kTransferChunk = 1u << 20;

HostStatus lastStatus() { return hostStatusOfWin32Error(GetLastError()); }

// Deletes the file open as `file`: gone once its last handle closes, whatever its name is by then.
unsigned long deleteOpened(HANDLE file) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition)
             ? static_cast<unsigned long>(ERROR_SUCCESS)
             : GetLastError();
}

std::string lastComponent(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Opens an entry of a directory the walk reached for what an operation asks (`options`: the
// system's create options), as itself: a link there is left to the walk (kAtLink), which judges
// it and, where the operation follows links, comes back with its target. An opening its access
// refuses is looked at again for what it is, since a link's own rights may refuse what its
// target allows.
unsigned long openEntry(HANDLE directory, const std::wstring& name, ACCESS_MASK access, ULONG share, ULONG disposition,
                        ULONG options, Handle& opened, HandleFacts& facts) {
  unsigned long error = openIn(directory, name, access | SYNCHRONIZE | FILE_READ_ATTRIBUTES, share, disposition,
                               options | FILE_SYNCHRONOUS_IO_NONALERT, opened);
  if (error == ERROR_ACCESS_DENIED && disposition == FILE_OPEN) {
    Handle look;
    HandleFacts seen;
    if (openIn(directory, name, FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN, 0, look) == ERROR_SUCCESS &&
        factsOf(look.get(), seen) == ERROR_SUCCESS && seen.isLink()) {
      return kAtLink;
    }
  }
  if (error != ERROR_SUCCESS) return error;
  if ((error = factsOf(opened.get(), facts)) != ERROR_SUCCESS) return error;
  if (!facts.isLink()) return ERROR_SUCCESS;
  opened.reset();
  return kAtLink;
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

  HostStatus writeAt(std::uint64_t offset, const void* source, std::size_t length, std::size_t& written) override {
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
      break;
    }
    buffer.resize(length);
  }
  // The board directory's owner is trusted as the run's own account is.
  trusted_.boardOwner = Owners::kRunner;
  Handle board(CreateFileW(buffer.c_str(), READ_CONTROL, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                           nullptr));
  std::uint32_t owner = 0;
  if (board.valid() && owners_->ownerOf(board.get(), owner) == ERROR_SUCCESS) trusted_.boardOwner = owner;
  return directoryComponents(buffer);
}

WindowsFileSystem::WindowsFileSystem()
    : owners_(std::make_unique<Owners>()), trusted_{Owners::kRunner, Owners::kRunner} {}

WindowsFileSystem::~WindowsFileSystem() = default;

std::uint32_t WindowsFileSystem::runner() { return Owners::kRunner; }

HostStatus WindowsFileSystem::list(const std::string& directory, std::vector<HostEntry>& entries) {
  entries.clear();
  if (holdsUnreachableComponent(directory)) return HostStatus::PathNotFound;
  Handle opened;
  unsigned long error = walkHostPath(directory, true, *owners_, trusted_, [&](HANDLE holder, const std::wstring& name) {
    HandleFacts facts;
    return openEntry(holder, name, FILE_LIST_DIRECTORY, kShareAll, FILE_OPEN, FILE_DIRECTORY_FILE, opened, facts);
  });
  if (error != ERROR_SUCCESS) {
    return error == ERROR_FILE_NOT_FOUND ? HostStatus::PathNotFound : hostStatusOfWin32Error(error);
  }
  // Large batches from the file system, through the handle the walk judged: a board directory
  // may hold a hundred thousand files.
  std::vector<unsigned char> batch(65536);
  FILE_INFO_BY_HANDLE_CLASS which = FileFullDirectoryRestartInfo;
  while (GetFileInformationByHandleEx(opened.get(), which, batch.data(), static_cast<DWORD>(batch.size()))) {
    which = FileFullDirectoryInfo;
    for (std::size_t at = 0;;) {
      const auto* found = reinterpret_cast<const FILE_FULL_DIR_INFO*>(batch.data() + at);
      std::wstring_view name(found->FileName, found->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") {
        HostEntry entry;
        entry.name = narrowName(name);
        // A link's own attributes say nothing of where it leads.
        DWORD attributes = found->FileAttributes;
        entry.kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? EntryKind::Unknown : kindOf(attributes);
        entries.push_back(std::move(entry));
      }
      if (found->NextEntryOffset == 0) break;
      at += found->NextEntryOffset;
    }
  }
  error = GetLastError();
  // An empty drive root has no entry at all.
  if (error == ERROR_NO_MORE_FILES || error == ERROR_FILE_NOT_FOUND) return HostStatus::Ok;
  entries.clear();
  return hostStatusOfWin32Error(error);
}

HostStatus WindowsFileSystem::inspect(const std::string& path, EntryDetails& details) {
  details = EntryDetails{};
  if (holdsUnreachableComponent(path)) return HostStatus::PathNotFound;
  if (isDeviceName(lastComponent(path))) return HostStatus::Ok;  // Other: never a plain file
  bool link = false;
  DWORD attributes = 0;
  unsigned long error = walkHostPath(path, true, *owners_, trusted_, [&](HANDLE holder, const std::wstring& name) {
    Handle opened;
    HandleFacts facts;
    unsigned long result = openEntry(holder, name, 0, kShareAll, FILE_OPEN, 0, opened, facts);
    if (result == kAtLink) link = true;
    attributes = facts.attributes;
    return result;
  });
  // A link to nowhere, or one another account planted, is an entry all the same, just not one
  // that can be used.
  if (error != ERROR_SUCCESS) return link ? HostStatus::Ok : hostStatusOfWin32Error(error);
  details.kind = kindOf(attributes);
  details.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  return HostStatus::Ok;
}

HostStatus WindowsFileSystem::open(const std::string& path, HostOpenMode mode, HostOpening opening,
                                   std::unique_ptr<HostFile>& file) {
  file.reset();
  if (holdsUnreachableComponent(path)) return HostStatus::PathNotFound;
  if (isDeviceName(lastComponent(path))) return HostStatus::AccessDenied;
  ACCESS_MASK access = 0;
  switch (mode) {
    case HostOpenMode::Read: access = GENERIC_READ; break;
    case HostOpenMode::Write: access = GENERIC_WRITE; break;
    case HostOpenMode::ReadWrite: access = GENERIC_READ | GENERIC_WRITE; break;
    // What replacing the file asks of it, so that a program that would refuse that refuses
    // this opening.
    case HostOpenMode::ReadToReplace: access = GENERIC_READ | DELETE; break;
  }
  // A new file is made by this very call: whatever took the name since the caller looked,
  // a link above all, is refused and never followed. No sharing restriction of our own: a
  // refusal comes from another program only.
  const bool createNew = opening == HostOpening::CreateNew;
  Handle opened;
  HandleFacts facts;
  const bool follow = !createNew;
  unsigned long error = walkHostPath(path, follow, *owners_, trusted_, [&](HANDLE holder, const std::wstring& name) {
    unsigned long result = openEntry(holder, name, access, kShareAll, createNew ? FILE_CREATE : FILE_OPEN,
                                     FILE_NON_DIRECTORY_FILE, opened, facts);
    if (result != ERROR_SUCCESS || createNew || (facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return result;
    // Another kind of reparse point (a file kept in the cloud, say) is a plain file whose data
    // its driver serves: the same file opened again through its handle, for that driver to see.
    Handle served;
    result = openIn(opened.get(), L"", access | SYNCHRONIZE | FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN,
                    FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, served);
    opened = std::move(served);
    return result;
  });
  if (error != ERROR_SUCCESS) {
    if (createNew && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)) return HostStatus::AlreadyExists;
    return hostStatusOfWin32Error(error);
  }
  auto handle = opened.release();
  auto result = std::make_unique<WindowsFile>(handle);
  // Only plain files on a disk are kept: not a pipe or a device that a name might lead to.
  if (GetFileType(handle) != FILE_TYPE_DISK) return HostStatus::AccessDenied;
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle, &information)) return lastStatus();
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return HostStatus::AccessDenied;
  result->noteOpened(information);
  // Whatever the account may do (an administrator, or root under wine), a read-only file
  // is not written.
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 && mode != HostOpenMode::Read) {
    return HostStatus::AccessDenied;
  }
  file = std::move(result);
  return HostStatus::Ok;
}

HostStatus WindowsFileSystem::replace(const std::string& from, const std::string& to, bool mayReplace, bool& inPlace) {
  inPlace = false;
  if (holdsUnreachableComponent(from) || holdsUnreachableComponent(to)) return HostStatus::PathNotFound;
  if (isDeviceName(lastComponent(to))) return HostStatus::AccessDenied;
  const std::wstring fromName = wideName(lastComponent(from));
  unsigned long error = walkHostPath(to, false, *owners_, trusted_, [&](HANDLE holder, const std::wstring& name) {
    // Written through: the call returns once the new name is on the disk, so the renaming
    // and its flush succeed or fail as one.
    Handle moving;
    HandleFacts facts;
    unsigned long result = openEntry(holder, fromName, DELETE, kShareAll, FILE_OPEN,
                                     FILE_NON_DIRECTORY_FILE | FILE_WRITE_THROUGH, moving, facts);
    if (result == kAtLink) return static_cast<unsigned long>(ERROR_ACCESS_DENIED);  // never a new file of the run's
    return result != ERROR_SUCCESS ? result : renameInto(moving.get(), holder, name, mayReplace);
  });
  if (error == ERROR_SUCCESS) {
    inPlace = true;
    return HostStatus::Ok;
  }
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
  DWORD attributes = 0;
  unsigned long error = walkHostPath(path, false, *owners_, trusted_, [&](HANDLE holder, const std::wstring& name) {
    Handle opened;
    unsigned long result = openIn(holder, name, FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN, 0, opened);
    HandleFacts seen;
    if (result == ERROR_SUCCESS) result = factsOf(opened.get(), seen);
    attributes = seen.attributes;
    return result;
  });
  if (error != ERROR_SUCCESS) return hostStatusOfWin32Error(error);
  facts.kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? EntryFacts::Kind::Link
               : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? EntryFacts::Kind::Directory
                                                                : EntryFacts::Kind::File;
  facts.owner = facts.group = runner();
  facts.mode = 0755;
  return HostStatus::Ok;
}

// A live run holds its new file open, and this opening lets no one else have it: it is
// refused while that run writes. Only a plain file goes, of the run's account or of the board
// directory's owner (the trust rules), never what a reparse point leads to.
HostStatus WindowsFileSystem::removeLeftover(const std::string& path) {
  if (holdsUnreachableComponent(path)) return HostStatus::PathNotFound;
  unsigned long error = walkHostPath(path, false, *owners_, trusted_, [&](HANDLE holder, const std::wstring& name) {
    Handle opened;
    unsigned long result = openIn(holder, name, DELETE | READ_CONTROL | FILE_READ_ATTRIBUTES | SYNCHRONIZE, 0,
                                  FILE_OPEN, FILE_SYNCHRONOUS_IO_NONALERT, opened);
    if (result != ERROR_SUCCESS) return result;
    HandleFacts seen;
    EntryFacts facts;
    if ((result = factsOf(opened.get(), seen)) != ERROR_SUCCESS) return result;
    if ((result = owners_->ownerOf(opened.get(), facts.owner)) != ERROR_SUCCESS) return result;
    facts.kind = (seen.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0
                     ? EntryFacts::Kind::File
                     : EntryFacts::Kind::Other;
    if (!mayRemoveLeftover(facts, runner(), trusted_.boardOwner, true)) {
      return static_cast<unsigned long>(ERROR_ACCESS_DENIED);
    }
    return deleteOpened(opened.get());
  });
  return hostStatusOfWin32Error(error);
}

HostStatus WindowsFileSystem::remove(const std::string& path) {
  if (holdsUnreachableComponent(path)) return HostStatus::PathNotFound;
  if (isDeviceName(lastComponent(path))) return HostStatus::AccessDenied;
  // A directory under the name is refused by the opening itself (access denied), a read-only
  // file by the deletion.
  unsigned long error = walkHostPath(path, false, *owners_, trusted_, [&](HANDLE holder, const std::wstring& name) {
    Handle opened;
    unsigned long result = openIn(holder, name, DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareAll, FILE_OPEN,
                                  FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, opened);
    if (result != ERROR_SUCCESS) return result;
    return deleteOpened(opened.get());
  });
  return error == ERROR_SUCCESS ? HostStatus::Ok : hostStatusOfWin32Error(error);
}

}  // namespace vexlomar
