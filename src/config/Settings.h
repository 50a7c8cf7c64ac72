#pragma once

#include <string>

namespace vexlomar {

inline constexpr const char* kConfigFileName = "vexlomar.cfg";
inline constexpr const char* kConfigFoundName = "VEXLOMAR.CFG";
inline constexpr const char* kDefaultDataFileName = "vexlomar.DAT";
inline constexpr const char* kDefaultDataFoundName = "VEXLOMAR.DAT";
inline constexpr const char* kDefaultPauseString = "%pa";

// The seven lines of the configuration file, exactly as read. The bulletin's names and the
// finished settings are made from them, in that order, with the run's own checks between.
struct ConfigLines {
  std::string bulletinDir;   // line 1
  std::string bulletinName;  // line 2
  std::string colourChoice;  // line 3
  std::string sysopName;     // line 4
  std::string bbsName;       // line 5
  std::string dataFile;      // line 6
  std::string pauseString;   // line 7
};

// Where the bulletin goes; made only from lines whose bulletin name is not empty.
struct BulletinNames {
  std::string bulletinDir;       // line 1 without trailing blanks
  std::string bulletinFileName;  // line 2 followed by ".asc"
  std::string bulletinPath;      // bulletinDir followed directly by bulletinFileName
};

// The run's settings, complete: rebuilt from the configuration lines at each main pass.
struct Settings {
  std::string bulletinDir;   // line 1 without trailing blanks
  std::string bulletinName;  // line 2
  std::string colourChoice;  // line 3
  std::string sysopName;     // line 4, trailing blanks kept
  std::string bbsName;       // line 5
  std::string dataFile;      // line 6 without trailing blanks, or the default list
  std::string pauseString;   // line 7 without trailing blanks, or the default pause string
  std::string bulletinFileName;
  std::string bulletinPath;
  float colour = 0.0f;
};

}  // namespace vexlomar
