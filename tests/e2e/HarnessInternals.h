#pragma once

// What the harness's runs share: starting the child, waiting for it, the terminal emulator
// its output is fed into. Not for tests: they use PtyHarness.h.

#include <signal.h>
#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "e2e/PtyHarness.h"

namespace vexlomar::e2e::harness {

using Clock = std::chrono::steady_clock;

inline constexpr uid_t kUnprivilegedId = 65534;

// A colour as one character: a hex digit, '.' for the default, '?' for any other.
std::string hexDigit(int colour);
std::string appendUtf8(std::uint32_t cp);
// The terminal keeps ANSI colour indexes (red before blue); the program thinks in the PC
// palette (blue before red).
int pcColour(const VTermColor& colour, bool foreground);

long millisecondsUntil(Clock::time_point when);
void setNonBlocking(int fd);
void setCloseOnExec(int fd);
int openPidFd(pid_t pid);
std::string describeWaitStatus(bool exited, int exitCode, int termSignal, bool timedOut);
void recordWaitStatus(int status, bool& exited, int& exitCode, int& termSignal);
// Only system calls: for the child between fork() and exec().
[[noreturn]] void failInChild(const char* what);
// What differs between two sets of line settings, one line each ("" when nothing does).
std::string modeDifferences(const termios& before, const termios& after);

// Everything the child needs, built before fork() so that the child only makes system calls.
struct ExecPlan {
  std::string executable;  // what is started; argv[0] keeps the name the test gave
  std::vector<std::string> argStrings;
  std::vector<std::string> envStrings;
  std::vector<char*> argv;
  std::vector<char*> envp;
  std::string dir;
  bool dropPrivileges = false;
  long long fileSizeLimit = -1;
  bool traced = false;  // stops at its exec for a tracer (the forking thread)

  ExecPlan(const std::string& program, const std::vector<std::string>& args,
           const std::vector<std::pair<std::string, std::string>>& env, const std::string& directory,
           bool unprivileged);
  [[noreturn]] void execInChild() const;
};

// Restores SIGPIPE's disposition when a run ends: writes to a program that stopped reading
// must fail with EPIPE, not end the test process.
class IgnoreSigpipe {
 public:
  IgnoreSigpipe() { old_ = ::signal(SIGPIPE, SIG_IGN); }
  ~IgnoreSigpipe() { ::signal(SIGPIPE, old_); }

 private:
  sighandler_t old_;
};

// The terminal emulator the program's output is fed into.
class Emulator {
 public:
  Emulator(int rows, int cols) {
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    state_ = vterm_obtain_state(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    // Members set by name on a zeroed struct: libvterm versions add callbacks at the end.
    static const VTermScreenCallbacks kCallbacks = [] {
      VTermScreenCallbacks callbacks{};
      callbacks.settermprop = &Emulator::onTermProp;
      callbacks.bell = &Emulator::onBell;
      callbacks.sb_pushline = &Emulator::onPushLine;
      return callbacks;
    }();
    vterm_screen_set_callbacks(screen_, &kCallbacks, this);
    vterm_output_set_callback(vt_, &Emulator::onOutput, this);
    // Without a hard reset first, the screen buffers are not set up and input crashes.
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vt_); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  void feed(const char* bytes, size_t length) { vterm_input_write(vt_, bytes, length); }
  // What the terminal answered (cursor reports, device attributes), to go back to the program.
  std::string takeReplies() { return std::exchange(replies_, {}); }
  void resize(int rows, int cols) { vterm_set_size(vt_, rows, cols); }
  // Forget what the harness itself caused (reset, preload).
  void startRecording() {
    visibilityChanges_.clear();
    bells_ = 0;
    scrolledOff_ = 0;
    replies_.clear();
  }

  void fill(TerminalResult& result) const {
    int rows = 0;
    int cols = 0;
    vterm_get_size(vt_, &rows, &cols);
    result.screen = Screen(rows, cols);
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) {
        VTermScreenCell vc;
        vterm_screen_get_cell(screen_, VTermPos{r, c}, &vc);
        Cell& cell = result.screen.at(r + 1, c + 1);
        // A wide character's second column holds (uint32_t)-1; it has no text of its own.
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && vc.chars[i] != 0 && vc.chars[i] != UINT32_MAX; ++i) {
          cell.text += appendUtf8(vc.chars[i]);
        }
        cell.fg = pcColour(vc.fg, true);
        cell.bg = pcColour(vc.bg, false);
        cell.bold = vc.attrs.bold;
        cell.reverse = vc.attrs.reverse;
      }
    }
    VTermPos pos;
    vterm_state_get_cursorpos(state_, &pos);
    result.cursor = cursor_;
    result.cursor.row = pos.row + 1;
    result.cursor.col = pos.col + 1;
    result.visibilityChanges = visibilityChanges_;
    VTermValue value;
    vterm_state_get_penattr(state_, VTERM_ATTR_FOREGROUND, &value);
    result.pen.fg = pcColour(value.color, true);
    vterm_state_get_penattr(state_, VTERM_ATTR_BACKGROUND, &value);
    result.pen.bg = pcColour(value.color, false);
    vterm_state_get_penattr(state_, VTERM_ATTR_BOLD, &value);
    result.pen.bold = value.boolean;
    vterm_state_get_penattr(state_, VTERM_ATTR_REVERSE, &value);
    result.pen.reverse = value.boolean;
    result.altScreen = altScreen_;
    result.bells = bells_;
    result.scrolledOffRows = scrolledOff_;
  }

 private:
  static int onTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<Emulator*>(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE:
        self->cursor_.visible = value->boolean;
        self->visibilityChanges_.push_back(value->boolean);
        break;
      case VTERM_PROP_CURSORBLINK: self->cursor_.blink = value->boolean; break;
      case VTERM_PROP_CURSORSHAPE: self->cursor_.shape = value->number; break;
      case VTERM_PROP_ALTSCREEN: self->altScreen_ = value->boolean; break;
      default: break;
    }
    return 1;
  }
  static int onBell(void* user) {
    ++static_cast<Emulator*>(user)->bells_;
    return 1;
  }
  static int onPushLine(int, const VTermScreenCell*, void* user) {
    ++static_cast<Emulator*>(user)->scrolledOff_;
    return 1;
  }
  static void onOutput(const char* bytes, size_t length, void* user) {
    static_cast<Emulator*>(user)->replies_.append(bytes, length);
  }

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermState* state_ = nullptr;
  CursorState cursor_;
  std::vector<bool> visibilityChanges_;
  bool altScreen_ = false;
  int bells_ = 0;
  int scrolledOff_ = 0;
  std::string replies_;
};

}  // namespace vexlomar::e2e::harness
