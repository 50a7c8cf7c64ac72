#include "base/RunError.h"

#include <cstdio>

namespace vexlomar {

std::string_view errorMessage(int number) {
  switch (number) {
    case kIllegalFunctionCall: return "Illegal function call";
    case kOverflow: return "Overflow";
    case kTypeMismatch: return "Type mismatch";
    case kOutOfStringSpace: return "Out of string space";
    case kBadFileNameOrNumber: return "Bad file name or number";
    case kFileNotFound: return "File not found";
    case kBadFileMode: return "Bad file mode";
    case kFileAlreadyOpen: return "File already open";
    case kBadRecordLength: return "Bad record length";
    case kDiskFull: return "Disk full";
    case kInputPastEndOfFile: return "Input past end of file";
    case kBadRecordNumber: return "Bad record number";
    case kBadFileName: return "Bad file name";
    case kTooManyFiles: return "Too many files";
    case kDeviceUnavailable: return "Device unavailable";
    case kPermissionDenied: return "Permission denied";
    case kPathFileAccessError: return "Path/File access error";
    case kPathNotFound: return "Path not found";
    default: return "Unprintable error";
  }
}

namespace {

// The base name only: the same source gives the same segment whatever folder it was built in.
unsigned segmentOf(const char* file) {
  std::string_view path(file);
  if (auto slash = path.find_last_of('/'); slash != std::string_view::npos) path.remove_prefix(slash + 1);
  unsigned hash = 2166136261u;  // FNV-1a, folded to 16 bits
  for (unsigned char c : path) hash = (hash ^ c) * 16777619u;
  // XORs the upper half into the lower, so all 32 bits affect the four digits that remain.
  return (hash ^ (hash >> 16)) & 0xFFFFu;
}

}  // namespace

RunError::RunError(int number, SourcePlace where) : RunError(number, std::string(errorMessage(number)), where) {}

RunError::RunError(int number, std::string message, SourcePlace where)
    : number_(number), message_(std::move(message)), segment_(segmentOf(where.file)), offset_(where.line & 0xFFFFu) {}

std::string RunError::address() const {
  // Four digits, a colon, four digits and the closing zero fill exactly these 10 bytes.
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", segment_ & 0xFFFFu, offset_ & 0xFFFFu);
  return text;
}

}  // namespace vexlomar
