#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "app/RunDriver.h"
#include "console/Console.h"
#include "conversions/Conversions.h"
#include "files/FileChannels.h"
#include "support/MemoryDirectoryLock.h"
#include "support/MemoryFileSystem.h"
#include "support/RecordingDisplay.h"
#include "support/ScriptedKeyboard.h"

namespace vexlomar {

// A board in memory: files, a model screen, scripted keys and a fresh random generator, so
// a whole run can be checked without a disk or a terminal.
class RunFixture {
 public:
  // Standard output is redirected unless the run is to draw on the screen.
  explicit RunFixture(bool redirectOutput = true);

  // Files of the board directory (the current directory), by their names on disk.
  void put(const std::string& name, std::string_view bytes);
  std::string get(const std::string& name) const;
  bool has(const std::string& name) const;
  void setReadOnly(const std::string& name);
  void makeDirectory(const std::string& name);

  // A complete configuration, with the given lines in place of the defaults.
  void putConfig(std::string_view dir = "", std::string_view name = "bullet1", std::string_view colour = "5",
                 std::string_view sysop = "Bob", std::string_view bbs = "The Board", std::string_view data = "",
                 std::string_view pause = "");
  void putCounter(float value);
  float counter() const;

  int run();                       // one whole run; the exit status
  std::string row(int row) const;  // screen row, trailing blanks removed
  int colourAt(int row, int column) const;
  const std::string& output() const { return sink_.text; }
  // What of it had been handed on to standard output by the last flush.
  const std::string& flushedOutput() const { return sink_.flushed; }
  // The last run's line of cause and fix, "" when it ended without an error stop.
  const std::string& cause() const { return cause_; }
  const ScreenModel& screen() const;

  MemoryFileSystem host;
  MemoryDirectoryLock lock;  // the board directory's
  ScriptedKeyboard keys;
  RandomGenerator random;
  // Standard input and output are both the console: the error stop waits for a key.
  bool personWatching = false;

 private:
  bool redirect_;
  std::string cause_;
  RecordingDisplay display_;
  StringByteSink sink_;
  std::unique_ptr<FileChannels> files_;
  std::unique_ptr<Console> console_;
};

std::string counterBytes(float value);

}  // namespace vexlomar
