#include "config/SettingsReader.h"

namespace vexlomar {

namespace {
constexpr int kChannel = 1;
}

Settings SettingsReader::readSettings() {
  files_.openForInput(kConfigFileName, kChannel);
  Settings settings;
  for (std::string* line : {&settings.bulletinDir, &settings.bulletinName, &settings.colourChoice,
                            &settings.sysopName, &settings.bbsName, &settings.dataFile,
                            &settings.pauseString}) {
    *line = files_.readLine(kChannel);
  }
  files_.closeChannel(kChannel);
  return settings;
}

void SettingsReader::deriveBulletinNames(Settings& settings) const {
  // Blanks at the end of the name stay in front of the extension, as SysOps typed them.
  settings.bulletinFileName = joinText(settings.bulletinName, ".asc");
  settings.bulletinDir = trimRight(settings.bulletinDir);
  settings.bulletinPath = joinText(settings.bulletinDir, settings.bulletinFileName);
}

void SettingsReader::completeSettings(Settings& settings, std::string_view defaultDataFile) {
  settings.dataFile = trimRight(settings.dataFile);
  if (settings.dataFile.empty()) settings.dataFile = std::string(defaultDataFile);
  settings.pauseString = trimRight(settings.pauseString);
  if (settings.pauseString.empty()) settings.pauseString = kDefaultPauseString;
  settings.colour = colourFrom(settings.colourChoice);
}

float SettingsReader::colourFrom(const std::string& choice) {
  if (sameText(toLower(choice), "r")) {
    long double a = random_.next();
    long double b = random_.next();
    return static_cast<float>(roundToInteger(a * 5 + (b * 6 - 2)));
  }
  return storeSingle(parseNumber(choice));
}

}  // namespace vexlomar
