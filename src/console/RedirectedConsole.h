#pragma once

#include <string_view>

#include "console/ByteSink.h"
#include "console/Console.h"

namespace vexlomar {

// Standard output redirected to a file, a pipe or a device: every character goes to the
// stream byte for byte, except that codes 10 and 13 each become CR LF. The screen model and
// its cursor stay where they are; only clearScreen, moveCursor and prompted input (its text
// and the echo of the answer) change them, and the display shows them only when the line
// editor waits for a key. The fit rule counts columns on the stream.
class RedirectedConsole final : public Console {
 public:
  RedirectedConsole(Display& display, ByteSink& output) : Console(display), output_(output) {}

  void writeChars(std::string_view text) override;
  bool outputIsScreen() const override { return false; }
  void writeDialog(std::string_view text) override;
  void acceptLine(std::string_view line) override;
  void refresh() override;
  void flushOutput() override;

 private:
  int outputColumn() const override { return streamColumn_; }

  ByteSink& output_;
  int streamColumn_ = 1;  // the fit rule's column count on the stream
};

}  // namespace vexlomar
