#pragma once

#include <string_view>

#include "config/Settings.h"
#include "conversions/Conversions.h"
#include "files/FileChannels.h"

namespace vexlomar {

// Reads the configuration file and completes the settings, in the three stages the run
// sequence calls with its own checks between them.
class SettingsReader {
 public:
  SettingsReader(FileChannels& files, RandomGenerator& random) : files_(files), random_(random) {}

  Settings readSettings();
  void deriveBulletinNames(Settings& settings) const;
  // defaultDataFile is what the directory search for the default list reported.
  void completeSettings(Settings& settings, std::string_view defaultDataFile);

 private:
  float colourFrom(const std::string& choice);

  FileChannels& files_;
  RandomGenerator& random_;
};

}  // namespace vexlomar
