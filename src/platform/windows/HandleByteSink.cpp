#include "platform/windows/HandleByteSink.h"

#include <windows.h>

namespace vexlomar {

HandleByteSink::HandleByteSink() : handle_(GetStdHandle(STD_OUTPUT_HANDLE)) {}

void HandleByteSink::write(std::string_view bytes) {
  // A reader that went away (a closed pipe) must not stop the run: its files matter more
  // than its log.
  auto handle = static_cast<HANDLE>(handle_);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  while (!bytes.empty()) {
    DWORD chunk = bytes.size() > (1u << 20) ? (1u << 20) : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0) return;
    bytes.remove_prefix(written);
  }
}

}  // namespace vexlomar
