/*
 * Translates between Windows paths in wide characters and host paths, whose one-byte names are
 * parted by slashes. Narrowing writes a character with no exact one-byte code as a bar and four
 * hex digits, and widening reads that form back, so a name taken from the disk leads to the same
 * entry again. A host path's first component picks the drive or share, with C: where it names
 * neither; directoryComponents produces that form, and win32Path and splitHostPath read it.
 */
#include "platform/windows/WindowsPaths.h"

#include <array>
#include <cstddef>
#include <optional>

#include "files/HostFileSystem.h"
#include "terminal/Cp437.h"

namespace vexlomar {

namespace {

constexpr char kEscape = '|';
constexpr char kHexDigits[] = "0123456789ABCDEF";

std::optional<int> hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return std::nullopt;
}

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool isDriveMarker(std::string_view component) {
  return component.size() == 2 && component[1] == ':' && upperAscii(component[0]) >= 'A' &&
         upperAscii(component[0]) <= 'Z';
}

bool isWideSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

void appendComponents(std::wstring_view rest, std::vector<std::string>& components) {
  std::size_t start = 0;
  while (start < rest.size()) {
    std::size_t end = start;
    while (end < rest.size() && !isWideSeparator(rest[end])) ++end;
    if (end > start) components.push_back(narrowName(rest.substr(start, end - start)));
    start = end + 1;
  }
}

}  // namespace

std::string narrowName(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  // Works on single UTF-16 units, so a character outside the basic plane becomes two escapes:
  // U+1F600 gives |D83D|DE00. The bar itself is written |007C, which keeps it apart from an
  // escape.
  for (wchar_t unit : wide) {
    auto c = static_cast<char32_t>(static_cast<std::uint16_t>(unit));
    auto byte = unicodeToCp437(c);
    // Only a byte that shows this very character again: look-alikes would lead elsewhere.
    if (byte && *byte != static_cast<std::uint8_t>(kEscape) && cp437ToUnicode(*byte) == c) {
      out.push_back(static_cast<char>(*byte));
      continue;
    }
    out.push_back(kEscape);
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHexDigits[(c >> shift) & 0xF]);
  }
  return out;
}

std::wstring wideName(std::string_view narrow) {
  std::wstring out;
  out.reserve(narrow.size());
  for (std::size_t i = 0; i < narrow.size(); ++i) {
    // A bar starts an escape only with four hex digits after it: |20AC gives one unit, while the
    // bar of |20A is converted like other bytes.
    if (narrow[i] == kEscape && i + 4 < narrow.size()) {
      int value = 0;
      bool complete = true;
      for (std::size_t k = 1; complete && k <= 4; ++k) {
        auto digit = hexValue(narrow[i + k]);
        complete = digit.has_value();
        if (complete) value = value * 16 + *digit;
      }
      if (complete) {
        out.push_back(static_cast<wchar_t>(value));
        i += 4;
        continue;
      }
    }
    char32_t c = cp437ToUnicode(static_cast<std::uint8_t>(narrow[i]));
    out.push_back(static_cast<wchar_t>(c));
  }
  return out;
}

std::vector<std::string> directoryComponents(std::wstring_view path) {
  std::vector<std::string> components;
  if (path.substr(0, 8) == L"\\\\?\\UNC\\") {
    path.remove_prefix(8);
    std::size_t server = path.find_first_of(L"\\/");
    if (server == std::wstring_view::npos) return {kUnreachableComponent};
    std::size_t share = path.find_first_of(L"\\/", server + 1);
    if (share == std::wstring_view::npos) share = path.size();
    components.push_back("\\\\" + narrowName(path.substr(0, server)) + "\\" +
                         narrowName(path.substr(server + 1, share - server - 1)));
    appendComponents(path.substr(share), components);
    return components;
  }
  if (path.substr(0, 4) == L"\\\\?\\") path.remove_prefix(4);
  if (path.size() >= 2 && path[1] == L':' && path[0] < 0x80) {
    char drive = upperAscii(static_cast<char>(path[0]));
    if (drive < 'A' || drive > 'Z') return {kUnreachableComponent};
    // C: is left out because win32Path puts it in by default: C:\a gives a alone, D:\a gives D:
    // and a.
    if (drive != 'C') components.push_back(std::string(1, drive) + ":");
    appendComponents(path.substr(2), components);
    return components;
  }
  if (path.size() > 2 && isWideSeparator(path[0]) && isWideSeparator(path[1])) {
    // Rewritten to the long form, which the first branch handles, so the recursion goes one level
    // deep.
    return directoryComponents(std::wstring(L"\\\\?\\UNC\\") + std::wstring(path.substr(2)));
  }
  return {kUnreachableComponent};
}

std::wstring win32Path(std::string_view hostPath) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= hostPath.size()) {
    std::size_t end = hostPath.find('/', start);
    if (end == std::string_view::npos) end = hostPath.size();
    if (end > start) parts.push_back(hostPath.substr(start, end - start));
    start = end + 1;
  }
  // This prefix turns off the system's own parsing, which would otherwise accept slashes and
  // resolve dots, so the parts are joined with backslashes here. /D:/a/b gives \\?\D:\a\b, and an
  // empty path gives \\?\C:\.
  std::wstring out = L"\\\\?\\";
  std::size_t first = 0;
  if (!parts.empty() && isDriveMarker(parts[0])) {
    out += static_cast<wchar_t>(upperAscii(parts[0][0]));
    out += L":\\";
    first = 1;
  } else if (!parts.empty() && parts[0].substr(0, 2) == "\\\\") {
    out += L"UNC\\";
    out += wideName(parts[0].substr(2));
    out += L'\\';
    first = 1;
  } else {
    out += L"C:\\";
  }
  for (std::size_t i = first; i < parts.size(); ++i) {
    if (i > first) out += L'\\';
    out += wideName(parts[i]);
  }
  return out;
}

std::wstring splitHostPath(std::string_view hostPath, std::vector<std::wstring>& below) {
  below.clear();
  std::string_view root;
  std::size_t start = 0;
  while (start <= hostPath.size()) {
    std::size_t end = hostPath.find('/', start);
    if (end == std::string_view::npos) end = hostPath.size();
    std::string_view part = hostPath.substr(start, end - start);
    if (!part.empty()) {
      // Only the first part that is not empty can name the root; a D: further on is an ordinary
      // name. Dots are kept in below for the walk.
      if (below.empty() && root.empty() && (isDriveMarker(part) || part.substr(0, 2) == "\\\\")) {
        root = part;
      } else {
        below.push_back(wideName(part));
      }
    }
    start = end + 1;
  }
  return win32Path(root.empty() ? std::string_view() : root);
}

bool isDeviceName(std::string_view component) {
  // Windows ignores an extension and the spaces before it in device names: "con .txt" is cut to
  // "con " and then matches CON. COM and LPT need exactly one digit after them, so COM10 is no
  // device.
  std::string_view base = component.substr(0, component.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  std::string upper;
  for (char c : base) upper.push_back(upperAscii(c));
  static constexpr std::array<std::string_view, 7> kPlain = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
  for (auto name : kPlain) {
    if (upper == name) return true;
  }
  if (upper.size() == 4 && (upper.substr(0, 3) == "COM" || upper.substr(0, 3) == "LPT") && upper[3] >= '0' &&
      upper[3] <= '9') {
    return true;
  }
  return false;
}

}  // namespace vexlomar
