#pragma once

#include "console/Console.h"
#include "console/Keyboard.h"
#include "files/FileChannels.h"

namespace vexlomar {

// Asks the seven first-run questions and stores the answers as the configuration file.
class SetupDialog {
 public:
  SetupDialog(Console& console, Keyboard& keyboard, FileChannels& files)
      : console_(console), keyboard_(keyboard), files_(files) {}

  void run();

 private:
  Console& console_;
  Keyboard& keyboard_;
  FileChannels& files_;
};

}  // namespace vexlomar
