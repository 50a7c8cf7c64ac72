/*
 * Walks a host path from an opened root down to its last name, holding a handle for each directory
 * on the way, and gives that last name to the caller's act. The names still to walk wait in a
 * queue. A directory's handle is added to the chain; a link is first judged by its owner, and then
 * its target's names go to the head of the queue in its place. Owners turns account identifiers
 * into the numbers that judgement uses, and openIn and renameInto act relative to an open
 * directory.
 */
#include "platform/windows/WindowsPathWalk.h"

#include <aclapi.h>
#include <windows.h>
#include <winioctl.h>
#include <winternl.h>

#include <cstring>
#include <deque>

#include "platform/windows/WindowsPaths.h"

namespace vexlomar {

namespace {

constexpr int kMaxLinks = 40;  // as the POSIX walk's
// The documented layout of a link's reparse data: tag, length and a reserved word, then the
// offsets and lengths (in bytes) of the substitute and print names, for a symbolic link its
// flags, and the names themselves.
constexpr std::size_t kNamesAt = 8;
// Four two-byte fields from offset 8 end at 16, where a junction's names begin; a symbolic link
// has four bytes of flags there, which moves its names to 20.
constexpr std::size_t kMountPointPathsAt = 16;
constexpr std::size_t kSymbolicLinkFlagsAt = 16;
constexpr std::size_t kSymbolicLinkPathsAt = 20;
constexpr std::uint32_t kRelativeSymbolicLink = 1;

std::uint32_t readWord(const unsigned char* bytes, std::size_t width) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes, width);
  return value;
}

// The identifier is copied because it points into a buffer that its caller gives back. An empty
// result means unknown, and same() lets that match nobody.
std::vector<unsigned char> copyOf(PSID sid) {
  if (sid == nullptr || !IsValidSid(sid)) return {};
  std::vector<unsigned char> bytes(GetLengthSid(sid));
  if (!CopySid(static_cast<DWORD>(bytes.size()), bytes.data(), sid)) return {};
  return bytes;
}

bool same(const std::vector<unsigned char>& known, PSID sid) {
  return !known.empty() && EqualSid(const_cast<unsigned char*>(known.data()), sid);
}

// An account the process token names: its user, or the owner it gives what the run makes.
std::vector<unsigned char> tokenSid(TOKEN_INFORMATION_CLASS which) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, which, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  bool known = size > 0 && GetTokenInformation(token, which, buffer.data(), size, &size);
  CloseHandle(token);
  if (!known) return {};
  if (which == TokenUser) return copyOf(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
  return copyOf(reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner);
}

unsigned long openRoot(const std::wstring& root, Handle& handle) {
  // The root has no open directory above it, so it is opened by path; the backup flag is what lets
  // CreateFileW open a directory.
  handle.reset(CreateFileW(root.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return handle.valid() ? ERROR_SUCCESS : GetLastError();
}

unsigned long readTarget(HANDLE link, LinkTarget& target) {
  std::vector<unsigned char> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD got = 0;
  if (!DeviceIoControl(link, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(), static_cast<DWORD>(data.size()), &got,
                       nullptr)) {
    return GetLastError();
  }
  return parseLinkTarget(data.data(), got, target) ? ERROR_SUCCESS : ERROR_CANT_ACCESS_FILE;
}

// A link, reached as itself: whether the rules let it be followed, judged on that very link, and
// its target read through it.
unsigned long followable(HANDLE entry, Owners& owners, const TrustedUsers& trusted, LinkTarget& target) {
  Handle link;  // the same link again, to ask for its owner and data
  // The walk's handle was opened for attributes only, and asking for the owner needs READ_CONTROL.
  // The empty name reaches the same entry even if another has since taken its name.
  if (unsigned long error = openIn(entry, L"", READ_CONTROL | FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareAll, FILE_OPEN,
                                   FILE_SYNCHRONOUS_IO_NONALERT, link)) {
    return error;
  }
  EntryFacts facts;
  facts.kind = EntryFacts::Kind::Link;
  if (unsigned long error = owners.ownerOf(link.get(), facts.owner)) return error;
  if (!mayFollowLink(facts, trusted)) return ERROR_ACCESS_DENIED;
  return readTarget(link.get(), target);
}

}  // namespace

bool parseLinkTarget(const unsigned char* data, std::size_t size, LinkTarget& target) {
  target = LinkTarget{};
  if (size < kMountPointPathsAt) return false;
  std::uint32_t tag = readWord(data, 4);
  std::size_t paths = kMountPointPathsAt;
  if (tag == IO_REPARSE_TAG_SYMLINK) {
    if (size < kSymbolicLinkPathsAt) return false;
    target.relative = (readWord(data + kSymbolicLinkFlagsAt, 4) & kRelativeSymbolicLink) != 0;
    paths = kSymbolicLinkPathsAt;
  } else if (tag != IO_REPARSE_TAG_MOUNT_POINT) {
    return false;  // a kind of link the walk does not know how to follow
  }
  std::size_t offset = readWord(data + kNamesAt, 2);
  std::size_t length = readWord(data + kNamesAt + 2, 2);
  // Offset and length are 16-bit values, so the sum cannot overflow. A junction with offset 0 and
  // length 24 needs 40 bytes of data and gives 12 characters.
  if (length == 0 || length % sizeof(wchar_t) != 0 || paths + offset + length > size) return false;
  target.path.resize(length / sizeof(wchar_t));
  std::memcpy(target.path.data(), data + paths + offset, length);
  return true;
}

bool leadOf(const LinkTarget& target, LinkLead& lead) {
  lead = LinkLead{};
  std::wstring_view path = target.path;
  if (target.relative) {
    lead.from = !path.empty() && path.front() == L'\\' ? LinkLead::From::WalkRoot : LinkLead::From::Link;
  } else {
    // The system's own form of an absolute path: a drive, a share or a volume, then the rest.
    constexpr std::wstring_view kSystemForm = L"\\??\\";
    constexpr std::wstring_view kShare = L"UNC\\";
    if (path.substr(0, kSystemForm.size()) != kSystemForm) return false;
    path.remove_prefix(kSystemForm.size());
    std::size_t end = 0;
    for (int part = path.substr(0, kShare.size()) == kShare ? 3 : 1; part > 0 && end != std::wstring_view::npos;
         --part) {
      end = path.find(L'\\', end == 0 ? 0 : end + 1);
    }
    if (end == std::wstring_view::npos) end = path.size();
    if (end == 0) return false;
    lead.from = LinkLead::From::NewRoot;
    lead.root = L"\\\\?\\" + std::wstring(path.substr(0, end)) + L"\\";
    path.remove_prefix(end);
  }
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(L'\\', start);
    if (end == std::wstring_view::npos) end = path.size();
    // Empty pieces from leading, doubled or trailing backslashes are dropped; "." and ".." stay,
    // for the walk to resolve.
    if (end > start) lead.names.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

unsigned long openIn(HANDLE directory, std::wstring_view name, ACCESS_MASK access, ULONG share, ULONG disposition,
                     ULONG options, Handle& opened) {
  opened.reset();
  UNICODE_STRING text;
  text.Buffer = const_cast<wchar_t*>(name.data());
  text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  text.MaximumLength = text.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, directory, nullptr);
  IO_STATUS_BLOCK status{};
  HANDLE handle = nullptr;
  NTSTATUS result = NtCreateFile(&handle, access, &attributes, &status, nullptr, FILE_ATTRIBUTE_NORMAL, share,
                                 disposition, options | FILE_OPEN_REPARSE_POINT, nullptr, 0);
  if (!NT_SUCCESS(result)) return RtlNtStatusToDosError(result);
  opened.reset(handle);
  return ERROR_SUCCESS;
}

unsigned long renameInto(HANDLE file, HANDLE directory, std::wstring_view name, bool mayReplace) {
  const std::size_t bytes = name.size() * sizeof(wchar_t);
  // The name lies behind the fixed fields in one block and is measured by FileNameLength, without
  // a terminator. With RootDirectory set, it is taken relative to that open directory.
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFORMATION) + bytes);
  auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
  rename->ReplaceIfExists = mayReplace ? TRUE : FALSE;
  rename->RootDirectory = directory;
  rename->FileNameLength = static_cast<ULONG>(bytes);
  std::memcpy(rename->FileName, name.data(), bytes);
  IO_STATUS_BLOCK status{};
  NTSTATUS result = NtSetInformationFile(file, &status, rename, static_cast<ULONG>(buffer.size()),
                                         FileRenameInformation);
  return NT_SUCCESS(result) ? ERROR_SUCCESS : RtlNtStatusToDosError(result);
}

// Reparse points also mark entries that stand for no other path; the name-surrogate bit of the tag
// tells them apart. A surrogate with an unknown tag is a link here, and parseLinkTarget then
// refuses it.
bool HandleFacts::isLink() const {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(reparseTag);
}

unsigned long factsOf(HANDLE handle, HandleFacts& facts) {
  FILE_ATTRIBUTE_TAG_INFO information{};
  if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &information, sizeof information)) {
    return GetLastError();
  }
  facts.attributes = information.FileAttributes;
  facts.reparseTag = (information.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? information.ReparseTag : 0;
  return ERROR_SUCCESS;
}

Owners::Owners() : user_(tokenSid(TokenUser)), defaultOwner_(tokenSid(TokenOwner)) {}

std::uint32_t Owners::of(PSID sid) {
  // The run's own identifiers come first: where its default owner is the administrators' group, as
  // an elevated run may have it, that group counts as the runner and not as root.
  if (same(user_, sid) || same(defaultOwner_, sid)) return kRunner;
  if (IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid)) return kRootUser;
  // The first other owner gets 2, the second 3, and a number keeps its meaning for this object's
  // life because the list only grows.
  for (std::size_t i = 0; i < others_.size(); ++i) {
    if (same(others_[i], sid)) return static_cast<std::uint32_t>(kRunner + 1 + i);
  }
  others_.push_back(copyOf(sid));
  return static_cast<std::uint32_t>(kRunner + others_.size());
}

unsigned long Owners::ownerOf(HANDLE handle, std::uint32_t& owner) {
  PSID sid = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD result = GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &sid, nullptr, nullptr, nullptr,
                                 &descriptor);
  if (result == ERROR_SUCCESS && sid == nullptr) result = ERROR_INVALID_SECURITY_DESCR;
  // The identifier points into the descriptor, so it is turned into a number before that is freed.
  if (result == ERROR_SUCCESS) owner = of(sid);
  if (descriptor != nullptr) LocalFree(descriptor);
  return result;
}

// Only a link in last place depends on follow; one further up is followed whenever the trust rules
// allow it.
unsigned long walkHostPath(const std::string& hostPath, bool follow, Owners& owners, const TrustedUsers& trusted,
                           const WindowsWalkAct& act) {
  std::vector<std::wstring> below;
  const std::wstring root = splitHostPath(hostPath, below);
  std::deque<std::wstring> pending(below.begin(), below.end());
  // The directories from the root down to where the walk is: ".." in a link's target goes back
  // one, as the system's own resolution does, by the names rather than the disk.
  std::vector<Handle> way(1);
  if (unsigned long error = openRoot(root, way.back())) return error;
  int links = 0;
  for (;;) {
    // A path that ends at a directory already open, such as the root, has no name left: the act
    // gets that directory with an empty name.
    if (pending.empty()) return act(way.back().get(), L"");
    std::wstring name = std::move(pending.front());
    pending.pop_front();
    const bool last = pending.empty();
    if (name == L"." || name == L"..") {
      if (name == L".." && way.size() > 1) way.pop_back();
      if (last) return act(way.back().get(), L"");
      continue;
    }
    if (last) {
      unsigned long result = act(way.back().get(), name);
      if (result != kAtLink) return result;
      if (!follow) return ERROR_CANT_ACCESS_FILE;
    }
    // The entry itself, whatever it is: a directory to go into, or a link to judge.
    Handle entry;
    if (unsigned long error = openIn(way.back().get(), name, FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN, 0, entry)) {
      return !last && error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error;
    }
    HandleFacts facts;
    if (unsigned long error = factsOf(entry.get(), facts)) return error;
    if (!facts.isLink() && !last) {
      if ((facts.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ERROR_PATH_NOT_FOUND;
      way.push_back(std::move(entry));
      continue;
    }
    // The retry below is counted too, so an entry that keeps changing between link and plain
    // cannot hold the walk for ever: the 41st pass ends it.
    if (++links > kMaxLinks) return ERROR_CANT_RESOLVE_FILENAME;
    if (!facts.isLink()) {
      pending.push_front(std::move(name));  // no longer a link since the act looked: it has it again
      continue;
    }
    LinkTarget target;
    if (unsigned long error = followable(entry.get(), owners, trusted, target)) return error;
    LinkLead lead;
    if (!leadOf(target, lead)) return ERROR_CANT_ACCESS_FILE;
    // A target relative to the link needs no change here: the link's own handle was never added,
    // so the last one is still its directory. Other targets drop everything below the root.
    if (lead.from != LinkLead::From::Link) way.resize(1);
    if (lead.from == LinkLead::From::NewRoot) {
      if (unsigned long error = openRoot(lead.root, way.back())) return error;
    }
    // The target's names go before those still waiting: in directory a, a link to ..\b with c to
    // come leaves "..", b and c, which leads to \b\c. If the link was last, the target's last name
    // now goes to the act.
    pending.insert(pending.begin(), lead.names.begin(), lead.names.end());
  }
}

}  // namespace vexlomar
