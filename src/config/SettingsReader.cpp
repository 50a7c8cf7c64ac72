#include "config/SettingsReader.h"

namespace vexlomar {

namespace {
constexpr int kChannel = 1;
}

ConfigLines SettingsReader::readSettings() {
  files_.openForInput(kConfigFileName, kChannel);
  ConfigLines lines;
  // The order of this list is the order of the file's lines, the same in which the setup dialog
  // stores its answers.
  for (std::string* line : {&lines.bulletinDir, &lines.bulletinName, &lines.colourChoice, &lines.sysopName,
                            &lines.bbsName, &lines.dataFile, &lines.pauseString}) {
    *line = files_.readLine(kChannel);
  }
  files_.closeChannel(kChannel);
  return lines;
}

BulletinNames SettingsReader::deriveBulletinNames(const ConfigLines& lines) const {
  BulletinNames names;
  // Blanks at the end of the name stay in front of the extension, as SysOps typed them.
  names.bulletinFileName = joinText(lines.bulletinName, ".asc");
  names.bulletinDir = trimRight(lines.bulletinDir);
  names.bulletinPath = joinText(names.bulletinDir, names.bulletinFileName);
  return names;
}

Settings SettingsReader::completeSettings(const ConfigLines& lines, const BulletinNames& names,
                                          std::string_view defaultDataFile) {
  Settings settings;
  settings.bulletinDir = names.bulletinDir;
  settings.bulletinName = lines.bulletinName;
  settings.colourChoice = lines.colourChoice;
  settings.sysopName = lines.sysopName;
  settings.bbsName = lines.bbsName;
  settings.bulletinFileName = names.bulletinFileName;
  settings.bulletinPath = names.bulletinPath;
  // A line of blanks trims to nothing and so selects the default too.
  settings.dataFile = trimRight(lines.dataFile);
  if (settings.dataFile.empty()) settings.dataFile = std::string(defaultDataFile);
  settings.pauseString = trimRight(lines.pauseString);
  if (settings.pauseString.empty()) settings.pauseString = kDefaultPauseString;
  settings.colour = colourFrom(lines.colourChoice);
  return settings;
}

float SettingsReader::colourFrom(const std::string& choice) {
  if (sameText(toLower(choice), "r")) {
    long double a = random_.nextRandom();
    long double b = random_.nextRandom();
    return static_cast<float>(roundToInteger(a * 5 + (b * 6 - 2)));
  }
  return storeSingle(parseNumber(choice));
}

}  // namespace vexlomar
