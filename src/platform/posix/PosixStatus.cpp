#include "platform/posix/PosixStatus.h"

#include <cerrno>

#include "platform/posix/PathWalk.h"

namespace vexlomar {

HostStatus hostStatusOfErrno(int error) {
  switch (error) {
    case ENOENT: return HostStatus::NotFound;
    case kUntrustedDirectory: return HostStatus::Untrusted;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return HostStatus::PathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case EBADF:
    case EINVAL: return HostStatus::AccessDenied;
    case ETXTBSY:
    case EBUSY:
    case EAGAIN: return HostStatus::Busy;
    case EMFILE:
    case ENFILE: return HostStatus::TooManyFiles;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return HostStatus::DiskFull;
    default: return HostStatus::Other;
  }
}

}  // namespace vexlomar
