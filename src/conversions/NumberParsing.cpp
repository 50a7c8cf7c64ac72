#include <cmath>
#include <cstdlib>
#include <string>

#include "base/RunError.h"
#include "conversions/Conversions.h"

// Reading a number from text: decimals with their exponents and type marks, and the "&"
// forms of other bases.

namespace vexlomar {

namespace {

bool isBlankInNumber(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isLeadingBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// What a number was written with, for deciding whether a type mark suits it.
struct WrittenForm {
  bool hasPoint = false;
  bool hasExponent = false;
  int digitsAfterPoint = 0;
};

void checkTypeMark(std::string_view text, std::size_t position, double value, const WrittenForm& form) {
  if (position >= text.size()) return;
  const bool whole = !form.hasPoint && !form.hasExponent;
  bool suits = true;
  switch (text[position]) {
    case '!':
    case '#': break;
    case '%': suits = whole && value >= -32768.0 && value <= 32767.0; break;
    case '&': suits = whole && value >= -2147483648.0 && value <= 2147483647.0; break;
    case '@': suits = !form.hasExponent && form.digitsAfterPoint <= 4; break;
    default: return;  // any other character simply ends the number
  }
  if (!suits) throw RunError(kTypeMismatch);
}

// "&H1F", "&O17" and "&17". The value is taken as a 16-bit two's-complement number when it
// fits 16 bits and as a 32-bit one otherwise. More than 32 bits cannot be read into any
// whole-number type, so it is an overflow. A sign written after the prefix negates the
// two's-complement reading ("&H-1" is -1, "&H-FFFF" is 1).
double parseBasedNumber(std::string_view text) {
  std::size_t position = 1;  // past the ampersand
  unsigned base = 8;
  if (position < text.size() && (text[position] == 'H' || text[position] == 'h')) {
    base = 16;
    ++position;
  } else if (position < text.size() && (text[position] == 'O' || text[position] == 'o')) {
    ++position;
  }
  bool negative = false;
  if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
    negative = text[position] == '-';
    ++position;
  }
  std::uint64_t magnitude = 0;
  for (; position < text.size(); ++position) {
    int digit = hexDigitValue(text[position]);
    if (digit < 0 || static_cast<unsigned>(digit) >= base) break;
    magnitude = magnitude * base + static_cast<unsigned>(digit);
    if (magnitude > 0xFFFFFFFFull) throw RunError(kOverflow);
  }
  double value = magnitude <= 0xFFFFu ? static_cast<double>(static_cast<std::int16_t>(magnitude))
                                      : static_cast<double>(static_cast<std::int32_t>(magnitude));
  if (negative) value = -value;
  // The reading is a whole number, and whole numbers have no minus zero: "&H-0" must give
  // the same +0 as "&H0", with no sign bit left over for a later step to see. The compare
  // is true for -0 too, and the assignment stores +0.
  if (value == 0) value = 0;
  checkTypeMark(text, position, value, WrittenForm{});
  return value;
}

double parseDecimalNumber(std::string_view text) {
  std::size_t position = 0;
  auto skipBlanks = [&] {
    while (position < text.size() && isBlankInNumber(text[position])) ++position;
  };
  auto isDigitHere = [&] { return position < text.size() && text[position] >= '0' && text[position] <= '9'; };

  skipBlanks();
  bool negative = false;
  if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
    negative = text[position] == '-';
    ++position;
  }

  // Only the first 19 significant digits take part in the value; later digits before the
  // point still scale it, later digits after the point are dropped.
  constexpr int kSignificantDigits = 19;
  std::string significant;
  long long scale = 0;  // power of ten of the digit after the last kept one
  bool anyDigit = false;
  WrittenForm form;
  for (;; ++position) {
    skipBlanks();
    if (isDigitHere()) {
      anyDigit = true;
      char digit = text[position];
      if (form.hasPoint) ++form.digitsAfterPoint;
      if (significant.empty() && digit == '0') {
        if (form.hasPoint) --scale;
      } else if (significant.size() < kSignificantDigits) {
        significant.push_back(digit);
        if (form.hasPoint) --scale;
      } else if (!form.hasPoint) {
        ++scale;
      }
    } else if (position < text.size() && text[position] == '.' && !form.hasPoint) {
      form.hasPoint = true;
    } else {
      break;
    }
  }

  long long exponent = 0;
  if (position < text.size()) {
    char letter = text[position];
    if (letter == 'E' || letter == 'e' || letter == 'D' || letter == 'd') {
      form.hasExponent = true;
      ++position;
      skipBlanks();
      bool exponentNegative = false;
      if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
        exponentNegative = text[position] == '-';
        ++position;
      }
      for (;; ++position) {
        skipBlanks();
        if (!isDigitHere()) break;
        anyDigit = true;
        // Far beyond any double already; stop growing so the sum below cannot overflow.
        if (exponent < 100000) exponent = exponent * 10 + (text[position] - '0');
      }
      if (exponentNegative) exponent = -exponent;
    }
  }
  skipBlanks();

  if (!anyDigit) return 0.0;

  double value = 0.0;
  if (!significant.empty()) {
    long long power = scale + exponent;
    long long leading = power + static_cast<long long>(significant.size());  // 10^(leading-1) <= |x|
    if (leading > 400) throw RunError(kOverflow);
    if (leading >= -400) {
      // strtod rounds correctly to nearest; the text has no point, so no locale is involved.
      std::string decimal = significant + "e" + std::to_string(power);
      value = std::strtod(decimal.c_str(), nullptr);
      if (std::isinf(value)) throw RunError(kOverflow);
    }
    if (negative && value != 0) value = -value;
  }
  checkTypeMark(text, position, value, form);
  return value;
}

}  // namespace

double parseNumber(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && isLeadingBlank(text[start])) ++start;
  text.remove_prefix(start);
  if (text.size() > 128) text = text.substr(0, 128);
  if (!text.empty() && text[0] == '&') return parseBasedNumber(text);
  return parseDecimalNumber(text);
}

}  // namespace vexlomar
