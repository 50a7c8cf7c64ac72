#pragma once

#include <sys/types.h>

#include <string>
#include <utility>

namespace vexlomar::e2e {

// How the harness sees the Windows program under wine wait for a key. Wine's console keeps
// the terminal's line settings as it set them, whatever the program does with its keyboard,
// so the terminal does not show it. When VEXLOMAR_KEY_WAIT_WATCH names the watcher
// (keywait-watch.exe, from the Windows test build), the stand-in starts the program under it,
// and the watcher writes to a file of the run's own whether the console's keyboard is in its
// key-wait mode. Without it, the terminal's line settings tell.
class ReportedKeyWait {
 public:
  ReportedKeyWait();
  ~ReportedKeyWait();
  ReportedKeyWait(const ReportedKeyWait&) = delete;
  ReportedKeyWait& operator=(const ReportedKeyWait&) = delete;

  bool active() const { return !file_.empty(); }
  // For a run as another user: the watcher runs as that user.
  void handTo(uid_t user) const;
  // The variable that gives the stand-in the file.
  std::pair<std::string, std::string> environment() const { return {"VEXLOMAR_KEY_WAIT_FILE", file_}; }
  // The watcher's latest word: a key is awaited now, in a wait that began after the last
  // call of mark(). Its word lags behind the program: a wait it still reports may have ended
  // already, but not one that began after the mark.
  bool waiting() const;
  // Called whenever the harness acts.
  void mark();

 private:
  // The waits begun and whether one goes on, as last reported.
  std::pair<int, bool> read() const;

  std::string directory_;
  std::string file_;
  int waitsAtMark_ = 0;
};

}  // namespace vexlomar::e2e
