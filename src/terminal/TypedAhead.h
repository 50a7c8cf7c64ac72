#pragma once

#include <cstddef>
#include <cstdint>

namespace vexlomar {

// How the terminal's normal mode (the one the shell leaves it in) translated the keys typed
// in it: its CR-to-LF, ignore-CR and LF-to-CR input settings.
struct NormalModeInput {
  bool crToLf = false;
  bool crIgnored = false;
  bool lfToCr = false;
};

// Keys typed before the run took the terminal over were translated by its normal mode on
// their way in, and mean what they meant there: an LF among them ended a line, as the Enter
// key does (CR turned into LF; or Ctrl-J, where CR was ignored and that was the only way to
// end a line). So it is taken as the CR the run's own mode would have passed on. The bytes
// after them were typed into the run's mode and are taken as they come (an LF is Ctrl-J).
class TypedAhead {
 public:
  TypedAhead() = default;
  // `count`: the bytes that were already waiting when the run took the terminal over.
  TypedAhead(std::size_t count, NormalModeInput mode);

  // The next byte from the terminal, as a key of the run's mode would have sent it.
  std::uint8_t take(std::uint8_t byte);
  // The input queue was emptied: what was typed ahead has gone.
  void forget() { left_ = 0; }

 private:
  std::size_t left_ = 0;
  bool lfIsEnter_ = false;
};

}  // namespace vexlomar
