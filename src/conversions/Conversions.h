#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/Text.h"

namespace vexlomar {

// Every number the system keeps is a 32-bit float. Expressions are evaluated in long double
// (a 64-bit mantissa on x86-64) and stored through storeSingle, which rounds to nearest,
// ties to even, and raises error 6 "Overflow" for a value beyond the float range or NaN.
float storeSingle(long double value);

// The decimal digits of a magnitude taken to 16 significant digits, trailing zeros removed,
// with the power of ten of the last digit: magnitude ~= digits x 10^exponent. Zero gives "0", 0.
struct NumberDigits {
  std::string digits;
  int exponent = 0;
};
NumberDigits numberDigits(long double magnitude);

// Rounds half away from zero so that the last digit kept has at least the given power of ten
// (roundAtPower) or so that at most count significant digits remain (roundToSignificant).
// Trailing zeros are removed again; a carry may add a digit in front.
NumberDigits roundAtPower(const NumberDigits& number, int power);
NumberDigits roundToSignificant(const NumberDigits& number, int count);

// The printed text form: sign position (blank or "-") followed by the digits.
std::string formatNumber(float value);

// Reads a number from text; raises error 13 "Type mismatch" or 6 "Overflow".
double parseNumber(std::string_view text);

// The 24-bit linear congruential generator behind the random colour. A process makes one, so
// every process draws the same sequence.
class RandomGenerator {
 public:
  static constexpr std::uint32_t kInitialState = 327680;
  float nextRandom();  // in [0, 1); advances the state
  std::uint32_t state() const { return state_; }

 private:
  std::uint32_t state_ = kInitialState;
};

// Nearest integer, ties to even; error 6 "Overflow" outside -32768..32767.
std::int16_t roundToInteger(long double value);

std::string trimRight(std::string_view text);  // removes trailing blanks (byte 32) only
std::string toUpper(std::string_view text);    // ASCII letters only
std::string toLower(std::string_view text);
bool sameText(std::string_view a, std::string_view b);
std::string joinText(std::string_view a, std::string_view b);  // error 5 past 32767 bytes
std::size_t textLength(std::string_view text);

}  // namespace vexlomar
