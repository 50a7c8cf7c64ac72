#pragma once

#include "text/Console.h"
#include "text/FileChannels.h"
#include "text/Keyboard.h"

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
