#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexlomar {

// How the file layer's host paths and names meet Win32's UTF-16 paths.
//
// Names in the run are code page 437 bytes, so a host name is shown to it in code page 437;
// a character that code page has no byte for is written as "|" and four hex digits of its
// UTF-16 unit. "|" never occurs in a Windows name, so the form goes back to the same wide
// name, and it breaks the 8.3 rules, so such a name never matches one the run asks for.
std::string narrowName(std::wstring_view wide);
std::wstring wideName(std::string_view narrow);

// The run's one drive C: is the Windows C: drive. Host paths are "/" joined components from
// C:\; a working directory on another drive or a network share starts with one more
// component naming it ("Z:" or "\\server\share"), so names relative to it stay there.
std::vector<std::string> directoryComponents(std::wstring_view workingDirectory);
// The Win32 path of a host path, in the "\\?\" form: no component is trimmed or taken for
// a device, and there is no length limit on the way.
std::wstring win32Path(std::string_view hostPath);

// Where a walk of a host path begins: the Win32 path of its drive's or share's root
// ("\\?\C:\"), with the wide names of the components below it in `below`.
std::wstring splitHostPath(std::string_view hostPath, std::vector<std::wstring>& below);

// A name Windows reserves for a device (CON, NUL, COM1, ...) in any directory and with any
// extension.
bool isDeviceName(std::string_view component);

}  // namespace vexlomar
