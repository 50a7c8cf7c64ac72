#include "platform/windows/HandleByteSink.h"

#include <windows.h>

namespace vexlomar {

HandleByteSink::HandleByteSink() : handle_(GetStdHandle(STD_OUTPUT_HANDLE)) {}

void writeAll(void* handle, std::string_view bytes) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  while (!bytes.empty()) {
    DWORD chunk = bytes.size() > (1u << 20) ? (1u << 20) : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(static_cast<HANDLE>(handle), bytes.data(), chunk, &written, nullptr) || written == 0) return;
    bytes.remove_prefix(written);
  }
}

// A reader that went away (a closed pipe) must not stop the run: its files matter more than
// its log.
void HandleByteSink::write(std::string_view bytes) { writeAll(handle_, bytes); }

}  // namespace vexlomar
