/*
 * Runs a program under test on a pseudo-terminal or with redirected streams, and turns what it did
 * into results that tests can compare. On a terminal, one poll loop reads the master side, feeds
 * the bytes to a libvterm emulator, sends answers and scripted keys back and fires the steps in
 * order, until the program is reaped and its output drained. Redirected runs poll their pipes
 * instead, or follow the child with ptrace when file calls are counted. Both kinds prepare an
 * ExecPlan before the fork. The remaining code compares emulated screens and line settings with
 * what a test expects.
 */
#include "e2e/PtyHarness.h"

#include "e2e/ProgramCopy.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace vexlomar::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Serves as both uid and gid when the harness runs as root and a test asks for an unprivileged
// run.
constexpr uid_t kUnprivilegedId = 65534;

// ---------------------------------------------------------------------------------------------
// Small helpers.

std::string hexDigit(int colour) {
  // A colour becomes a single character so that a row of colours lines up with its text column by
  // column: '.' for the default, '?' for a value outside 0 to 15, otherwise a hex digit, so 12
  // gives c.
  if (colour == kDefaultColour) return ".";
  if (colour < 0 || colour > 15) return "?";
  return std::string(1, "0123456789abcdef"[colour]);
}

// Returns the encoding of one code point; the caller joins the pieces. The branches follow the
// number of payload bits: U+2588 lies below 0x10000, takes three bytes and gives E2 96 88.
std::string appendUtf8(uint32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// The terminal keeps ANSI colour indexes (red before blue); the program thinks in the PC
// palette (blue before red).
int pcColour(const VTermColor& colour, bool foreground) {
  // The default has to be tested first, because a default colour in libvterm still carries an
  // ordinary index or RGB value beside its default flag.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) return kDefaultColour;
  if (!VTERM_COLOR_IS_INDEXED(&colour) || colour.indexed.idx > 15) return kOtherColour;
  static constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  int index = colour.indexed.idx;
  // The low three bits are swapped through the table and the bright bit is kept: ANSI 1 (red)
  // becomes 4, and ANSI 12 (bright blue) has low bits 4, which map to 1, plus 8 gives 9.
  return kAnsiToPc[index & 7] + (index & 8);
}

// Clamped at zero because poll() takes a negative timeout as no limit. The cast drops a fraction
// of a millisecond, which is why the callers add 1 to the result.
long millisecondsUntil(Clock::time_point when) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()).count();
  return std::max<long>(0, left);
}

// The read loops go on until nothing is left; on a blocking descriptor their last read would hang
// the harness. The flags already set are read first and kept.
void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }
void setCloseOnExec(int fd) { ::fcntl(fd, F_SETFD, FD_CLOEXEC); }

// The descriptor becomes readable when the process ends, so an exit can be polled for beside the
// terminal or the pipes. Where the kernel has no such call the result is negative, and the run
// loops ask waitpid() every few milliseconds instead.
int openPidFd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// A timeout outranks the wait status, which for such a run may show no more than the harness's own
// SIGKILL.
std::string describeWaitStatus(bool exited, int exitCode, int termSignal, bool timedOut) {
  if (timedOut) return "timed out and was killed";
  if (exited) return "exit " + std::to_string(exitCode);
  return "signal " + std::to_string(termSignal) + " (" + ::strsignal(termSignal) + ")";
}

// Called between fork and exec, where descriptor 2 is already the emulated terminal or the
// captured stderr, so the message turns up in the result of the run. _exit() leaves alone the
// stdio buffers and exit handlers copied from the test process; 127 is what a shell reports for a
// command it cannot start.
[[noreturn]] void failInChild(const char* what) {
  char message[256];
  int n = std::snprintf(message, sizeof message, "harness: %s failed: %s\n", what, std::strerror(errno));
  if (n > 0) (void)!::write(2, message, static_cast<size_t>(n));
  ::_exit(127);
}

// Everything the child needs, built before fork() so that the child only makes system calls.
struct ExecPlan {
  std::string executable;  // what is started; argv[0] keeps the name the test gave
  std::vector<std::string> argStrings;
  std::vector<std::string> envStrings;
  // argv and envp point into argStrings and envStrings. Those two must not change once the
  // pointers are taken, and a copied plan would still point into the strings of the first one.
  std::vector<char*> argv;
  std::vector<char*> envp;
  std::string dir;
  bool dropPrivileges = false;
  // In bytes; a negative value sets no limit.
  long long fileSizeLimit = -1;
  bool traced = false;  // stops at its exec for a tracer (the forking thread)

  ExecPlan(const std::string& program, const std::vector<std::string>& args,
           const std::vector<std::pair<std::string, std::string>>& env, const std::string& directory, bool unprivileged)
      : dir(directory) {
    argStrings.push_back(program);
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<std::pair<std::string, std::string>> overrides = {{"TERM", "xterm-256color"}};
    overrides.insert(overrides.end(), env.begin(), env.end());
    for (char** entry = environ; *entry != nullptr; ++entry) {
      std::string text = *entry;
      std::string name = text.substr(0, text.find('='));
      // A size from the harness's own environment would contradict the window it sets.
      if (name == "LINES" || name == "COLUMNS") continue;
      bool overridden = std::any_of(overrides.begin(), overrides.end(), [&](const auto& o) { return o.first == name; });
      if (!overridden) envStrings.push_back(text);
    }
    for (const auto& entry : overrides) {
      // Not a structured binding: clang 14 cannot capture one in the lambda.
      const std::string prefix = entry.first + "=";
      // An override first removes entries of its own name, so the last of several wins: a TERM
      // given by the test drops the xterm-256color entry pushed a round earlier.
      std::erase_if(envStrings, [&](const std::string& s) { return s.compare(0, prefix.size(), prefix) == 0; });
      envStrings.push_back(prefix + entry.second);
    }
    for (std::string& s : argStrings) argv.push_back(s.data());
    // The exec call finds the end of both arrays by their null pointer.
    argv.push_back(nullptr);
    for (std::string& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    // Changing to another user takes root's rights. Without them the request is passed over and
    // the program runs as the user who started the tests.
    dropPrivileges = unprivileged && ::geteuid() == 0;
    executable = dropPrivileges ? reachableCopyOf(program) : program;
  }

  [[noreturn]] void execInChild() const {
    // Ignored signals and the signal mask survive an exec. Without this reset the program would
    // start with SIGPIPE ignored, as IgnoreSigpipe sets it in the parent, and in a foreground-job
    // run with SIGTTOU ignored too.
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU, SIGHUP, SIGWINCH}) {
      ::signal(sig, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Done before the privileges go, so that a directory below one the unprivileged user may not
    // enter can still become the current one.
    if (::chdir(dir.c_str()) != 0) failInChild("chdir");
    if (dropPrivileges) {
      // The groups and the gid have to change first: after setuid() the process no longer has the
      // right to do it.
      if (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedId) != 0 || ::setuid(kUnprivilegedId) != 0) {
        failInChild("dropping privileges");
      }
    }
    if (fileSizeLimit >= 0) {
      struct rlimit limit {};
      // Soft and hard limit are set alike, so an unprivileged program cannot raise the limit
      // again. Writing past it brings SIGXFSZ, or the error EFBIG where that signal is ignored.
      limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(fileSizeLimit);
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) failInChild("setrlimit");
    }
    // Comes last, because from here on a successful exec stops the process with SIGTRAP, and that
    // is the stop traceToTheEnd() waits for first.
    if (traced && ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) failInChild("ptrace");
    ::execvpe(executable.c_str(), argv.data(), envp.data());
    // execvpe() comes back only when it has failed.
    failInChild("exec");
  }
};

// ---------------------------------------------------------------------------------------------
// The terminal emulator the program's output is fed into.

class Emulator {
 public:
  Emulator(int rows, int cols) {
    vt_ = vterm_new(rows, cols);
    // Without UTF-8 mode the bytes of a multi-byte character would be taken for separate
    // characters.
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    state_ = vterm_obtain_state(vt_);
    // libvterm turns down a switch to the alternate screen unless this is enabled, and altScreen_
    // would then stay false.
    vterm_screen_enable_altscreen(screen_, 1);
    // Static because libvterm keeps the pointer and reads the table again on later input.
    static const VTermScreenCallbacks kCallbacks = {
        .damage = nullptr,
        .moverect = nullptr,
        .movecursor = nullptr,
        .settermprop = &Emulator::onTermProp,
        .bell = &Emulator::onBell,
        .resize = nullptr,
        .sb_pushline = &Emulator::onPushLine,
        .sb_popline = nullptr,
    };
    vterm_screen_set_callbacks(screen_, &kCallbacks, this);
    vterm_output_set_callback(vt_, &Emulator::onOutput, this);
    // Without a hard reset first, the screen buffers are not set up and input crashes.
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vt_); }
  // A copy would free the same VTerm twice, and the callbacks would still report to the first
  // object, whose address libvterm holds as their user pointer.
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  // The callbacks below run before this returns, so the replies and counters are up to date
  // straight afterwards.
  void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  void feed(const char* bytes, size_t length) { vterm_input_write(vt_, bytes, length); }
  // What the terminal answered (cursor reports, device attributes), to go back to the program.
  std::string takeReplies() { return std::exchange(replies_, {}); }
  void resize(int rows, int cols) { vterm_set_size(vt_, rows, cols); }
  // Forget what the harness itself caused (reset, preload).
  void startRecording() {
    // cursor_ and altScreen_ are left as they are: they describe the state the program starts
    // from, not something that happened during the run.
    visibilityChanges_.clear();
    bells_ = 0;
    scrolledOff_ = 0;
    replies_.clear();
  }

  // Copies the present state without changing the emulator, so it serves for the look at the
  // start, the snapshots between steps and the final screen alike. libvterm counts rows and
  // columns from 0, the results count from 1.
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
    // Visibility, shape and blinking are known from the callbacks; the position is not reported
    // there, so it is asked for and laid over the copy.
    result.cursor = cursor_;
    result.cursor.row = pos.row + 1;
    result.cursor.col = pos.col + 1;
    result.visibilityChanges = visibilityChanges_;
    VTermValue value;
    // The pen is what the next character would be drawn with. It shows an attribute left switched
    // on even where nothing was printed with it.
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
        // The reports are kept in order, so a test can see that the cursor was hidden and shown
        // again, which the final state no longer tells.
        self->visibilityChanges_.push_back(value->boolean);
        break;
      case VTERM_PROP_CURSORBLINK: self->cursor_.blink = value->boolean; break;
      case VTERM_PROP_CURSORSHAPE: self->cursor_.shape = value->number; break;
      case VTERM_PROP_ALTSCREEN: self->altScreen_ = value->boolean; break;
      default: break;
    }
    // A result other than 0 accepts the property; on 0 libvterm would keep the old value.
    return 1;
  }
  static int onBell(void* user) {
    ++static_cast<Emulator*>(user)->bells_;
    return 1;
  }
  // Just the number of rows is kept. With no sb_popline callback, a row that has gone off the top
  // does not come back.
  static int onPushLine(int, const VTermScreenCell*, void* user) {
    ++static_cast<Emulator*>(user)->scrolledOff_;
    return 1;
  }
  // Answers gather here until takeReplies() hands them over and empties the string.
  static void onOutput(const char* bytes, size_t length, void* user) {
    static_cast<Emulator*>(user)->replies_.append(bytes, length);
  }

  // Owns the other two: screen_ and state_ belong to this object and end with vterm_free().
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

// Restores SIGPIPE's disposition when a run ends: writes to a program that stopped reading
// must fail with EPIPE, not end the test process.
class IgnoreSigpipe {
 public:
  IgnoreSigpipe() { old_ = ::signal(SIGPIPE, SIG_IGN); }
  ~IgnoreSigpipe() { ::signal(SIGPIPE, old_); }

 private:
  sighandler_t old_;
};

// Sets either the exit code or the signal, and leaves both alone for a status that is only a stop.
// describeWaitStatus() relies on exited to tell the two apart.
void recordWaitStatus(int status, bool& exited, int& exitCode, int& termSignal) {
  if (WIFEXITED(status)) {
    exited = true;
    exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    termSignal = WTERMSIG(status);
  }
}

// An empty string means equal settings, and the callers take it as success. A flag field that
// differs in an unlisted bit alone still gets its line, with just the octal values.
std::string modeDifferences(const termios& before, const termios& after) {
  std::string out;
  auto flags = [&](const char* name, tcflag_t a, tcflag_t b,
                   std::initializer_list<std::pair<tcflag_t, const char*>> bits) {
    if (a == b) return;
    char line[128];
    std::snprintf(line, sizeof line, "%s %#o -> %#o", name, a, b);
    out += line;
    for (const auto& [bit, bitName] : bits) {
      // CSIZE is a mask of more than one bit, so the sign tells whether the new value is zero: a
      // change from CS8 to CS7 reads +CSIZE.
      if ((a & bit) != (b & bit)) out += std::string(" ") + ((b & bit) ? "+" : "-") + bitName;
    }
    out += "\n";
  };
  flags("c_iflag", before.c_iflag, after.c_iflag, {{ICRNL, "ICRNL"}, {IXON, "IXON"}, {INLCR, "INLCR"}, {ISTRIP, "ISTRIP"}});
  flags("c_oflag", before.c_oflag, after.c_oflag, {{OPOST, "OPOST"}, {ONLCR, "ONLCR"}});
  flags("c_cflag", before.c_cflag, after.c_cflag, {{CSIZE, "CSIZE"}, {PARENB, "PARENB"}});
  flags("c_lflag", before.c_lflag, after.c_lflag,
        {{ICANON, "ICANON"}, {ECHO, "ECHO"}, {ISIG, "ISIG"}, {IEXTEN, "IEXTEN"}, {ECHOE, "ECHOE"}});
  for (int i = 0; i < NCCS; ++i) {
    if (before.c_cc[i] != after.c_cc[i]) {
      out += "c_cc[" + std::to_string(i) + "] " + std::to_string(before.c_cc[i]) + " -> " +
             std::to_string(after.c_cc[i]) + "\n";
    }
  }
  if (cfgetispeed(&before) != cfgetispeed(&after) || cfgetospeed(&before) != cfgetospeed(&after)) out += "speed\n";
  return out;
}

// Stopped by a signal (job control), as the kernel reports it; a tracing stop does not count.
bool processStopped(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The process name stands in parentheses and may itself contain a space or ')', so the state
  // letter is looked for behind the last one: "12 (a) b) T 1" gives T. For a process that is gone
  // the text is empty and the answer is false.
  size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'T';
}

// Calls that can leave a mark on the disk, or end the process (so that "killed at call n"
// also covers the state after the last real change).
bool changesFiles(std::uint64_t number) {
  // A listed call counts whatever its arguments or outcome. An openat for reading and a write to
  // standard output move the count as well, so a call number fits one exact sequence of calls.
  static constexpr long kCalls[] = {
      SYS_open,       SYS_openat,    SYS_openat2,   SYS_creat,       SYS_write,      SYS_pwrite64,
      SYS_writev,     SYS_pwritev,   SYS_pwritev2,  SYS_truncate,    SYS_ftruncate,  SYS_fallocate,
      SYS_unlink,     SYS_unlinkat,  SYS_rename,    SYS_renameat,    SYS_renameat2,  SYS_link,
      SYS_linkat,     SYS_symlink,   SYS_symlinkat, SYS_mkdir,       SYS_mkdirat,    SYS_rmdir,
      SYS_chmod,      SYS_fchmod,    SYS_fchmodat,  SYS_close,       SYS_fsync,      SYS_fdatasync,
      SYS_sendfile,   SYS_copy_file_range,          SYS_exit,        SYS_exit_group,
  };
  return std::find(std::begin(kCalls), std::end(kCalls), static_cast<long>(number)) != std::end(kCalls);
}

// Follows a child that stops at its exec (ExecPlan::traced) from call to call until it ends,
// counting the calls that change files and killing it on entry to the killAt-th one. The
// call is then never carried out. Counting starts at the program's first look at its current
// directory: the loader and the language runtime (and a sanitizer's start-up) come before
// it and leave no mark on the board.
void traceToTheEnd(pid_t pid, int killAt, std::chrono::milliseconds timeout, RedirectResult& result) {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  bool timedOut = false;
  // waitpid() takes no time limit, and ptrace requests have to come from the thread that forked
  // the child. The limit therefore lives in a second thread that does no more than send SIGKILL,
  // which in turn wakes the waiting tracer.
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (!done.wait_for(lock, timeout, [&] { return finished; })) {
      timedOut = true;
      ::kill(pid, SIGKILL);
    }
  });
  auto waitFor = [&](int& status) {
    for (;;) {
      if (::waitpid(pid, &status, __WALL) == pid) return true;
      if (errno != EINTR) return false;
    }
  };
  int status = 0;
  bool reaped = false;
  bool counting = false;
  // The first stop is the one at the exec. A child that failed before it has ended instead and is
  // handled by the branch at the bottom.
  if (waitFor(status) && WIFSTOPPED(status)) {
    ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
    // A signal that stopped the child is passed on with the next resume; otherwise the program
    // would not receive it. Stops made by the tracing itself resume with 0.
    int deliver = 0;
    for (;;) {
      ::ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
      deliver = 0;
      if (!waitFor(status)) break;
      if (WIFEXITED(status) || WIFSIGNALED(status)) {
        reaped = true;
        break;
      }
      if (!WIFSTOPPED(status)) continue;
      int signal = WSTOPSIG(status);
      // PTRACE_O_TRACESYSGOOD adds 0x80 to the signal number of a system call stop, which tells it
      // from an ordinary SIGTRAP.
      if (signal == (SIGTRAP | 0x80)) {
        __ptrace_syscall_info info {};
        // A call stops the child on entry and again on return. Counting both would double the
        // numbers, and on return it would be too late to prevent the call.
        bool entry = ::ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof info), &info) > 0 &&
                     info.op == PTRACE_SYSCALL_INFO_ENTRY;
        if (entry && info.entry.nr == SYS_getcwd) counting = true;
        if (entry && counting && changesFiles(info.entry.nr)) {
          ++result.fileCalls;
          // With killAt 3, two counted calls have been carried out and the third is not. The loop
          // then goes on as usual and collects the death by signal. A killAt of 0 just counts.
          if (killAt > 0 && result.fileCalls == killAt) {
            ::kill(pid, SIGKILL);
            result.killedByHarness = true;
          }
        }
      } else if (signal != SIGTRAP) {
        deliver = signal;
      }
    }
  } else if (WIFEXITED(status) || WIFSIGNALED(status)) {
    reaped = true;
  }
  // Reached when a wait inside the loop failed before the end was seen; the child must not outlive
  // the run.
  if (!reaped) {
    ::kill(pid, SIGKILL);
    reaped = waitFor(status) && !WIFSTOPPED(status);
  }
  if (reaped) recordWaitStatus(status, result.exited, result.exitCode, result.termSignal);
  {
    std::lock_guard lock(mutex);
    // Set under the mutex and announced before the join. Without it the watchdog would sleep
    // through the whole timeout, and then send its signal to a number no longer in use by this
    // child.
    finished = true;
  }
  done.notify_one();
  watchdog.join();
  result.timedOut = timedOut;
}

}  // namespace

// An empty variable counts as unset, so the binary named at compile time is used in that case too.
std::string defaultProgram() {
  const char* overridden = std::getenv("VEXLOMAR_E2E_PROGRAM");
  return overridden != nullptr && *overridden != '\0' ? overridden : VEXLOMAR_BINARY;
}

// ---------------------------------------------------------------------------------------------
// Screen

const Cell& Screen::at(int row, int col) const {
  if (row < 1 || row > rows_ || col < 1 || col > cols_) {
    throw std::out_of_range("cell " + std::to_string(row) + "," + std::to_string(col) + " outside " +
                            std::to_string(rows_) + "x" + std::to_string(cols_));
  }
  // Cells lie row by row in one vector while rows and columns count from 1: on 80 columns, row 2
  // column 3 is index 82.
  return cells_[static_cast<size_t>((row - 1) * cols_ + (col - 1))];
}

// Casting const away is allowed here because the object this overload is called on is not const.
// The range check stays in one place.
Cell& Screen::at(int row, int col) { return const_cast<Cell&>(static_cast<const Screen&>(*this).at(row, col)); }

// A cell without text counts as a space, so columns stay aligned; the second half of a wide
// character shows as a space too. With cols at 0 or below the full width is taken, and a larger
// value than the screen has is cut to it.
std::string Screen::rowText(int row, bool trimRight, int cols) const {
  int last = cols > 0 ? std::min(cols, cols_) : cols_;
  std::string text;
  for (int c = 1; c <= last; ++c) {
    const Cell& cell = at(row, c);
    text += cell.text.empty() ? " " : cell.text;
  }
  // On a row of blanks find_last_not_of() gives npos, and npos + 1 wraps round to 0, so the whole
  // text is erased. The other trims in the code work the same way.
  if (trimRight) text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Blank cells get a space instead of a digit. Trailing ones are cut, so a row with nothing to show
// comes back empty, and dump() leaves it out.
std::string Screen::colourRow(int row, int cols) const {
  int last = cols > 0 ? std::min(cols, cols_) : cols_;
  std::string out;
  for (int c = 1; c <= last; ++c) out += at(row, c).blank() ? " " : hexDigit(at(row, c).fg);
  out.erase(out.find_last_not_of(' ') + 1);
  return out;
}

std::string Screen::dump() const {
  std::string out;
  char number[16];
  for (int r = 1; r <= rows_; ++r) {
    std::snprintf(number, sizeof number, "%3d |", r);
    out += number + rowText(r, true) + "\n";
  }
  out += "foreground colours (hex, '.' default):\n";
  for (int r = 1; r <= rows_; ++r) {
    std::string colours = colourRow(r);
    if (colours.empty()) continue;
    std::snprintf(number, sizeof number, "%3d |", r);
    out += number + colours + "\n";
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Steps

TerminalStep TerminalStep::typeAhead(std::string keys) {
  // Such steps reach the keyboard before the program starts only if they stand at the front of the
  // list. Placed later, one fires as soon as its turn comes.
  TerminalStep step;
  step.trigger = Trigger::typedAhead;
  step.keys = std::move(keys);
  return step;
}

// Fires when the line is in raw mode, with both line editing and signal keys off, which is taken
// as the sign that the program is waiting for a key.
TerminalStep TerminalStep::atKeyWait(std::string keys) {
  TerminalStep step;
  step.trigger = Trigger::keyWait;
  step.keys = std::move(keys);
  return step;
}

// The search starts just behind the previous match of such a step, so the same prompt can be
// waited for twice in a row.
TerminalStep TerminalStep::afterOutput(std::string text, std::string keys) {
  TerminalStep step;
  step.trigger = Trigger::afterOutput;
  step.text = std::move(text);
  step.keys = std::move(keys);
  return step;
}

// The delay counts from the moment the previous step fired, or for the first step from the start
// of the run.
TerminalStep TerminalStep::afterDelay(int delayMs, std::string keys) {
  TerminalStep step;
  step.trigger = Trigger::afterDelay;
  step.delayMs = delayMs;
  step.keys = std::move(keys);
  return step;
}

// With no keys, the step sends the signal alone. It goes to the program itself, not to its process
// group.
TerminalStep TerminalStep::signalAfterOutput(std::string text, int signal) {
  TerminalStep step = afterOutput(std::move(text), "");
  step.signal = signal;
  return step;
}

TerminalStep TerminalStep::signalAfterDelay(int delayMs, int signal) {
  TerminalStep step = afterDelay(delayMs, "");
  step.signal = signal;
  return step;
}

// fire() changes the size only if both numbers are above zero, so the other kinds of step leave
// the window as it is.
TerminalStep TerminalStep::resizeAfterOutput(std::string text, int rows, int cols) {
  TerminalStep step = afterOutput(std::move(text), "");
  step.rows = rows;
  step.cols = cols;
  return step;
}

TerminalStep TerminalStep::signalAtKeyWait(int signal) {
  TerminalStep step = atKeyWait("");
  step.signal = signal;
  return step;
}

TerminalStep TerminalStep::signalWhenStopped(int signal) {
  // Waits until the kernel reports the program as stopped, as after SIGTSTP, which makes this the
  // step for sending SIGCONT.
  TerminalStep step;
  step.trigger = Trigger::stopped;
  step.signal = signal;
  return step;
}

// ---------------------------------------------------------------------------------------------
// Results

std::string TerminalResult::status() const { return describeWaitStatus(exited, exitCode, termSignal, timedOut); }

::testing::AssertionResult sameModes(const struct termios& expected, const struct termios& actual) {
  std::string differences = modeDifferences(expected, actual);
  if (differences.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "line settings differ:\n" << differences;
}

::testing::AssertionResult TerminalResult::modesRestored() const {
  // Unknown settings count as a failure: the flag stays false if they could not be read when the
  // program was reaped, or if it did not get that far.
  if (!modesCaptured) return ::testing::AssertionFailure() << "the line settings at exit were not captured";
  std::string differences = modeDifferences(modesBefore, modesAfter);
  if (differences.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "line settings not restored at exit:\n" << differences;
}

::testing::AssertionResult TerminalResult::terminalRestored() const {
  // Problems are gathered rather than reported one at a time, so one failure shows them together.
  // The cursor's look is held against the start of the run; visibility, pen and screen are held
  // against fixed values.
  std::string problems;
  if (!cursor.visible) problems += "cursor left hidden\n";
  if (cursor.shape != cursorAtStart.shape || cursor.blink != cursorAtStart.blink) {
    auto look = [](const CursorState& c) { return std::to_string(c.shape) + (c.blink ? " blinking" : " steady"); };
    problems += "cursor shape " + look(cursor) + ", expected " + look(cursorAtStart) + " as at the start\n";
  }
  if (pen.fg != kDefaultColour || pen.bg != kDefaultColour || pen.bold || pen.reverse) {
    problems += "attributes not reset: foreground " + hexDigit(pen.fg) + ", background " + hexDigit(pen.bg) +
                (pen.bold ? ", bold" : "") + (pen.reverse ? ", reverse" : "") + "\n";
  }
  if (altScreen) problems += "left on the alternate screen\n";
  ::testing::AssertionResult modes = modesRestored();
  if (!modes) problems += modes.message();
  if (problems.empty()) return ::testing::AssertionSuccess();
  // Takes the last 200 bytes, or the whole output when it is shorter; the minimum keeps the
  // subtraction from going below zero.
  return ::testing::AssertionFailure() << "terminal not restored at exit:\n" << problems << "raw output tail: "
                                       << escapeBytes(output.substr(output.size() - std::min<size_t>(output.size(), 200)));
}

std::string TerminalResult::describe() const {
  std::string out = "status: " + status() + ", " + std::to_string(elapsed.count()) + " ms, steps fired: " +
                    std::to_string(stepsFired) + "\n";
  out += "screen " + std::to_string(screen.rows()) + "x" + std::to_string(screen.cols()) + ":\n" + screen.dump();
  out += "cursor: row " + std::to_string(cursor.row) + " column " + std::to_string(cursor.col) +
         (cursor.visible ? " visible" : " hidden") + "\n";
  if (!unreadInput.empty()) out += "left unread on the keyboard line: " + escapeBytes(unreadInput) + "\n";
  // Limits how much is printed. The byte count in front is still that of the whole output.
  constexpr size_t kShown = 8000;
  out += "raw output (" + std::to_string(output.size()) + " bytes): " + escapeBytes(output.substr(0, kShown)) +
         (output.size() > kShown ? "..." : "") + "\n";
  return out;
}

std::string RedirectResult::status() const { return describeWaitStatus(exited, exitCode, termSignal, timedOut); }

std::string RedirectResult::describe() const {
  return "status: " + status() + "\nstdout: " + escapeBytes(stdoutBytes) + "\nstderr: " + escapeBytes(stderrBytes) + "\n";
}

// ---------------------------------------------------------------------------------------------
// runInTerminal

TerminalResult runInTerminal(const std::string& dir, const std::string& keys, TerminalOptions options) {
  TerminalResult result;
  std::vector<TerminalStep> steps;
  // The keys argument is shorthand for one key-wait step ahead of the listed ones. As steps fire
  // strictly in order, the listed ones wait until it has fired.
  if (!keys.empty()) steps.push_back(TerminalStep::atKeyWait(keys));
  steps.insert(steps.end(), options.steps.begin(), options.steps.end());

  Emulator emulator(options.rows, options.cols);
  if (!options.preload.empty()) {
    emulator.feed(options.preload);
    // The preload leaves the cursor where its text ended; this brings it back to row 1, column 1
    // for the program to start from.
    emulator.feed("\033[H");
  }
  // Fed before the recording starts, so that the style belongs to the look at the start, which
  // terminalRestored() compares with.
  emulator.feed(cursorStyleSequence(options.cursorStyle));
  emulator.startRecording();
  {
    // fill() writes a whole result, and just the cursor is wanted here, so it goes through a
    // temporary one.
    TerminalResult atStart;
    emulator.fill(atStart);
    result.cursorAtStart = atStart.cursor;
  }

  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.cols);
  int master = -1;
  int slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    ADD_FAILURE() << "openpty failed: " << std::strerror(errno);
    return result;
  }
  // A slave descriptor carried across an exec into some other process would hold back the EIO that
  // ends the main loop.
  setCloseOnExec(master);
  setCloseOnExec(slave);
  setNonBlocking(master);
  // Done before modesBefore is read, so the changed erase character is part of the settings the
  // program has to leave behind.
  if (options.eraseCharacter >= 0) {
    struct termios modes {};
    ::tcgetattr(slave, &modes);
    setEraseCharacter(modes, options.eraseCharacter);
    ::tcsetattr(slave, TCSANOW, &modes);
  }
  ::tcgetattr(slave, &result.modesBefore);

  ExecPlan plan(options.program, options.args, options.env, dir, options.unprivileged);
  plan.fileSizeLimit = options.fileSizeLimit;
  // Without root's rights the program could not change files that root owns, so the board and the
  // terminal device are handed to its user before it starts.
  if (plan.dropPrivileges) {
    chownTree(dir, kUnprivilegedId, kUnprivilegedId);
    (void)!::fchown(slave, kUnprivilegedId, static_cast<gid_t>(-1));
  }

  IgnoreSigpipe ignoreSigpipe;
  std::string pending;  // bytes still to go to the program's keyboard
  auto flushPending = [&] {
    while (!pending.empty()) {
      ssize_t n = ::write(master, pending.data(), pending.size());
      if (n <= 0) break;  // full for now (or the other side is gone): try again later
      pending.erase(0, static_cast<size_t>(n));
    }
  };

  pid_t pid = -1;
  pid_t target = -1;  // the program itself: pid, or the foreground job under the stand-in shell
  bool reaped = false;
  size_t next = 0;
  // Offset in result.output just behind the last match of an afterOutput step.
  size_t searchFrom = 0;
  Clock::time_point start = Clock::now();
  Clock::time_point lastFired = start;

  // The snapshot comes first, so it shows what the step met, before its own keys, signal or new
  // size had an effect.
  auto fire = [&](const TerminalStep& step) {
    StepSnapshot snapshot;
    // The harness keeps the slave open for this: line settings can be read from it without the
    // program's help. It is -1 once the program has been reaped.
    if (slave >= 0) snapshot.modesCaptured = ::tcgetattr(slave, &snapshot.modes) == 0;
    TerminalResult now;
    emulator.fill(now);
    snapshot.cursor = now.cursor;
    snapshot.pen = now.pen;
    snapshot.output = result.output;
    result.snapshots.push_back(std::move(snapshot));
    pending += step.keys;
    flushPending();
    // After the wait the number may already belong to another process, hence the check of reaped.
    if (step.signal != 0 && target > 0 && !reaped) ::kill(target, step.signal);
    if (step.rows > 0 && step.cols > 0) {
      struct winsize changed {};
      changed.ws_row = static_cast<unsigned short>(step.rows);
      changed.ws_col = static_cast<unsigned short>(step.cols);
      // The emulator and the pty have to agree on the size. The ioctl also sends SIGWINCH to the
      // terminal's foreground process group.
      emulator.resize(step.rows, step.cols);
      ::ioctl(master, TIOCSWINSZ, &changed);
    }
    lastFired = Clock::now();
    ++next;
    ++result.stepsFired;
  };

  // Keys typed ahead are in the input queue before the program exists, as if typed at the
  // shell prompt before it was started.
  while (next < steps.size() && steps[next].trigger == TerminalStep::Trigger::typedAhead) fire(steps[next]);

  int jobReport[2] = {-1, -1};
  if (options.asForegroundJob && ::pipe2(jobReport, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe failed: " << std::strerror(errno);
    ::close(master);
    ::close(slave);
    return result;
  }
  pid = ::fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork failed: " << std::strerror(errno);
    ::close(master);
    ::close(slave);
    return result;
  }
  if (pid == 0) {
    ::close(master);
    // Starts a new session with the slave as its controlling terminal and as descriptors 0, 1 and
    // 2. The child thereby leads a process group numbered like its pid, which the later kill(-pid)
    // depends on.
    if (::login_tty(slave) != 0) ::_exit(126);
    if (!options.asForegroundJob) plan.execInChild();
    // The stand-in shell: puts the program in a process group of its own, gives it the
    // terminal and waits for it, staying in the session so that the group is not orphaned.
    ::close(jobReport[0]);
    pid_t job = ::fork();
    if (job < 0) failInChild("fork");
    // Parent and child both call setpgid(), so the group exists whichever of them runs first.
    // SIGTTOU is ignored because taking the terminal from a background group would otherwise stop
    // the caller; execInChild() sets it back to its default.
    if (job == 0) {
      ::setpgid(0, 0);
      ::signal(SIGTTOU, SIG_IGN);
      ::tcsetpgrp(0, ::getpid());
      plan.execInChild();
    }
    ::setpgid(job, job);
    (void)!::write(jobReport[1], &job, sizeof job);
    ::close(jobReport[1]);
    // The shell must live on to report how the program ended, so it ignores the keyboard and
    // job-control signals.
    for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU}) ::signal(sig, SIG_IGN);
    int status = 0;
    for (;;) {
      // WUNTRACED makes the wait return for a stop as well. Neither branch below applies then, and
      // the loop waits again while the program stays stopped until something continues it.
      if (::waitpid(job, &status, WUNTRACED) != job) {
        if (errno == EINTR) continue;
        ::_exit(125);
      }
      if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
      if (WIFSIGNALED(status)) {
        // Ends the same way, so that the harness sees what ended the program.
        ::signal(WTERMSIG(status), SIG_DFL);
        // Unblocked so that the signal takes effect at once. The exit code of 128 plus the signal
        // number is left for a signal that does not end the shell.
        sigset_t all;
        sigfillset(&all);
        ::sigprocmask(SIG_UNBLOCK, &all, nullptr);
        ::kill(::getpid(), WTERMSIG(status));
        ::_exit(128 + WTERMSIG(status));
      }
    }
  }
  target = pid;
  if (options.asForegroundJob) {
    ::close(jobReport[1]);
    pid_t job = -1;
    ssize_t got;
    // If the shell dies before it has written, the read gives 0 bytes instead of blocking, because
    // the harness has just closed its own write end.
    do {
      got = ::read(jobReport[0], &job, sizeof job);
    } while (got < 0 && errno == EINTR);
    ::close(jobReport[0]);
    if (got == static_cast<ssize_t>(sizeof job) && job > 0) {
      target = job;
    } else {
      ADD_FAILURE() << "the stand-in shell did not start the program";
    }
  }
  // Watches the direct child even when target is the job under the shell, because that is the
  // process the harness can wait for.
  int pidfd = openPidFd(pid);
  Clock::time_point deadline = start + options.timeout;

  bool outputClosed = false;
  DelayedAnswers delayedAnswers(options.answerDelay);
  // Answers join the keys in the order they became due; without a delay at once.
  auto sendDueAnswers = [&] {
    if (!reaped) pending += delayedAnswers.takeDue(Clock::now());
  };
  char buffer[65536];
  auto readOutput = [&] {
    for (;;) {
      ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n > 0) {
        result.output.append(buffer, static_cast<size_t>(n));
        emulator.feed(buffer, static_cast<size_t>(n));
        // Answers are picked up chunk by chunk: a program that has asked for the cursor position
        // may write nothing more until its answer arrives.
        std::string replies = emulator.takeReplies();
        if (!reaped) delayedAnswers.add(answersToSend(options.answers, replies), Clock::now());
        sendDueAnswers();
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // EIO: every holder of the slave side has closed it and the output is drained.
      if (n == 0 || (n < 0 && errno == EIO)) outputClosed = true;
      return;
    }
  };
  // Runs the steps whose triggers hold now; returns the poll timeout the next one needs.
  auto fireReadySteps = [&]() -> long {
    // A step gets its turn when those before it have fired. A result of -1 means that the next one
    // needs no timer: new output has to come first, or its trigger can no longer hold.
    while (next < steps.size()) {
      const TerminalStep& step = steps[next];
      switch (step.trigger) {
        case TerminalStep::Trigger::typedAhead: fire(step); continue;
        case TerminalStep::Trigger::keyWait: {
          struct termios modes {};
          if (slave < 0) return -1;
          ::tcgetattr(slave, &modes);
          // Raw, not merely quiet: the program keeps echo and line editing off for its whole run
          // but lets the signal keys act until it waits for a key.
          if ((modes.c_lflag & (ICANON | ISIG)) == 0) {
            fire(step);
            continue;
          }
          return 1;  // the switch to raw mode makes no noise on the master side: look again soon
        }
        case TerminalStep::Trigger::afterOutput: {
          // The search runs over the raw bytes, escape sequences included, so the text has to have
          // been written in one unbroken piece.
          size_t found = result.output.find(step.text, searchFrom);
          if (found == std::string::npos) return -1;
          searchFrom = found + step.text.size();
          fire(step);
          continue;
        }
        case TerminalStep::Trigger::afterDelay: {
          Clock::time_point due = lastFired + std::chrono::milliseconds(step.delayMs);
          // The added 1 makes up for the dropped fraction: with 0.4 ms left the timeout would be
          // 0, and the loop would spin until the step is due.
          if (Clock::now() < due) return millisecondsUntil(due) + 1;
          fire(step);
          continue;
        }
        case TerminalStep::Trigger::stopped: {
          if (reaped || !processStopped(target)) return 1;  // stopping makes no noise either
          readOutput();  // all it wrote before it stopped, for the snapshot
          fire(step);
          continue;
        }
      }
    }
    return -1;
  };

  auto reap = [&](int flags) {
    int status = 0;
    // With WNOHANG and a child still running, waitpid() gives 0 and nothing below happens yet.
    if (::waitpid(pid, &status, flags) != pid) return;
    reaped = true;
    recordWaitStatus(status, result.exited, result.exitCode, result.termSignal);
    // The slave keeps the line settings the program left; read them before letting it go.
    result.modesCaptured = ::tcgetattr(slave, &result.modesAfter) == 0;
    // A terminal still answers after the program has gone: those answers reach the shell.
    std::string late = delayedAnswers.takeAll();
    (void)!::write(master, late.data(), late.size());
    // Has to come before the close, which would take the input queue with it. The late answers
    // written just above are part of what is found.
    result.unreadInput = takeUnreadInput(slave);
    ::close(slave);
    slave = -1;
    // Otherwise the poll would go on asking for room for keys that no program is left to read.
    pending.clear();
  };

  // Ends with the closing of the terminal and not with the exit of the program, so that output
  // still on its way, also from children that hold the terminal, is collected.
  while (!outputClosed) {
    if (Clock::now() >= deadline) {
      result.timedOut = true;
      if (!reaped) {
        // The job has a process group of its own, which killing the shell's group would miss. The
        // last of the kills covers a child that has not yet become a group leader.
        if (target != pid) ::kill(-target, SIGKILL);
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        reap(0);
      }
      // Collect what is already there without waiting for anyone else who holds the terminal.
      pollfd last{master, POLLIN, 0};
      while (!outputClosed && ::poll(&last, 1, 100) > 0) readOutput();
      break;
    }
    sendDueAnswers();
    long wait = fireReadySteps();
    // A step without a timer of its own leaves the deadline as the limit for the poll; otherwise
    // the nearest of step, deadline and delayed answer decides.
    long left = millisecondsUntil(deadline) + 1;
    wait = wait < 0 ? left : std::min(wait, left);
    if (long answerDue = delayedAnswers.untilNext(Clock::now()); answerDue >= 0) wait = std::min(wait, answerDue);

    pollfd fds[2];
    int count = 0;
    // Room for input is asked for only while keys are pending. The pty can nearly always take
    // some, and the poll would otherwise return at once, round after round.
    fds[count++] = pollfd{master, static_cast<short>(POLLIN | (pending.empty() ? 0 : POLLOUT)), 0};
    if (!reaped && pidfd >= 0) fds[count++] = pollfd{pidfd, POLLIN, 0};
    // Without a pidfd, fall back to looking at the child now and then.
    if (!reaped && pidfd < 0) wait = std::min(wait, 5L);
    int ready = ::poll(fds, static_cast<nfds_t>(count), static_cast<int>(wait));
    if (ready < 0 && errno != EINTR) {
      ADD_FAILURE() << "poll failed: " << std::strerror(errno);
      break;
    }
    // A hang-up is treated like data: the read that follows first gets what is left and then the
    // EIO that ends the loop.
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) readOutput();
    if (fds[0].revents & POLLOUT) flushPending();
    if (!reaped && (pidfd < 0 || (count > 1 && (fds[1].revents & POLLIN)))) {
      // Read first: output written just before the exit then arrives ahead of the EIO.
      readOutput();
      reap(pidfd < 0 ? WNOHANG : 0);
    }
  }
  // A timeout has reaped the child already, but a failed poll leaves the loop with it still
  // running.
  if (!reaped) {
    if (target != pid) ::kill(-target, SIGKILL);
    ::kill(-pid, SIGKILL);
    reap(0);
  }
  if (slave >= 0) ::close(slave);
  if (pidfd >= 0) ::close(pidfd);
  ::close(master);
  result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  emulator.fill(result);
  // Comes after fill(), because describe() prints the final screen.
  if (result.timedOut && !options.allowTimeout) {
    ADD_FAILURE() << options.program << " did not finish within " << options.timeout.count()
                  << " ms and was killed\n" << result.describe();
  }
  return result;
}

// No program is run, so the exit status, line settings and timing keep their initial values.
// Answers that the emulator gives to the bytes go nowhere.
TerminalResult replayInTerminal(const std::string& output, int rows, int cols) {
  TerminalResult result;
  Emulator emulator(rows, cols);
  emulator.startRecording();
  emulator.feed(output);
  emulator.fill(result);
  result.output = output;
  return result;
}

// ---------------------------------------------------------------------------------------------
// runRedirected

RedirectResult runRedirected(const std::string& dir, const std::string& stdinBytes, RedirectOptions options) {
  RedirectResult result;
  BoardDir io;  // the captured streams live apart from the board, where the program cannot see them
  IgnoreSigpipe ignoreSigpipe;

  StdinFrom stdinFrom = options.stdinFrom;
  // Left to itself, the choice is a file when there are bytes to read and /dev/null when there are
  // none; a pipe has to be asked for.
  if (stdinFrom == StdinFrom::automatic) stdinFrom = stdinBytes.empty() ? StdinFrom::devNull : StdinFrom::file;

  int childIn = -1;
  int feedIn = -1;  // parent's end of a stdin pipe
  switch (stdinFrom) {
    // The automatic choice has been replaced just above, so this label merely completes the
    // switch.
    case StdinFrom::automatic:
    case StdinFrom::devNull: childIn = ::open("/dev/null", O_RDONLY | O_CLOEXEC); break;
    case StdinFrom::file:
      io.write("stdin", stdinBytes);
      childIn = ::open(io.pathOf("stdin").c_str(), O_RDONLY | O_CLOEXEC);
      break;
    case StdinFrom::pipe: {
      int fds[2];
      if (::pipe2(fds, O_CLOEXEC) == 0) {
        childIn = fds[0];
        feedIn = fds[1];
        // The two ends of a pipe have separate status flags: the harness writes without blocking,
        // while the program still gets an ordinary blocking input.
        setNonBlocking(feedIn);
      }
      break;
    }
  }
  int childOut = -1;
  int drainOut = -1;  // parent's end of a stdout pipe
  switch (options.stdoutTo) {
    case StdoutTo::file:
      childOut = ::open(io.pathOf("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      break;
    case StdoutTo::devNull: childOut = ::open("/dev/null", O_WRONLY | O_CLOEXEC); break;
    case StdoutTo::pipe: {
      int fds[2];
      if (::pipe2(fds, O_CLOEXEC) == 0) {
        drainOut = fds[0];
        childOut = fds[1];
        setNonBlocking(drainOut);
      }
      break;
    }
  }
  // A file, whatever stdout is, so error output cannot fill a pipe and needs no draining during
  // the run.
  int childErr = ::open(io.pathOf("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (childIn < 0 || childOut < 0 || childErr < 0) {
    ADD_FAILURE() << "cannot set up the standard streams: " << std::strerror(errno);
    for (int fd : {childIn, feedIn, childOut, drainOut, childErr}) {
      if (fd >= 0) ::close(fd);
    }
    return result;
  }

  bool traced = options.countFileCalls || options.killAtFileCall > 0;
  if (traced) {
    // The leak check of a sanitized build cannot work under a tracer and would fail the run.
    const char* inherited = std::getenv("ASAN_OPTIONS");
    // Appended behind the inherited options, because the sanitizer lets the later of two equal
    // settings win.
    std::string asan = inherited != nullptr && *inherited != '\0' ? std::string(inherited) + ":" : "";
    options.env.emplace_back("ASAN_OPTIONS", asan + "detect_leaks=0");
  }
  // Built after the ASAN_OPTIONS entry has been added, since the plan copies the environment while
  // it is constructed.
  ExecPlan plan(options.program, options.args, options.env, dir, options.unprivileged);
  if (plan.dropPrivileges) chownTree(dir, kUnprivilegedId, kUnprivilegedId);
  plan.fileSizeLimit = options.fileSizeLimit;
  plan.traced = traced;
  if (plan.traced && (feedIn >= 0 || drainOut >= 0)) {
    // The tracer follows the program call by call and feeds or drains nothing meanwhile.
    ADD_FAILURE() << "a traced run takes no pipes for its standard streams";
    for (int fd : {childIn, feedIn, childOut, drainOut, childErr}) {
      if (fd >= 0) ::close(fd);
    }
    return result;
  }

  Clock::time_point start = Clock::now();
  pid_t pid = ::fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork failed: " << std::strerror(errno);
    return result;
  }
  // setsid() also makes the child leader of a new process group, which kill(-pid) reaches later.
  // dup2() leaves the three standard descriptors open across the exec, while their close-on-exec
  // originals disappear there.
  if (pid == 0) {
    ::setsid();  // a new session has no controlling terminal
    ::dup2(childIn, 0);
    ::dup2(childOut, 1);
    ::dup2(childErr, 2);
    plan.execInChild();
  }
  ::close(childIn);
  ::close(childOut);
  ::close(childErr);
  if (plan.traced) {
    // Returns when the program has ended, so the capture files can be read straight afterwards
    // without the poll loop below.
    traceToTheEnd(pid, options.killAtFileCall, options.timeout, result);
    if (options.stdoutTo == StdoutTo::file) result.stdoutBytes = io.read("stdout");
    result.stderrBytes = io.read("stderr");
    if (result.timedOut && !options.allowTimeout) {
      ADD_FAILURE() << options.program << " did not finish within " << options.timeout.count()
                    << " ms and was killed\n" << result.describe();
    }
    return result;
  }
  int pidfd = openPidFd(pid);
  Clock::time_point deadline = start + options.timeout;
  // A killAfter of zero or less means that no kill is planned.
  bool killPending = options.killAfter.count() > 0;
  Clock::time_point killAt = start + options.killAfter;
  bool killSent = false;

  std::string toFeed = stdinFrom == StdinFrom::pipe ? stdinBytes : "";
  // With nothing to feed, the pipe is closed at once, so the program finds the end of its input
  // instead of waiting for more.
  if (feedIn >= 0 && toFeed.empty()) {
    ::close(feedIn);
    feedIn = -1;
  }
  bool reaped = false;
  char buffer[65536];
  // The end shows as a read of 0 bytes, which requires that nobody holds the write end any more.
  // The harness closed its own copy after the fork for that reason.
  auto drain = [&] {
    for (;;) {
      ssize_t n = ::read(drainOut, buffer, sizeof buffer);
      if (n > 0) {
        result.stdoutBytes.append(buffer, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) {
        ::close(drainOut);
        drainOut = -1;
      }
      return;
    }
  };
  // Both have to come to an end, the program and its stdout pipe. A child it leaves behind that
  // still holds the pipe keeps the run going until the deadline.
  while (!reaped || drainOut >= 0) {
    if (Clock::now() >= deadline) {
      result.timedOut = true;
      if (!reaped) {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
      }
      break;
    }
    pollfd fds[3];
    int count = 0;
    // The array is packed afresh in each round, so these remember which entry is which; -1 stands
    // for a descriptor that is not polled this time.
    int pidIndex = -1;
    int outIndex = -1;
    int inIndex = -1;
    if (!reaped && pidfd >= 0) {
      pidIndex = count;
      fds[count++] = pollfd{pidfd, POLLIN, 0};
    }
    if (drainOut >= 0) {
      outIndex = count;
      fds[count++] = pollfd{drainOut, POLLIN, 0};
    }
    if (feedIn >= 0) {
      inIndex = count;
      fds[count++] = pollfd{feedIn, POLLOUT, 0};
    }
    if (killPending && !reaped && Clock::now() >= killAt) {
      ::kill(pid, SIGKILL);
      killPending = false;
      killSent = true;
    }
    // Microseconds, so that a planned kill comes closer to its moment than whole milliseconds
    // would allow. The extra 1000 put the end of a full wait past the deadline, not just short of
    // it.
    auto wait = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()) +
                std::chrono::microseconds(1000);
    if (killPending && !reaped) {
      wait = std::min(wait, std::chrono::duration_cast<std::chrono::microseconds>(killAt - Clock::now()));
    }
    if (!reaped && pidfd < 0) wait = std::min(wait, std::chrono::microseconds(5000));
    // The time of the kill may have passed since it was checked above. ppoll() rejects a negative
    // time.
    wait = std::max(wait, std::chrono::microseconds(0));
    struct timespec waitTime {};
    // Split into seconds and nanoseconds: 2500000 microseconds become 2 s and 500000000 ns.
    waitTime.tv_sec = static_cast<time_t>(wait.count() / 1000000);
    waitTime.tv_nsec = static_cast<long>(wait.count() % 1000000) * 1000;
    if (::ppoll(fds, static_cast<nfds_t>(count), &waitTime, nullptr) < 0 && errno != EINTR) break;
    if (outIndex >= 0 && (fds[outIndex].revents & (POLLIN | POLLHUP | POLLERR))) drain();
    // An error event counts as well. When the reader has gone, the write fails with EPIPE, since
    // SIGPIPE is ignored, and the pipe is closed below.
    if (inIndex >= 0 && fds[inIndex].revents != 0) {
      ssize_t n = ::write(feedIn, toFeed.data(), toFeed.size());
      // The pipe may take just part of the bytes; the rest stays for a later round.
      if (n > 0) toFeed.erase(0, static_cast<size_t>(n));
      if (toFeed.empty() || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        ::close(feedIn);  // end of input, or the program stopped reading
        feedIn = -1;
      }
    }
    if (!reaped && (pidfd < 0 || (pidIndex >= 0 && (fds[pidIndex].revents & POLLIN)))) {
      int status = 0;
      if (::waitpid(pid, &status, pidfd < 0 ? WNOHANG : 0) == pid) {
        reaped = true;
        recordWaitStatus(status, result.exited, result.exitCode, result.termSignal);
        if (feedIn >= 0) {
          ::close(feedIn);
          feedIn = -1;
        }
      }
    }
  }
  // Reached after the deadline or a failed ppoll(). The real wait status is still recorded, though
  // status() reports a timeout ahead of it.
  if (!reaped) {
    int status = 0;
    ::kill(-pid, SIGKILL);
    if (::waitpid(pid, &status, 0) == pid) recordWaitStatus(status, result.exited, result.exitCode, result.termSignal);
  }
  for (int fd : {feedIn, drainOut, pidfd}) {
    if (fd >= 0) ::close(fd);
  }
  // The program may have ended by itself before the kill reached it, so it must also have died of
  // that signal.
  result.killedByHarness = killSent && !result.exited && result.termSignal == SIGKILL;
  if (options.stdoutTo == StdoutTo::file) result.stdoutBytes = io.read("stdout");
  result.stderrBytes = io.read("stderr");
  if (result.timedOut && !options.allowTimeout) {
    ADD_FAILURE() << options.program << " did not finish within " << options.timeout.count()
                  << " ms and was killed\n" << result.describe();
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// Expected screens

std::vector<std::string> utf8Characters(const std::string& text) {
  std::vector<std::string> characters;
  for (size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte tells the length. A stray continuation byte (80 to BF) counts as a character
    // of its own, so the loop moves on by at least one byte.
    size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    characters.push_back(text.substr(i, length));
    i += length;
  }
  return characters;
}

ExpectedScreen::Line& ExpectedScreen::line(int row) {
  if (row < 1 || row > rows_) throw std::out_of_range("expected row " + std::to_string(row) + " outside the area");
  Line& line = lines_[static_cast<size_t>(row - 1)];
  // Colours are laid out when a row is first mentioned, with no demand on any column. A row left
  // unmentioned keeps an empty vector, which screenMatches() reads as any colour, but its text
  // still has to be empty.
  if (line.colours.empty()) line.colours.assign(static_cast<size_t>(cols_), kAnyColour);
  return line;
}

// Overwrites the colours under its visible characters, so colours() and cell() for the same row
// have to be called after it.
ExpectedScreen& ExpectedScreen::row(int row, std::string text, int colour) {
  Line& target = line(row);
  std::vector<std::string> characters = utf8Characters(text);
  // Counts characters, not bytes, so the index is the column as long as the characters are one
  // column wide. What goes beyond the area gets no colour.
  for (size_t i = 0; i < characters.size() && i < target.colours.size(); ++i) {
    if (characters[i] != " ") target.colours[i] = colour;
  }
  target.text = std::move(text);
  // The screen's row text is compared with its trailing blanks cut, so they have to go here too.
  target.text.erase(target.text.find_last_not_of(' ') + 1);
  return *this;
}

ExpectedScreen& ExpectedScreen::colours(int row, const std::string& hexDigits) {
  Line& target = line(row);
  for (size_t i = 0; i < hexDigits.size() && i < target.colours.size(); ++i) {
    char digit = hexDigits[i];
    // These two keep the colour set earlier: the pattern "  c" changes the third column alone, to
    // 12.
    if (digit == ' ' || digit == '.') continue;
    target.colours[i] = static_cast<int>(std::strtol(std::string(1, digit).c_str(), nullptr, 16));
  }
  return *this;
}

ExpectedScreen& ExpectedScreen::cell(int row, int col, int colour) {
  // at() throws for a column outside the area. Column 0 is caught as well, because 0 - 1 turns
  // into a huge index.
  line(row).colours.at(static_cast<size_t>(col - 1)) = colour;
  return *this;
}

ExpectedScreen& ExpectedScreen::background(int colour) {
  background_ = colour;
  return *this;
}

ExpectedScreen& ExpectedScreen::cursorAt(int row, int col) {
  // Row 0 stands for a position that screenMatches() does not check.
  cursorRow_ = row;
  cursorCol_ = col;
  return *this;
}

ExpectedScreen& ExpectedScreen::cursorVisible(bool visible) {
  // Kept as a number because a value below 0 stands for not checked.
  cursorVisible_ = visible ? 1 : 0;
  return *this;
}

::testing::AssertionResult screenMatches(const Screen& screen, const CursorState& cursor, const ExpectedScreen& expected) {
  // Compares the part that the expected area and the real screen share. Expected text on a row
  // below the screen still fails.
  int rows = std::min(expected.rows_, screen.rows());
  int cols = std::min(expected.cols_, screen.cols());
  bool same = true;
  std::string report;
  int emptyRunStart = 0;
  // Folds matching empty rows into one line of the report: rows 3 to 7 give "(rows 3-7 empty)", a
  // single one "(row 3 empty)". A start of 0 means that no run is open.
  auto flushEmptyRun = [&](int upTo) {
    if (emptyRunStart == 0) return;
    report += emptyRunStart == upTo ? "          (row " + std::to_string(upTo) + " empty)\n"
                                    : "          (rows " + std::to_string(emptyRunStart) + "-" + std::to_string(upTo) + " empty)\n";
    emptyRunStart = 0;
  };
  char number[32];
  for (int r = 1; r <= expected.rows_; ++r) {
    const ExpectedScreen::Line& want = expected.lines_[static_cast<size_t>(r - 1)];
    if (r > rows) {
      if (!want.text.empty()) {
        same = false;
        report += "row " + std::to_string(r) + " lies beyond the screen; expected \"" + want.text + "\"\n";
      }
      continue;
    }
    std::string text = screen.rowText(r, true, cols);
    bool textOk = text == want.text;
    bool coloursOk = true;
    bool backgroundOk = true;
    std::string wantColours;
    for (int c = 1; c <= cols; ++c) {
      int colour = want.colours.empty() ? kAnyColour : want.colours[static_cast<size_t>(c - 1)];
      wantColours += colour == kAnyColour ? " " : hexDigit(colour);
      if (colour != kAnyColour && screen.fg(r, c) != colour) coloursOk = false;
      // The background is checked on cells that are not blank, whereas a foreground is checked
      // wherever a colour was asked for.
      if (expected.background_ != kAnyColour && !screen.at(r, c).blank() && screen.bg(r, c) != expected.background_) {
        backgroundOk = false;
      }
    }
    wantColours.erase(wantColours.find_last_not_of(' ') + 1);
    bool rowOk = textOk && coloursOk && backgroundOk;
    same = same && rowOk;
    if (rowOk && text.empty()) {
      if (emptyRunStart == 0) emptyRunStart = r;
      continue;
    }
    // A matching row with text goes into the report too, so that a failure shows the faulty rows
    // among their neighbours.
    flushEmptyRun(r - 1);
    std::snprintf(number, sizeof number, "row %2d %c |", r, rowOk ? ' ' : '!');
    report += number + text + "|\n";
    if (!textOk) report += "expected |" + want.text + "|\n";
    if (!coloursOk) {
      report += " colours |" + screen.colourRow(r, cols) + "\n";
      report += "expected |" + wantColours + "\n";
    }
    if (!backgroundOk) {
      std::string backgrounds;
      for (int c = 1; c <= cols; ++c) backgrounds += screen.at(r, c).blank() ? " " : hexDigit(screen.bg(r, c));
      report += "backgrnd |" + backgrounds + "  (expected " + hexDigit(expected.background_) + ")\n";
    }
  }
  flushEmptyRun(rows);
  std::string cursorText = "cursor at row " + std::to_string(cursor.row) + " column " + std::to_string(cursor.col) +
                           (cursor.visible ? ", visible" : ", hidden");
  bool cursorOk = true;
  if (expected.cursorRow_ != 0 && (cursor.row != expected.cursorRow_ || cursor.col != expected.cursorCol_)) cursorOk = false;
  if (expected.cursorVisible_ >= 0 && cursor.visible != (expected.cursorVisible_ == 1)) cursorOk = false;
  if (!cursorOk) {
    cursorText += "; expected";
    if (expected.cursorRow_ != 0) {
      cursorText += " row " + std::to_string(expected.cursorRow_) + " column " + std::to_string(expected.cursorCol_);
    }
    if (expected.cursorVisible_ >= 0) cursorText += expected.cursorVisible_ == 1 ? ", visible" : ", hidden";
  }
  if (same && cursorOk) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "screen differs (rows marked '!'; area " << rows << "x" << cols
                                       << ", colours in hex):\n" << report << (cursorOk ? "" : "! ") << cursorText;
}

::testing::AssertionResult untouchedOutside(const Screen& screen, int rows, int cols, const std::string& text) {
  // A cell passes with exactly the given text and both default colours, so text has to name what
  // the screen held there before the program ran.
  std::string offenders;
  int count = 0;
  for (int r = 1; r <= screen.rows(); ++r) {
    for (int c = 1; c <= screen.cols(); ++c) {
      // Leaves out the area itself. Being past one edge is enough to be checked: with an area of
      // 25 rows and 80 columns, row 5 column 81 is.
      if (r <= rows && c <= cols) continue;
      const Cell& cell = screen.at(r, c);
      if (cell.text == text && cell.fg == kDefaultColour && cell.bg == kDefaultColour) continue;
      // The count goes on after the tenth cell, but the list stops there.
      if (++count <= 10) {
        offenders += "  row " + std::to_string(r) + " column " + std::to_string(c) + ": \"" + cell.text + "\" fg " +
                     hexDigit(cell.fg) + " bg " + hexDigit(cell.bg) + "\n";
      }
    }
  }
  if (count == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << count << " cells outside the top-left " << rows << "x" << cols
                                       << " area were changed, among them:\n" << offenders << screen.dump();
}

std::pair<int, int> highestAddressedCell(const std::string& output) {
  // Reads the positions that the cursor sequences ask for, not where text ended up: a terminal
  // moves a position beyond its edge back inside, so the screen would not show it. A 0 in the
  // result means that no such position was named.
  int maxRow = 0;
  int maxCol = 0;
  for (size_t i = 0; i + 1 < output.size(); ++i) {
    if (output[i] != '\033' || output[i + 1] != '[') continue;
    size_t j = i + 2;
    if (j < output.size() && (output[j] == '?' || output[j] == '>' || output[j] == '=')) continue;  // private modes
    std::vector<int> params(1, 0);
    while (j < output.size() && (std::isdigit(static_cast<unsigned char>(output[j])) || output[j] == ';')) {
      if (output[j] == ';') {
        params.push_back(0);
      } else {
        // Digits build up the last parameter and ';' starts a new one, so "12;40" gives 12 and 40.
        params.back() = params.back() * 10 + (output[j] - '0');
      }
      ++j;
    }
    if (j >= output.size()) break;
    // A missing or zero parameter means 1 to the terminal: ESC [ H is row 1 column 1, and ESC [ ;
    // 5 H is row 1 column 5.
    auto param = [&](size_t k) { return k < params.size() && params[k] > 0 ? params[k] : 1; };
    switch (output[j]) {
      case 'H':
      case 'f':
        maxRow = std::max(maxRow, param(0));
        maxCol = std::max(maxCol, param(1));
        break;
      // This one names a row alone, and the next two a column alone, so the other maximum stays as
      // it was.
      case 'd': maxRow = std::max(maxRow, param(0)); break;
      case 'G':
      case '`': maxCol = std::max(maxCol, param(0)); break;
      default: break;
    }
    // Continues from the final byte, so the parameters are not scanned a second time.
    i = j;
  }
  return {maxRow, maxCol};
}

}  // namespace vexlomar::e2e
