/*
 * Walks a host path from left to right and tells whether the links on it may be followed. For each
 * component after the first it asks Windows for the attributes; at a reparse point it reads the
 * owners of the link and of its parent directory and compares them with the account of this
 * process. The first link that fails the comparison ends the walk with false.
 */
#include "platform/windows/WindowsReparsePoints.h"

#include <windows.h>
#include <aclapi.h>

#include <memory>
#include <vector>

#include "platform/windows/WindowsPaths.h"

namespace vexlomar {

namespace {

// An owner SID, with the security descriptor that holds it.
struct Owner {
  // Points into the descriptor, so it is valid only as long as this object lives.
  PSID sid = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  Owner() = default;
  // A copy would free the same descriptor twice.
  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;
  ~Owner() {
    if (descriptor != nullptr) LocalFree(descriptor);
  }
};

// The entry itself, not what a reparse point there leads to.
bool ownerOf(const std::wstring& path, Owner& owner) {
  // READ_CONTROL is enough to read the owner. Without the backup flag CreateFileW cannot open a
  // directory, and links to directories are directories themselves.
  HANDLE handle = CreateFileW(path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                              nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  DWORD result = GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner.sid, nullptr, nullptr,
                                 nullptr, &owner.descriptor);
  CloseHandle(handle);
  return result == ERROR_SUCCESS && owner.sid != nullptr;
}

// The account the run's rights are checked as.
std::vector<unsigned char> processUser() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  // This call is meant to fail: with no buffer it only reports the size needed.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  bool known = size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
  CloseHandle(token);
  if (!known) return {};
  // The TOKEN_USER at the front points to a SID further on in this same buffer, so the buffer must
  // outlive every use of that SID.
  return buffer;
}

bool trustedOwner(PSID owner, PSID user, PSID holder) {
  if (user != nullptr && EqualSid(owner, user)) return true;
  if (holder != nullptr && EqualSid(owner, holder)) return true;
  return IsWellKnownSid(owner, WinLocalSystemSid) || IsWellKnownSid(owner, WinBuiltinAdministratorsSid);
}

}  // namespace

bool reparsePointsTrusted(const std::string& hostPath) {
  std::vector<unsigned char> userBuffer;
  PSID user = nullptr;
  std::string prefix;
  std::string parent;
  std::size_t start = 0;
  bool first = true;
  while (start < hostPath.size()) {
    std::size_t end = hostPath.find('/', start);
    if (end == std::string::npos) end = hostPath.size();
    if (end > start) {
      parent = prefix;
      prefix += "/";
      prefix.append(hostPath, start, end - start);
      // The drive or share itself is where every path starts.
      if (!first) {
        std::wstring path = win32Path(prefix);
        DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return true;  // the opening meets what is missing
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
          // Looked up at the first link and kept for later ones; userBuffer stands outside the
          // loop because the SID lies in it.
          if (user == nullptr) {
            userBuffer = processUser();
            if (!userBuffer.empty()) user = reinterpret_cast<TOKEN_USER*>(userBuffer.data())->User.Sid;
          }
          Owner link;
          Owner holder;
          // A link whose owner cannot be read is refused, while an unreadable parent only drops
          // the comparison with its owner.
          if (!ownerOf(path, link)) return false;
          bool holderKnown = ownerOf(win32Path(parent.empty() ? "/" : parent), holder);
          if (!trustedOwner(link.sid, user, holderKnown ? holder.sid : nullptr)) return false;
        }
      }
      first = false;
    }
    start = end + 1;
  }
  return true;
}

}  // namespace vexlomar
