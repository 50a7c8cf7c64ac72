#include "platform/windows/WindowsByteSink.h"

#include <windows.h>

#include <string>

#include "platform/windows/Win32Status.h"

namespace vexlomar {

WindowsByteSink::WindowsByteSink(StandardStream stream)
    : handle_(GetStdHandle(stream == StandardStream::Error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE)) {}

WindowsByteSink::~WindowsByteSink() { flush(); }

unsigned long writeAll(void* handle, std::string_view bytes) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  while (!bytes.empty()) {
    DWORD chunk = bytes.size() > (1u << 20) ? (1u << 20) : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(static_cast<HANDLE>(handle), bytes.data(), chunk, &written, nullptr)) return GetLastError();
    if (written == 0) return ERROR_HANDLE_DISK_FULL;  // a device that takes nothing has no room
    bytes.remove_prefix(written);
  }
  return 0;
}

long WindowsByteSink::writeOut(std::string_view bytes) { return static_cast<long>(writeAll(handle_, bytes)); }

// The same words as the POSIX host's for the same cases, so that a log reads alike.
SinkOutcome WindowsByteSink::finish() {
  flush();
  switch (static_cast<unsigned long>(error())) {
    case 0: return {};
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:  // the pipe is being closed
    case ERROR_PIPE_NOT_CONNECTED: return {SinkOutcome::Kind::ReaderGone, {}};
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kErrorDiskQuotaExceeded: return {SinkOutcome::Kind::Failed, "No space left on device"};
    case ERROR_INVALID_HANDLE:
    case ERROR_ACCESS_DENIED:  // a handle not open for writing
      return {SinkOutcome::Kind::Failed, "Bad file descriptor"};
    default: return {SinkOutcome::Kind::Failed, "Windows error " + std::to_string(error())};
  }
}

}  // namespace vexlomar
