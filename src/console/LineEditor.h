#pragma once

#include <cstddef>
#include <string>

#include "console/Keyboard.h"

namespace vexlomar {

// The line being typed at a prompt, without any screen: its characters, the cursor within it
// and the overwrite/insert mode, changed one key at a time.
class LineEditor {
 public:
  static constexpr std::size_t kMaxLength = 255;

  enum class Outcome {
    Edited,        // the key did what it does (possibly nothing)
    Bell,          // refused: nothing changed
    Accepted,      // Enter
    Break,         // the interrupt key
    ToggleLabels,  // Ctrl-T: the caller switches the label line; the line is unchanged
    EndOfInput,    // redirected input has run out
  };

  Outcome apply(Key key);

  const std::string& line() const { return line_; }
  std::size_t cursor() const { return cursor_; }
  bool insertMode() const { return insert_; }

 private:
  // Writes the characters at the cursor as typing does; all or nothing.
  bool type(std::size_t count, std::uint8_t character);

  std::string line_;
  std::size_t cursor_ = 0;
  bool insert_ = false;
};

}  // namespace vexlomar
