#include "app/RunDriver.h"

#include <new>
#include <string>

#include "config/SettingsReader.h"
#include "config/SetupDialog.h"
#include "output/BulletinWriter.h"
#include "output/CompletionReport.h"
#include "rotation/TaglineSelector.h"

namespace vexlomar {

namespace {

constexpr int kLightBlue = 9, kLightRed = 12, kLightMagenta = 13, kBrightWhite = 15;

// A list whose second line is empty would wrap around for ever: each wrap-around stores 2,
// and line 2 sends the next pass round again.
constexpr int kEndlessWrapAround = 1;
constexpr const char* kEndlessWrapAroundMessage =
    "Tagline list needs a tagline on line 2";

}  // namespace

int RunDriver::run() {
  try {
    runSequence();
    files_.closeAllQuietly();
    return 0;
  } catch (const RunError& error) {
    return errorStop_.showFatalError(error);
  } catch (const BreakRequest&) {
    return errorStop_.showInterrupt();
  } catch (const std::bad_alloc&) {
    return errorStop_.showFatalError(RunError(kOutOfStringSpace));
  }
}

void RunDriver::showBanner() {
  console_.clearScreen();
  console_.setColor(kLightMagenta);
  console_.writeText("Quorvane Tags v1.0\xE1", true);
  console_.setColor(kLightBlue);
  console_.writeText("Tagline generator for RG BBSs by Grimsparrow", true);
  console_.writeText("", true);
}

void RunDriver::runSequence() {
  showBanner();

  std::string counterFound;
  for (;;) {
    counterFound = files_.findFile(kCounterFileName);
    if (files_.findFile(kConfigFileName) == kConfigFoundName) break;
    SetupDialog(console_, keyboard_, files_).run();
    // The answers took a person's time: the board directory may have changed meanwhile.
    files_.forgetListings();
  }
  counter_.ensureCounterFile(counterFound);

  Settings settings;
  mainPass(settings);
  CompletionReport(console_, counter_).show(settings.bulletinFileName, settings.sysopName);
}

void RunDriver::mainPass(Settings& settings) {
  SettingsReader reader(files_, random_);
  TaglineSelector selector(files_, counter_);
  bool wrappedLastPass = false;
  for (;;) {
    settings = reader.readSettings();
    if (settings.bulletinName.empty()) {
      console_.setColor(kLightRed);
      console_.writeText(std::string("Check ") + kConfigFileName + " output file not defined.", true);
      return;
    }
    reader.deriveBulletinNames(settings);

    // The default list must be present even when the settings name another one.
    std::string defaultFound = files_.findFile(kDefaultDataFileName);
    if (defaultFound != kDefaultDataFoundName) {
      console_.setColor(kLightRed);
      console_.writeText("Vexlomar.dat not found.", true);
      console_.setColor(kBrightWhite);
      console_.writeText(std::string("Check ") + kConfigFileName + " if you specified a different data file.",
                         true);
      return;
    }
    reader.completeSettings(settings, defaultFound);

    TaglineSelection selection = selector.selectTagline(settings.dataFile);
    if (selection.wrapped) {
      if (wrappedLastPass) throw RunError(kEndlessWrapAround, kEndlessWrapAroundMessage);
      wrappedLastPass = true;
      continue;
    }
    BulletinWriter(files_).write(settings.bulletinPath, settings.bulletinFileName, selection.tagline,
                                 settings.colour, settings.bbsName, settings.pauseString);
    return;
  }
}

}  // namespace vexlomar
