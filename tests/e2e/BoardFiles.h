#pragma once

// The board's files and the redirected banner as a run writes them, byte for byte.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>

#include "e2e/BoardDir.h"

namespace vexlomar::e2e {

inline const std::string kRedirectedBanner =
    "Quorvane Tags v1.0\xE1\r\nTagline generator for RG BBSs by Grimsparrow\r\n\r\n";

// The whole of standard output of a run that fails after the banner ends in the message line
// with its code location.
inline ::testing::AssertionResult endsWithError(const std::string& output, const std::string& message) {
  static const std::regex kAddress(" in module VEXLOMAR at address [0-9A-F]{4}:[0-9A-F]{4}\r\n$");
  std::string line = "\r\n" + message;
  size_t at = output.rfind(line);
  if (at == std::string::npos || !std::regex_match(output.substr(at + line.size()), kAddress)) {
    return ::testing::AssertionFailure() << "no closing line for \"" << message << "\" in " << escapeBytes(output);
  }
  return ::testing::AssertionSuccess();
}

// The banner's two rows as the screen shows them (code page 437's E1 is "ß").
inline const std::string kBanner1 = "Quorvane Tags v1.0\xC3\x9F";
inline const std::string kBanner2 = "Tagline generator for RG BBSs by Grimsparrow";

// The configuration most scenarios use: bulletin1.asc in the board, colour 5, SysOp Bob.
inline const std::string kConfig = crlf({"", "bullet1", "5", "Bob", "The Board", "", ""});

// What a board's bulletin holds before a run writes a new one.
inline const std::string kOldBulletin = "yesterday's bulletin\r\n";

// A snapshot entry of a file the run made anew, with the rights the umask gives.
inline std::string newFileEntry(const std::string& bytes) {
  mode_t mask = ::umask(0);
  ::umask(mask);
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", 0666 & ~mask);
  return std::string("file ") + mode + " " + bytes;
}

// The 4-byte counter file: a little-endian float, whatever the host's byte order.
inline std::string counter(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, 4);
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  return bytes;
}

// The float in a counter file's first bytes; missing bytes read as zeros, as the program reads them.
inline float counterValue(const std::string& bytes) {
  std::uint32_t bits = 0;
  for (size_t i = 0; i < 4 && i < bytes.size(); ++i)
    bits |= std::uint32_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
  float value = 0;
  std::memcpy(&value, &bits, 4);
  return value;
}

// The bulletin of the board "The Board" with the given colour line.
inline std::string bulletinWithColourLine(const std::string& colourLine) {
  return " \r\n^4Quorvane taglines by ^7Grimsparrow\r\n \r\n" + colourLine +
         "\r\n \r\n^5Brought to you by: ^2The Board\r\n%pa\r\n";
}

// The same in colour 5 with the tagline after the blank.
inline std::string bulletin(const std::string& tagline) { return bulletinWithColourLine("^5 " + tagline); }

}  // namespace vexlomar::e2e
