#include "platform/windows/WindowsDirectoryLock.h"

#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <string>

namespace vexlomar {

namespace {

// The current directory as Windows finally resolves it (links followed, letter case as
// stored), in upper case; "" when it cannot be opened.
std::wstring finalDirectoryPath() {
  HANDLE directory = CreateFileW(L".", FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (directory == INVALID_HANDLE_VALUE) return {};
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetFinalPathNameByHandleW(directory, path.data(), static_cast<DWORD>(path.size()),
                                             FILE_NAME_NORMALIZED);
    if (length == 0) {
      path.clear();
      break;
    }
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(length);
  }
  CloseHandle(directory);
  if (path.empty()) return path;
  // Upper case as the file system compares names, whatever the user's language.
  std::wstring upper(path.size(), L'\0');
  int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, path.data(), static_cast<int>(path.size()),
                             upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0);
  if (length <= 0) return path;
  upper.resize(static_cast<size_t>(length));
  return upper;
}

// Mutex names are short and may not hold "\": the path is hashed into the name.
std::wstring mutexName(const std::wstring& directory) {
  std::uint64_t hash = 0xcbf29ce484222325u;  // FNV-1a over the UTF-16 units
  for (wchar_t unit : directory) {
    hash ^= static_cast<std::uint16_t>(unit);
    hash *= 0x100000001b3u;
  }
  wchar_t digits[17];
  std::swprintf(digits, 17, L"%016llx", static_cast<unsigned long long>(hash));
  return L"Global\\vexlomar-board-" + std::wstring(digits);
}

}  // namespace

WindowsDirectoryLock::~WindowsDirectoryLock() {
  release();
  if (turnCount_ != nullptr) UnmapViewOfFile(const_cast<long long*>(turnCount_));
  if (turns_ != nullptr) CloseHandle(turns_);
  if (mutex_ != nullptr) CloseHandle(mutex_);
}

DirectoryLock::Outcome WindowsDirectoryLock::take(std::chrono::milliseconds wait) {
  release();
  if (mutex_ == nullptr) {
    std::wstring directory = finalDirectoryPath();
    if (directory.empty()) return Outcome::Unavailable;  // the run's own searches meet the same fault
    // Any account may wait for it: the runs of one board need not share an account, as they
    // need not on POSIX, where anyone who may read the directory may lock it.
    SECURITY_DESCRIPTOR anyone;
    InitializeSecurityDescriptor(&anyone, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&anyone, TRUE, nullptr, FALSE);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &anyone, FALSE};
    std::wstring name = mutexName(directory);
    mutex_ = CreateMutexW(&attributes, FALSE, name.c_str());
    if (mutex_ == nullptr) return Outcome::Unavailable;
    // Without it the wait still works, only a queue cannot be told from one holder. Making
    // shared memory in the global namespace takes a privilege that a console user outside
    // session 0 may lack: then one that a privileged run made is opened, and failing that the
    // count is kept for the runs of this session alone.
    const std::wstring turnsName = name + L"-turns";
    turns_ = CreateFileMappingW(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0, sizeof(long long),
                                turnsName.c_str());
    if (turns_ == nullptr) turns_ = OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, turnsName.c_str());
    if (turns_ == nullptr) {
      const std::wstring local = L"Local\\" + turnsName.substr(turnsName.find(L'\\') + 1);
      turns_ = CreateFileMappingW(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0, sizeof(long long),
                                  local.c_str());
    }
    if (turns_ != nullptr) {
      turnCount_ = static_cast<volatile long long*>(MapViewOfFile(turns_, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0));
    }
  }
  DWORD milliseconds = static_cast<DWORD>(wait.count() < 0 ? 0 : wait.count());
  switch (WaitForSingleObject(mutex_, milliseconds)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:  // its last owner ended without letting go: a killed run
      held_ = true;
      if (turnCount_ != nullptr) InterlockedIncrement64(turnCount_);
      return Outcome::Taken;
    case WAIT_TIMEOUT: return Outcome::HeldElsewhere;
    default: return Outcome::Unavailable;
  }
}

std::uint64_t WindowsDirectoryLock::holder() {
  if (turnCount_ == nullptr) return 0;
  return static_cast<std::uint64_t>(InterlockedCompareExchange64(turnCount_, 0, 0));
}

void WindowsDirectoryLock::release() {
  if (!held_) return;
  ReleaseMutex(mutex_);
  held_ = false;
}

}  // namespace vexlomar
