#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vexlomar {

// Walks an absolute path from the root one component at a time with openat, never letting
// the kernel follow a symbolic link on its own. A link is followed only when it belongs to
// this process's user or to the owner of the directory that holds it (the rule Linux keeps
// for sticky world-writable directories, here for every directory): a link that someone else
// planted in a board, or in a directory on the way to a bulletin or list, is refused with
// EACCES and what it leads to is never touched.
//
// act(directory, name) works on the last component in the directory that holds it (an
// O_PATH descriptor; the name is "." for the root or a path ending in ".."). It answers 0 or
// an errno; ELOOP or ENOTDIR from a link (as opening it with O_NOFOLLOW answers) makes the
// walk check the link and, when follow is set, follow it and call act again for its target. A missing or non-directory component on
// the way is ENOTDIR, so ENOENT always means the last component is missing.
// The names between the slashes of a path, empty ones left out.
std::vector<std::string> pathComponents(std::string_view path);

int walkPath(const std::string& path, bool follow, const std::function<int(int directory, const char* name)>& act);
// The same walk of a relative path from an open directory, which the walk closes when it owns
// it (a link on the way that leads to "/..." starts again from the root).
int walkPathFrom(int start, bool owned, std::string_view path, bool follow,
                 const std::function<int(int directory, const char* name)>& act);

}  // namespace vexlomar
