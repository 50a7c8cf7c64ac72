#include "platform/windows/HandleByteSink.h"

#include <windows.h>

namespace vexlomar {

HandleByteSink::HandleByteSink() : handle_(GetStdHandle(STD_OUTPUT_HANDLE)) {}

HandleByteSink::~HandleByteSink() { flush(); }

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
void HandleByteSink::write(std::string_view bytes) {
  held_.append(bytes);
  if (held_.size() >= 65536) flush();
}

void HandleByteSink::flush() {
  if (held_.empty()) return;
  writeAll(handle_, held_);
  held_.clear();
}

}  // namespace vexlomar
