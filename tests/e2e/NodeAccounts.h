#pragma once

// Accounts made for a test from raw ids (no entry in the password or group files is needed),
// and runs of the real program as them, redirected: the nodes of a shared board, and the
// strangers who attack it.

#include <sys/types.h>

#include <string>
#include <vector>

namespace vexlomar::e2e {

struct Account {
  uid_t uid;
  gid_t gid;
  std::vector<gid_t> groups;  // supplementary
};

inline constexpr gid_t kNodesGroup = 64100;
inline const Account kSysop{64101, 64101, {kNodesGroup}};
inline const Account kNode{64102, 64102, {kNodesGroup}};
inline const Account kStranger{64103, 64103, {}};
inline const Account kRoot{0, 0, {}};

// Why a test that needs accounts cannot run here, or "" when it can.
std::string accountsUnavailable();

// Gives a path (not following a link) to an account's user and the given group.
void giveTo(const std::string& path, uid_t uid, gid_t gid);

struct AccountRun {
  std::string status;  // "exit N" or "signal N"
  std::string out;
  std::string err;
};

// One run of the program in `directory` as `account`, standard input from `stdinBytes`.
AccountRun runAs(const Account& account, const std::string& directory, const std::string& stdinBytes = "");

// A process of the account's that does `work` until it is stopped (by the destructor, or
// when work answers false). For attackers that swap links in a loop, hold locks, and so on.
class AccountProcess {
 public:
  AccountProcess(const Account& account, bool (*work)(void* context), void* context);
  ~AccountProcess();
  AccountProcess(const AccountProcess&) = delete;
  AccountProcess& operator=(const AccountProcess&) = delete;
  // Waits until the process has done its set-up (work answered once).
  void waitReady();

 private:
  pid_t pid_ = -1;
  int ready_ = -1;
};

}  // namespace vexlomar::e2e
