/*
 * Runs work under other user and group ids by forking from a root process and switching the
 * child's ids. One path executes the program once with its standard streams on scratch files, then
 * returns its status and output. The other keeps a child calling a function repeatedly, with a
 * pipe telling the parent when the first call has returned.
 */
#include "e2e/NodeAccounts.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "e2e/BoardDir.h"
#include "e2e/ProgramCopy.h"
#include "e2e/PtyHarness.h"

namespace vexlomar::e2e {

namespace {

// The user id goes last: once it is no longer root's, the process may not set its groups.
bool becomeAccount(const Account& account) {
  return ::setgroups(account.groups.size(), account.groups.data()) == 0 && ::setgid(account.gid) == 0 &&
         ::setuid(account.uid) == 0;
}

}  // namespace

std::string accountsUnavailable() {
  if (::geteuid() != 0) return "needs root, to make node accounts from raw ids (setuid, setgroups)";
  return "";
}

void giveTo(const std::string& path, uid_t uid, gid_t gid) {
  if (::lchown(path.c_str(), uid, gid) != 0) throw std::runtime_error("lchown " + path);
}

AccountRun runAs(const Account& account, const std::string& directory, const std::string& stdinBytes) {
  static const std::string program = reachableCopyOf(defaultProgram());
  BoardDir io;
  ::chmod(io.path().c_str(), 0755);
  io.write("in", stdinBytes);
  const std::string in = io.pathOf("in");
  const std::string out = io.pathOf("out");
  const std::string err = io.pathOf("err");
  pid_t pid = ::fork();
  if (pid == 0) {
    // Opened before the ids change, so the account itself needs no right to create files in the
    // scratch folder.
    int inFd = ::open(in.c_str(), O_RDONLY);
    int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (inFd < 0 || outFd < 0 || errFd < 0 || ::dup2(inFd, 0) < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0) {
      ::_exit(120);
    }
    if (!becomeAccount(account)) ::_exit(121);
    // Entered after the switch, so the account's own rights decide; a refusal shows up as "exit
    // 122".
    if (::chdir(directory.c_str()) != 0) ::_exit(122);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    ::execv(argv[0], argv);
    ::_exit(123);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  AccountRun run;
  run.status = WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                 : "signal " + std::to_string(WTERMSIG(status));
  run.out = io.read("out");
  run.err = io.read("err");
  return run;
}

AccountProcess::AccountProcess(const Account& account, bool (*work)(void* context), void* context) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(pipeFds[0]);
    if (!becomeAccount(account)) ::_exit(121);
    // The byte goes out after the first call even if that call returned false.
    bool going = work(context);
    char byte = 1;
    if (::write(pipeFds[1], &byte, 1) != 1) ::_exit(122);
    while (going) going = work(context);
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  ready_ = pipeFds[0];
}

void AccountProcess::waitReady() {
  if (ready_ < 0) return;
  char byte = 0;
  // End of file also ends the wait, so a child that died before writing does not block the parent.
  while (::read(ready_, &byte, 1) < 0 && errno == EINTR) {
  }
  ::close(ready_);
  ready_ = -1;
}

AccountProcess::~AccountProcess() {
  if (ready_ >= 0) ::close(ready_);
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

}  // namespace vexlomar::e2e
