#pragma once

#include <string_view>

namespace vexlomar {

// The one way this host writes a stream of bytes to a descriptor: a write cut short by a
// signal (EINTR) is tried again, one that would block (EAGAIN, a descriptor someone set
// non-blocking) waits until the descriptor takes bytes again, for at most
// `stallMilliseconds` at a time (-1: as long as it takes), and a write that takes nothing
// counts as a device with no room (ENOSPC). Returns 0 when every byte went out, else the
// errno of the failure (EAGAIN for a stall past its bound). Async-signal-safe.
// How long a terminal may take no bytes before what the run draws on it is dropped.
constexpr int kScreenStallMilliseconds = 2000;

int writeToDescriptor(int fd, std::string_view bytes, int stallMilliseconds = -1) noexcept;

}  // namespace vexlomar
