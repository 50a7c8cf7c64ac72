#pragma once

#include <string>

namespace vexlomar {

inline constexpr const char* kConfigFileName = "vexlomar.cfg";
inline constexpr const char* kConfigFoundName = "VEXLOMAR.CFG";
inline constexpr const char* kDefaultDataFileName = "vexlomar.DAT";
inline constexpr const char* kDefaultDataFoundName = "VEXLOMAR.DAT";
inline constexpr const char* kDefaultPauseString = "%pa";

// The run's settings, rebuilt from the seven configuration lines at each main pass. Until
// deriveBulletinNames and completeSettings have run, bulletinDir, dataFile and pauseString
// hold their lines exactly as read.
struct Settings {
  std::string bulletinDir;   // line 1
  std::string bulletinName;  // line 2
  std::string colourChoice;  // line 3
  std::string sysopName;     // line 4, trailing blanks kept
  std::string bbsName;       // line 5
  std::string dataFile;      // line 6
  std::string pauseString;   // line 7
  std::string bulletinFileName;
  std::string bulletinPath;
  float colour = 0.0f;
};

}  // namespace vexlomar
