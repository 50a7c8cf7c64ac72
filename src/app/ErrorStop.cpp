#include "app/ErrorStop.h"

#include <chrono>
#include <string>
#include <thread>

namespace vexlomar {

namespace {
constexpr std::string_view kModuleName = "VEXLOMAR";
constexpr auto kPauseBeforeKey = std::chrono::milliseconds(250);
}  // namespace

int ErrorStop::showFatalError(const RunError& error) {
  // The colour is left as the run set it last.
  console_.lineEnd();
  std::string line = error.message();
  line += " in module ";
  line += kModuleName;
  line += " at address ";
  line += error.address();
  console_.writeChars(line);
  console_.lineEnd();
  files_.closeAllQuietly();
  awaitKey();
  return 255;
}

int ErrorStop::stopAfterInterrupt() {
  files_.closeAllQuietly();
  awaitKey();
  return 0;
}

void ErrorStop::awaitKey() {
  if (!personWatching_) return;
  console_.lineEnd();
  console_.writeChars("Hit any key to return to system");
  console_.flushOutput();
  // The pause lets a key still held from the moment of failure go by before the buffer
  // is emptied.
  std::this_thread::sleep_for(kPauseBeforeKey);
  keyboard_.flush();
  keyboard_.waitKey();
  keyboard_.flush();
  console_.lineEnd();
}

}  // namespace vexlomar
