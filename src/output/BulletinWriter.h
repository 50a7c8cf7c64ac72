#pragma once

#include <string_view>

#include "files/FileChannels.h"

namespace vexlomar {

// What goes into a bulletin and where. The texts are borrowed for the one write.
struct Bulletin {
  std::string_view path;      // the directory setting followed by the file name
  std::string_view fileName;  // without the directory: what a search for path must report
  std::string_view tagline;
  float colour = 0.0f;  // the colour number of the settings
  std::string_view bbsName;
  std::string_view pauseString;
};

// Writes the seven-line bulletin the board shows its callers, replacing the file as a whole.
class BulletinWriter {
 public:
  explicit BulletinWriter(FileChannels& files) : files_(files) {}

  void write(const Bulletin& bulletin);

 private:
  FileChannels& files_;
};

}  // namespace vexlomar
