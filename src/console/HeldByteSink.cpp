/*
 * Buffers output and hands it to writeOut(); once an error is noted, bytes are dropped instead.
 */
#include "console/HeldByteSink.h"

namespace vexlomar {

void HeldByteSink::write(std::string_view bytes) {
  if (error_ != 0) return;
  held_.append(bytes);
  if (held_.size() >= kMostHeld) flush();
}

void HeldByteSink::flush() {
  if (held_.empty()) return;
  if (error_ == 0) error_ = writeOut(held_);
  held_.clear();
}

}  // namespace vexlomar
