#include "conversions/Conversions.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "base/RunError.h"

namespace vexlomar {

namespace {

// An unsigned integer of any size, just enough to write the exact decimal expansion of a
// binary floating-point value: multiply by a small factor, shift, divide by a small divisor.
class BigUnsigned {
 public:
  // Zero becomes an empty limb list, which toDecimal writes as "0".
  explicit BigUnsigned(std::uint64_t value) {
    limbs_.push_back(static_cast<std::uint32_t>(value));
    limbs_.push_back(static_cast<std::uint32_t>(value >> 32));
    trim();
  }

  void multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (auto& limb : limbs_) {
      // A 32-bit product plus a 32-bit carry fits in 64 bits, so nothing is lost.
      std::uint64_t product = static_cast<std::uint64_t>(limb) * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }

  void shiftLeft(unsigned bits) {
    for (; bits >= 32; bits -= 32) limbs_.insert(limbs_.begin(), 0u);
    // Without this return, the loop below would shift a 32-bit limb by 32, which is undefined.
    if (bits == 0) return;
    std::uint32_t carry = 0;
    for (auto& limb : limbs_) {
      std::uint32_t next = limb >> (32 - bits);
      limb = (limb << bits) | carry;
      carry = next;
    }
    if (carry != 0) limbs_.push_back(carry);
  }

  // Each pass divides by 10^9 and yields nine digits, lowest first. Inner groups keep their zeros,
  // while the last group stops at its highest digit: 1000000005 gives remainder 5 padded to nine
  // digits, then 1.
  std::string toDecimal() const {
    std::vector<std::uint32_t> work = limbs_;
    std::string reversed;
    while (!work.empty()) {
      std::uint64_t remainder = 0;
      for (auto it = work.rbegin(); it != work.rend(); ++it) {
        std::uint64_t current = (remainder << 32) | *it;
        *it = static_cast<std::uint32_t>(current / 1000000000u);
        remainder = current % 1000000000u;
      }
      while (!work.empty() && work.back() == 0) work.pop_back();
      for (int i = 0; i < 9; ++i) {
        reversed.push_back(static_cast<char>('0' + remainder % 10));
        remainder /= 10;
        if (work.empty() && remainder == 0) break;
      }
    }
    if (reversed.empty()) reversed = "0";
    return std::string(reversed.rbegin(), reversed.rend());
  }

 private:
  void trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }

  std::vector<std::uint32_t> limbs_;  // least significant first
};

// Moves zeros from the digits into the exponent, leaving the value alone: "1200" with exponent -2
// becomes "12" with exponent 0.
void stripTrailingZeros(NumberDigits& number) {
  while (number.digits.size() > 1 && number.digits.back() == '0') {
    number.digits.pop_back();
    ++number.exponent;
  }
  if (number.digits == "0") number.exponent = 0;
}

// Adds one to the last digit of a digit string; a carry out of the first digit adds a "1"
// in front. Returns true when the string grew.
bool incrementDigits(std::string& digits) {
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return false;
    }
    *it = '0';
  }
  digits.insert(digits.begin(), '1');
  return true;
}

}  // namespace

// Rounds half away from zero at the place 10^power. For 123.45, held as "12345" and -2, power -1
// keeps 4 digits; the next is 5, so 1234 becomes 1235 with exponent -1.
NumberDigits roundAtPower(const NumberDigits& number, int power) {
  if (number.digits == "0" || number.exponent >= power) return number;
  const long long count = static_cast<long long>(number.digits.size());
  const long long keep = count - (static_cast<long long>(power) - number.exponent);
  NumberDigits result;
  result.exponent = power;
  // The value is below a tenth of the rounding unit, so it cannot reach half of it.
  if (keep < 0) return NumberDigits{"0", 0};
  const bool roundUp = number.digits[static_cast<std::size_t>(keep)] >= '5';
  result.digits = number.digits.substr(0, static_cast<std::size_t>(keep));
  if (roundUp) {
    // No digit is kept but the first one dropped is 5 or more: 7 rounded to tens becomes "1" with
    // exponent 1.
    if (result.digits.empty()) result.digits = "0";
    incrementDigits(result.digits);
  }
  if (result.digits.empty()) return NumberDigits{"0", 0};
  stripTrailingZeros(result);
  return result;
}

NumberDigits roundToSignificant(const NumberDigits& number, int count) {
  if (number.digits == "0") return number;
  // The power of ten of the first digit. For 9996 it is 3, so three digits round at power 1; the
  // carry gives 1000, stripped to "1" with exponent 4.
  int leading = number.exponent + static_cast<int>(number.digits.size()) - 1;
  return roundAtPower(number, leading - count + 1);
}

float storeSingle(long double value) {
  // Half an ulp above the largest float: from here on the value rounds to infinity.
  constexpr long double kOverflowThreshold = 0x1.ffffffp127L;
  // Checked before the cast, so values just above the largest float but under the threshold still
  // round down to it.
  if (std::isnan(value) || std::fabs(value) >= kOverflowThreshold) throw RunError(kOverflow);
  return static_cast<float>(value);
}

// The digits are the exact decimal expansion of the value, rounded to 16 significant digits
// half away from zero (the same rule the printed forms use on these digits). Every float, and
// every long double, is m x 2^k exactly, so the expansion is finite.
NumberDigits numberDigits(long double magnitude) {
  if (!std::isfinite(magnitude)) throw RunError(kOverflow);
  magnitude = std::fabs(magnitude);
  if (magnitude == 0) return NumberDigits{"0", 0};

  int binaryExponent = 0;
  long double fraction = std::frexp(magnitude, &binaryExponent);  // [0.5, 1)
  auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
  binaryExponent -= 64;
  // An odd mantissa keeps the big number small; the loop ends because the magnitude is not zero.
  // For 0.375 this leaves 3 x 2^-3, which below becomes 3 x 125 = 375 with exponent -3.
  while ((mantissa & 1u) == 0) {
    mantissa >>= 1;
    ++binaryExponent;
  }

  BigUnsigned exact(mantissa);
  int decimalExponent = 0;
  if (binaryExponent > 0) {
    exact.shiftLeft(static_cast<unsigned>(binaryExponent));
  } else {
    // m / 2^k = m x 5^k / 10^k
    int fives = -binaryExponent;
    // 5^13 is the largest power of five that fits in 32 bits, so the remaining factor, at most
    // 5^12, fits too.
    for (; fives >= 13; fives -= 13) exact.multiply(1220703125u);  // 5^13
    std::uint32_t rest = 1;
    for (; fives > 0; --fives) rest *= 5;
    exact.multiply(rest);
    decimalExponent = binaryExponent;
  }

  NumberDigits result{exact.toDecimal(), decimalExponent};
  stripTrailingZeros(result);
  return roundToSignificant(result, 16);
}

// Writes up to seven significant digits after a sign place, which is a blank unless the value is
// below zero.
std::string formatNumber(float value) {
  std::string text(1, value < 0 ? '-' : ' ');
  NumberDigits rounded = roundToSignificant(numberDigits(value), 7);
  const std::string& digits = rounded.digits;
  const int n = static_cast<int>(digits.size());
  const int e = rounded.exponent;

  // n + e is the number of digits before the point. Thus 1234.5 ("12345", -1) has four and prints
  // in full, 0.05 prints as .05, and 10000000 needs eight and prints as 1E+07.
  if (std::abs(e) <= 7 && n + e <= 7) {
    if (n + e <= 0) {
      text += '.';
      text.append(static_cast<std::size_t>(-(n + e)), '0');
      text += digits;
    } else if (e >= 0) {
      text += digits;
      text.append(static_cast<std::size_t>(e), '0');
    } else {
      text += digits.substr(0, static_cast<std::size_t>(n + e));
      text += '.';
      text += digits.substr(static_cast<std::size_t>(n + e));
    }
    return text;
  }

  text += digits[0];
  if (n > 1) {
    text += '.';
    text += digits.substr(1);
  }
  // The exponent belongs to the first digit, as the point follows it: "1234568" with e = 1 gives
  // power 7 and 1.234568E+07.
  const int power = e + n - 1;
  text += power >= 0 ? "E+" : "E-";
  const int magnitude = std::abs(power);
  if (magnitude < 10) text += '0';
  text += std::to_string(magnitude);
  return text;
}

float RandomGenerator::nextRandom() {
  state_ = (state_ * 16598013u + 12820163u) & 0xFFFFFFu;
  return static_cast<float>(state_) / 16777216.0f;
}

// Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
std::int16_t roundToInteger(long double value) {
  if (std::isnan(value) || std::fabs(value) > 65536.0L) throw RunError(kOverflow);
  long double whole = std::floor(value);
  long double fraction = value - whole;  // exact: both lie in the same small range
  if (fraction > 0.5L || (fraction == 0.5L && std::fmod(whole, 2.0L) != 0)) whole += 1;
  // Tested after rounding, because that decides the edges: 32767.5 becomes 32768 and throws, while
  // -32768.5 becomes -32768 and passes.
  if (whole < -32768.0L || whole > 32767.0L) throw RunError(kOverflow);
  return static_cast<std::int16_t>(whole);
}

// Strips blanks only, so a tab at the end stays; a text of nothing but blanks becomes empty.
std::string trimRight(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return std::string(text.substr(0, end));
}

// Changes only a to z; bytes above 127, accented letters included, pass through unchanged.
std::string toUpper(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

std::string toLower(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

// Case and trailing blanks count as differences.
bool sameText(std::string_view a, std::string_view b) { return a == b; }

std::string joinText(std::string_view a, std::string_view b) {
  // A result of exactly kMaxTextLength is still allowed.
  if (a.size() + b.size() > kMaxTextLength) throw RunError(kIllegalFunctionCall);
  std::string result;
  result.reserve(a.size() + b.size());
  result.append(a);
  result.append(b);
  return result;
}

std::size_t textLength(std::string_view text) { return text.size(); }

}  // namespace vexlomar
