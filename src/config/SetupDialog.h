#pragma once

#include <array>
#include <string>

#include "console/Console.h"
#include "console/Keyboard.h"
#include "files/FileChannels.h"

namespace vexlomar {

// Asks the seven first-run questions and stores the answers as the configuration file.
class SetupDialog {
 public:
  SetupDialog(Console& console, Keyboard& keyboard, FileChannels& files)
      : console_(console), keyboard_(keyboard), files_(files) {}

  using Answers = std::array<std::string, 7>;

  // Asking and storing apart, so that the caller holds nothing up while the SysOp types.
  Answers ask();
  void store(const Answers& answers);

 private:
  Console& console_;
  Keyboard& keyboard_;
  FileChannels& files_;
};

}  // namespace vexlomar
