#pragma once

#include <string_view>

#include "config/Settings.h"
#include "conversions/Conversions.h"
#include "files/FileChannels.h"

namespace vexlomar {

// Reads the configuration file and completes the settings, in the three stages the run
// sequence calls with its own checks between them; each stage takes what the one before
// it returned, so none can be skipped or run out of order.
class SettingsReader {
 public:
  SettingsReader(FileChannels& files, RandomGenerator& random) : files_(files), random_(random) {}

  ConfigLines readSettings();
  // Only for lines whose bulletin name is not empty.
  BulletinNames deriveBulletinNames(const ConfigLines& lines) const;
  // defaultDataFile is what the directory search for the default list reported. Draws the
  // random colour when the colour line asks for one.
  Settings completeSettings(const ConfigLines& lines, const BulletinNames& names, std::string_view defaultDataFile);

 private:
  float colourFrom(const std::string& choice);

  FileChannels& files_;
  RandomGenerator& random_;
};

}  // namespace vexlomar
