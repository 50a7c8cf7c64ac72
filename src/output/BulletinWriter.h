#pragma once

#include <string_view>

#include "files/FileChannels.h"

namespace vexlomar {

// Writes the seven-line bulletin the board shows its callers, replacing the file as a whole.
class BulletinWriter {
 public:
  explicit BulletinWriter(FileChannels& files) : files_(files) {}

  void write(std::string_view bulletinPath, std::string_view bulletinFileName,
             std::string_view tagline, float colour, std::string_view bbsName,
             std::string_view pauseString);

 private:
  FileChannels& files_;
};

}  // namespace vexlomar
