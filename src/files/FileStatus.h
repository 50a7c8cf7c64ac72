#pragma once

#include "base/RunError.h"

namespace vexlomar {

// What a step inside the file layer came to: done, or the run's error number with the place
// that found the failure. The parts of the layer hand it back to their caller, so a step that
// fails part way can still put things right (throw a new file away, free a channel) before
// it reports; only FileChannels, the layer's face, raises it as a RunError, which then shows
// the address of the place that found the failure.
class [[nodiscard]] FileStatus {
 public:
  constexpr FileStatus() noexcept = default;
  static constexpr FileStatus failure(int number, SourcePlace where = SourcePlace::current()) noexcept {
    return FileStatus(number, where);
  }

  constexpr bool ok() const noexcept { return number_ == 0; }
  constexpr int error() const noexcept { return number_; }
  constexpr SourcePlace where() const noexcept { return where_; }
  // The host refused a path by the trust rules (TrustRules.h): the face tells the SysOp which
  // path and what to do.
  constexpr bool untrusted() const noexcept { return untrusted_; }
  constexpr FileStatus asUntrusted() const noexcept {
    FileStatus marked = *this;
    marked.untrusted_ = true;
    return marked;
  }
  // The file being stored took its name all the same: only its folder's flush to the disk,
  // which comes after, failed.
  constexpr bool inPlace() const noexcept { return inPlace_; }
  constexpr FileStatus asInPlace() const noexcept {
    FileStatus marked = *this;
    marked.inPlace_ = true;
    return marked;
  }

 private:
  constexpr FileStatus(int number, SourcePlace where) noexcept : number_(number), where_(where) {}

  int number_ = 0;
  SourcePlace where_{"", 0};
  bool untrusted_ = false;
  bool inPlace_ = false;
};

}  // namespace vexlomar
