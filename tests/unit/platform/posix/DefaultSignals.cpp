// The test runner may have been started with signals ignored (a script's background job
// ignores Ctrl-C and Ctrl-\, nohup a hang-up), and a run keeps what it was started to ignore.
// The session's and keyboard's tests judge the program's own handling of these signals, so
// the whole test program starts from the system's defaults.
#include <signal.h>

#include <initializer_list>

namespace {

const bool kSignalsAtTheirDefaults = [] {
  for (int signal : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGTSTP}) ::signal(signal, SIG_DFL);
  return true;
}();

}  // namespace
