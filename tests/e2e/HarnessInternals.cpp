/*
 * Picks the program under test, starts it in a child process, and turns terminal colours, line
 * settings and wait statuses into text or plain numbers. An ExecPlan is constructed before fork(),
 * where it merges the environment and settles which executable to start; its execInChild() then
 * runs in the child and does not return. The child either becomes the program or ends through
 * failInChild() with status 127. The remaining functions are small helpers that keep no state
 * between calls.
 */
#include "e2e/HarnessInternals.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "e2e/ProgramCopy.h"

extern char** environ;

namespace vexlomar::e2e {

// A variable that is set but empty counts as unset, so the built-in VEXLOMAR_BINARY is used.
std::string defaultProgram() {
  const char* overridden = std::getenv("VEXLOMAR_E2E_PROGRAM");
  return overridden != nullptr && *overridden != '\0' ? overridden : VEXLOMAR_BINARY;
}

bool windowsProgramUnderWine() {
  const char* exe = std::getenv("VEXLOMAR_WINDOWS_EXE");
  return exe != nullptr && *exe != '\0';
}

namespace harness {

std::string hexDigit(int colour) {
  if (colour == kDefaultColour) return ".";
  if (colour < 0 || colour > 15) return "?";
  return std::string(1, "0123456789abcdef"[colour]);
}

// U+00DF, for example, takes the two-byte branch: 0xC0 | 3 gives C3, and 0x80 | 0x1F gives 9F.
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

int pcColour(const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) return kDefaultColour;
  // RGB colours and palette entries above 15 have no PC equivalent and share one value.
  if (!VTERM_COLOR_IS_INDEXED(&colour) || colour.indexed.idx > 15) return kOtherColour;
  // Swaps the red and blue bits and keeps the brightness bit: ANSI 9 (bright red) becomes 4 + 8 =
  // 12.
  static constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  int index = colour.indexed.idx;
  return kAnsiToPc[index & 7] + (index & 8);
}

long millisecondsUntil(Clock::time_point when) {
  // The cast drops fractions, so 0.9 ms left counts as 0. A moment already past gives 0 too, since
  // poll() would take a negative timeout as waiting forever.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()).count();
  return std::max<long>(0, left);
}

// The current flags are read first so that the other ones survive.
void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }
void setCloseOnExec(int fd) { ::fcntl(fd, F_SETFD, FD_CLOEXEC); }

int openPidFd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

std::string describeWaitStatus(bool exited, int exitCode, int termSignal, bool timedOut) {
  // Tested first because a run killed for its timeout also has a signal, which would hide the real
  // reason.
  if (timedOut) return "timed out and was killed";
  if (exited) return "exit " + std::to_string(exitCode);
  return "signal " + std::to_string(termSignal) + " (" + ::strsignal(termSignal) + ")";
}

// Leaves through _exit() so that the atexit handlers and unflushed stdio buffers inherited by
// fork() are not run or written a second time.
[[noreturn]] void failInChild(const char* what) {
  char message[256];
  int n = std::snprintf(message, sizeof message, "harness: %s failed: %s\n", what, std::strerror(errno));
  if (n > 0) (void)!::write(2, message, static_cast<size_t>(n));
  ::_exit(127);
}

// A status that means "stopped" changes none of the outputs, so the caller's initial values
// remain.
void recordWaitStatus(int status, bool& exited, int& exitCode, int& termSignal) {
  if (WIFEXITED(status)) {
    exited = true;
    exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    termSignal = WTERMSIG(status);
  }
}

std::string modeDifferences(const termios& before, const termios& after) {
  std::string out;
  auto flags = [&](const char* name, tcflag_t a, tcflag_t b,
                   std::initializer_list<std::pair<tcflag_t, const char*>> bits) {
    if (a == b) return;
    char line[128];
    std::snprintf(line, sizeof line, "%s %#o -> %#o", name, a, b);
    out += line;
    for (const auto& [bit, bitName] : bits) {
      // The octal values show every change; names are added just for the listed bits. CSIZE covers
      // several bits, so its sign tells whether any of them is set afterwards: CS8 to CS7 prints
      // +CSIZE.
      if ((a & bit) != (b & bit)) out += std::string(" ") + ((b & bit) ? "+" : "-") + bitName;
    }
    out += "\n";
  };
  flags("c_iflag", before.c_iflag, after.c_iflag,
        {{ICRNL, "ICRNL"}, {IXON, "IXON"}, {INLCR, "INLCR"}, {ISTRIP, "ISTRIP"}});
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

ExecPlan::ExecPlan(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::pair<std::string, std::string>>& env, const std::string& directory,
                   bool unprivileged)
    : dir(directory) {
  argStrings.push_back(program);
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  // TERM comes first so that a TERM in env, handled later, replaces it.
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
    // Removes what an earlier override added: with TERM=dumb in env, just that entry is left, not
    // two TERM entries.
    std::erase_if(envStrings, [&](const std::string& s) { return s.compare(0, prefix.size(), prefix) == 0; });
    envStrings.push_back(prefix + entry.second);
  }
  // These pointers aim into the strings above, so both string vectors must be complete by now. A
  // copied plan would still point into the original's strings.
  for (std::string& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (std::string& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  // Only root can switch to another user; for anyone else the request has no effect.
  dropPrivileges = unprivileged && ::geteuid() == 0;
  executable = dropPrivileges ? reachableCopyOf(program) : program;
}

[[noreturn]] void ExecPlan::execInChild() const {
  // Ignored signals and the blocked mask survive exec, so without this the program would inherit
  // the SIGPIPE setting of IgnoreSigpipe.
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU, SIGHUP, SIGWINCH}) {
    ::signal(sig, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // Done before privileges are dropped, so the directory need not be reachable for the
  // unprivileged user.
  if (::chdir(dir.c_str()) != 0) failInChild("chdir");
  if (dropPrivileges) {
    // The user id goes last: after setuid() the process may no longer change its groups.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedId) != 0 || ::setuid(kUnprivilegedId) != 0) {
      failInChild("dropping privileges");
    }
  }
  // A run that a test ends with a crash signal leaves no core file in the board.
  struct rlimit noCore = {};
  ::setrlimit(RLIMIT_CORE, &noCore);
  // Zero is a real limit; a negative value means none.
  if (fileSizeLimit >= 0) {
    struct rlimit limit = {};
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(fileSizeLimit);
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) failInChild("setrlimit");
  }
  if (traced && ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) failInChild("ptrace");
  ::execvpe(executable.c_str(), argv.data(), envp.data());
  // Reached only when exec failed, because a successful one does not return.
  failInChild("exec");
}

}  // namespace harness
}  // namespace vexlomar::e2e
