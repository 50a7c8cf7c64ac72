#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace vexlomar {

// Error numbers a run can meet; each selects its message in errorMessage().
enum ErrorNumber : int {
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kTypeMismatch = 13,
  kOutOfStringSpace = 14,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kBadFileMode = 54,
  kFileAlreadyOpen = 55,
  kBadRecordLength = 59,
  kDiskFull = 61,
  kInputPastEndOfFile = 62,
  kBadRecordNumber = 63,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

// Where a failure was raised. Built from the compiler's builtins rather than
// std::source_location, which not every compiler here supports with this library.
struct SourcePlace {
  static constexpr SourcePlace current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) noexcept {
    return SourcePlace{file, line};
  }
  const char* file;
  unsigned line;
};

// The message for an error number; "Unprintable error" for numbers without one.
std::string_view errorMessage(int number);

// A failure of a text service. It travels as an exception to the top of the run, where
// the error stop shows it; nothing in between may catch it.
class RunError {
 public:
  explicit RunError(int number, SourcePlace where = SourcePlace::current());
  // For failures the table has no number for: the message is shown as given.
  RunError(int number, std::string message, SourcePlace where = SourcePlace::current());

  int number() const { return number_; }
  const std::string& message() const { return message_; }
  // Where the failing operation is, as two groups of four hexadecimal digits ("1A2B:0042").
  // Derived from the source position only, so one build always gives the same address.
  std::string address() const;

  // Text the failing operation had built and the caller must still write (the picture
  // formatter delivers the line up to the field that stopped it).
  const std::string& partialText() const { return partialText_; }
  RunError& withPartialText(std::string text) {
    partialText_ = std::move(text);
    return *this;
  }

  // One line for the SysOp beside the message line: which file or setting failed and what
  // to do about it ("" when nothing more is known). The message line keeps its fixed form;
  // this goes to standard error once the screen is given back, so it is never cut off, after
  // "vexlomar: ". A failure raised without one gets the run's own, from what it was doing.
  const std::string& cause() const { return cause_; }
  RunError& withCause(std::string text) {
    cause_ = std::move(text);
    return *this;
  }

  // The file the failing operation stored took its name before the failure (its folder's
  // flush to the disk): what it wrote is there, only perhaps not yet safe from a power cut.
  bool fileInPlace() const { return fileInPlace_; }
  RunError& withFileInPlace() {
    fileInPlace_ = true;
    return *this;
  }

 private:
  int number_;
  std::string message_;
  std::string partialText_;
  std::string cause_;
  bool fileInPlace_ = false;
  unsigned segment_;
  unsigned offset_;
};

// The interrupt key typed at a prompt. Not a failure: the run ends with status 0.
struct BreakRequest {};

}  // namespace vexlomar
