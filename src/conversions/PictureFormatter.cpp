/*
 * Writes one number into a picture made of literal text and fields. A scanner copies literal
 * characters to the line and stops at a field, which it describes by its marks and counts of
 * positions. One of two layouts then writes the number, one for bare number signs and one for
 * decorated fields, and both put % in front of text that is too long. Finding a field doesn't move
 * the scanner past it, so it must be moved to the field's end before the second scan, which
 * collects the text behind the number.
 */
#include "conversions/PictureFormatter.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "base/RunError.h"
#include "conversions/Conversions.h"

namespace vexlomar {

namespace {

// A numeric field has room for 24 positions at most.
constexpr std::size_t kMaxNumericWidth = 24;

// digitsBefore counts number signs only; commas, dollar signs, asterisks, the point and a leading
// plus go into width alone. Carets and a trailing sign are in neither, so "+##.##^^^^" has width
// 6.
struct NumericField {
  bool leadingPlus = false;
  bool dollar = false;
  bool asterisk = false;
  bool comma = false;
  bool point = false;
  std::size_t digitsBefore = 0;  // number signs before the point
  std::size_t digitsAfter = 0;
  std::size_t carets = 0;  // 0, 4 or 5
  char trailingSign = 0;   // 0, '-' or '+'
  std::size_t width = 0;

  // Plain means nothing but number signs, so digitsBefore is then the whole width and at least 1,
  // which formatPlain relies on when it takes one off.
  bool isPlain() const {
    return !leadingPlus && !dollar && !asterisk && !comma && !point && carets == 0 && trailingSign == 0;
  }
};

struct Field {
  bool numeric = false;
  NumericField number;
  std::size_t end = 0;  // one past its last picture character
};

// Walks the picture once, copying literal characters to the line until a field starts.
class PictureScanner {
 public:
  explicit PictureScanner(std::string_view picture) : picture_(picture) {}

  void moveTo(std::size_t position) { position_ = position; }

  std::optional<Field> scanToField(std::string& line) {
    while (position_ < picture_.size()) {
      const char c = picture_[position_];
      const bool last = position_ + 1 == picture_.size();
      const char next = last ? '\0' : picture_[position_ + 1];

      if (c == '!') return stringField(line, position_ + 1);
      if (c == '#') return numericField();
      if (c == '&') return stringField(line, picture_.size());  // extent is never needed
      // A mark in last place has nothing to act on, so a final +, _ or $ is written as it stands.
      if (last) {
        writeLiteral(line, c);
        ++position_;
        break;
      }
      if (c == '+') {
        // A plus in front of a plus is plain text; the later one waits for what follows.
        if (pendingPlus_) line += '+';
        // Held back because its meaning depends on what follows: a numeric field takes it as its
        // sign, anything else writes it first. "++#" gives a literal + and a field with a leading
        // plus.
        pendingPlus_ = true;
        ++position_;
        continue;
      }
      if (c == '.' && next == '#') return numericField();
      if (c == '_') {
        writeLiteral(line, next);
        position_ += 2;
        continue;
      }
      if (c == '\\') {
        std::size_t closing = position_ + 1;
        while (closing < picture_.size() && picture_[closing] == ' ') ++closing;
        // Only blanks may stand between the two backslashes; otherwise the first one falls through
        // and is written as text.
        if (closing < picture_.size() && picture_[closing] == '\\') return stringField(line, closing + 1);
      }
      if ((c == '$' && next == '$') || (c == '*' && next == '*')) return numericField();
      writeLiteral(line, c);
      ++position_;
    }
    flushPendingPlus(line);
    return std::nullopt;
  }

 private:
  void flushPendingPlus(std::string& line) {
    if (pendingPlus_) line += '+';
    pendingPlus_ = false;
  }

  void writeLiteral(std::string& line, char c) {
    flushPendingPlus(line);
    line += c;
  }

  Field stringField(std::string& line, std::size_t end) {
    flushPendingPlus(line);
    Field field;
    field.end = end;
    return field;
  }

  bool at(std::size_t index, char c) const { return index < picture_.size() && picture_[index] == c; }

  // Reads the field with a local index and leaves position_ alone; the end is returned in the
  // Field. The caller has already seen both characters of $$ and **, so each pair is skipped in
  // one step.
  Field numericField() {
    NumericField number;
    number.leadingPlus = pendingPlus_;
    pendingPlus_ = false;
    std::size_t i = position_;
    std::size_t width = number.leadingPlus ? 1 : 0;

    if (at(i, '.')) {
      number.point = true;
      ++i;
      ++width;
    } else if (at(i, '$')) {
      number.dollar = true;
      i += 2;
      width += 2;
    } else if (at(i, '*')) {
      number.asterisk = true;
      i += 2;
      width += 2;
      if (at(i, '$')) {
        number.dollar = true;
        ++i;
        ++width;
      }
    }
    if (!number.point) {
      for (; at(i, '#') || at(i, ','); ++i, ++width) {
        if (picture_[i] == '#') {
          ++number.digitsBefore;
        } else {
          number.comma = true;
        }
      }
      if (at(i, '.')) {
        number.point = true;
        ++i;
        ++width;
      }
    }
    if (number.point) {
      for (; at(i, '#'); ++i, ++width) ++number.digitsAfter;
    }
    if (at(i, '^') && at(i + 1, '^') && at(i + 2, '^') && at(i + 3, '^')) {
      number.carets = 4;
      i += 4;
      if (at(i, '^')) {
        number.carets = 5;
        ++i;
      }
    }
    // After a leading plus the field has its sign, so in "+##-" the minus stays outside and
    // becomes literal text.
    if (!number.leadingPlus && (at(i, '-') || at(i, '+'))) {
      number.trailingSign = picture_[i];
      ++i;
    }
    number.width = width;

    Field field;
    field.numeric = true;
    field.number = number;
    field.end = i;
    return field;
  }

  std::string_view picture_;
  std::size_t position_ = 0;
  bool pendingPlus_ = false;
};

std::string twoDigitExponent(int power, std::size_t minimumDigits = 2) {
  std::string digits = std::to_string(std::abs(power));
  if (digits.size() < minimumDigits) digits.insert(0, minimumDigits - digits.size(), '0');
  return std::string(power < 0 ? "E-" : "E+") + digits;
}

// The whole number (or "" for zero) written out from rounded digits.
std::string wholeDigits(const NumberDigits& number) {
  if (number.digits == "0") return "";
  return number.digits + std::string(static_cast<std::size_t>(std::max(number.exponent, 0)), '0');
}

std::string formatPlain(std::size_t width, float value) {
  const bool negative = value < 0;
  const NumberDigits digits = numberDigits(value);
  const NumberDigits whole = roundAtPower(digits, 0);

  std::string text = negative ? "-" : "";
  if (whole.digits != "0") {
    text += wholeDigits(whole);
  } else if (text.size() < width) {
    // A value that rounds to zero shows its 0 only if the sign leaves room: -0.4 is "-0" in two
    // positions but "-" in one.
    text += '0';
  }
  if (text.size() <= width) return std::string(width - text.size(), ' ') + text;
  if (text.size() - width <= 4) return "%" + text;

  // Too long even behind the overflow mark: one position less for the mantissa, at least one.
  const std::size_t mantissaDigits = std::max<std::size_t>(width - 1, 1);
  const NumberDigits rounded = roundToSignificant(digits, static_cast<int>(mantissaDigits));
  const int leading = rounded.exponent + static_cast<int>(rounded.digits.size()) - 1;
  std::string mantissa = rounded.digits;
  mantissa.append(mantissaDigits - mantissa.size(), '0');

  std::string result = "%";
  if (negative && width == 1) result += '%';
  if (!negative) result.append(width - mantissaDigits, ' ');
  if (negative) result += '-';
  result += mantissa;
  // The mantissa has no point, so the exponent is the power of its last digit. 12345678 in three
  // positions keeps the two digits 12, leading is 7, and the result is "% 12E+06".
  result += twoDigitExponent(leading - static_cast<int>(mantissaDigits) + 1);
  return result;
}

std::string withCommas(const std::string& digits) {
  std::string result;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where the count of digits left is a multiple of three, so 1234567 becomes
    // 1,234,567.
    if (i > 0 && (digits.size() - i) % 3 == 0) result += ',';
    result += digits[i];
  }
  return result;
}

// Fields with a point, sign marks, commas, a dollar sign, asterisk fill or an exponent. The
// bulletin never gives them a value; this writes the usual layout of such fields.
std::string formatDecorated(const NumericField& field, float value) {
  const bool negative = value < 0;
  const NumberDigits digits = numberDigits(value);
  const char fill = field.asterisk ? '*' : ' ';

  std::string prefix;
  if (field.leadingPlus) {
    prefix = negative ? "-" : "+";
  } else if (field.trailingSign == 0 && negative) {
    prefix = "-";
  }
  if (field.dollar) prefix += '$';
  std::string suffix;
  if (field.trailingSign == '-') suffix = negative ? "-" : " ";
  if (field.trailingSign == '+') suffix = negative ? "-" : "+";

  std::string core;
  std::size_t room = field.width;
  if (field.carets > 0) {
    // An asterisk pair gives two digit places, a $$ pair only one, since the other holds the
    // dollar sign itself. In **$ the $ adds none.
    std::size_t before = field.digitsBefore + (field.asterisk ? 2 : 0) + (field.dollar && !field.asterisk ? 1 : 0);
    if (!field.leadingPlus && field.trailingSign == 0 && before > 0) --before;  // the sign's place
    std::size_t total = before + field.digitsAfter;
    // In #^^^^ the only place goes to the sign, yet a digit must be shown, so one is forced.
    if (total == 0) before = total = 1;
    const NumberDigits rounded = roundToSignificant(digits, static_cast<int>(total));
    std::string mantissa = rounded.digits == "0" ? "" : rounded.digits;
    mantissa.append(total - mantissa.size(), '0');
    int power = 0;
    if (rounded.digits != "0") {
      const int leading = rounded.exponent + static_cast<int>(rounded.digits.size()) - 1;
      // The power is chosen to leave that many digits ahead of the point. In ##.##^^^^ the value
      // 1234.5 has one place before and two after, so the digits are 123, leading is 3, the power
      // is 3 and the result is " 1.23E+03".
      power = leading - static_cast<int>(before) + 1;
    }
    core = prefix + mantissa.substr(0, before);
    if (field.point) core += "." + mantissa.substr(before);
    core += twoDigitExponent(power, field.carets == 5 ? 3 : 2);
    room += field.carets;
  } else {
    const NumberDigits rounded = roundAtPower(digits, -static_cast<int>(field.digitsAfter));
    std::string whole;
    std::string fraction;
    if (rounded.digits != "0") {
      const int before = static_cast<int>(rounded.digits.size()) + rounded.exponent;
      if (rounded.exponent >= 0) {
        whole = wholeDigits(rounded);
      } else if (before > 0) {
        whole = rounded.digits.substr(0, static_cast<std::size_t>(before));
        fraction = rounded.digits.substr(static_cast<std::size_t>(before));
      } else {
        // These are the zeros between the point and the first digit: 0.0625 to three places rounds
        // to 63 with exponent -3, before is -1 and the fraction is 063.
        fraction = std::string(static_cast<std::size_t>(-before), '0') + rounded.digits;
      }
    }
    fraction.append(field.digitsAfter - fraction.size(), '0');
    if (field.comma) whole = withCommas(whole);
    std::string tail = field.point ? "." + fraction : "";
    // The 0 before the point gives way when the field is full: in #.## the value 0.5 is 0.50 and
    // -0.5 is -.50.
    if (whole.empty() && prefix.size() + tail.size() < field.width) whole = "0";
    core = prefix + whole + tail;
    if (core.size() > field.width + 4) {
      // Far too long for the field: the number's own text form behind the overflow mark.
      std::string text = formatNumber(value);
      if (text[0] == ' ') text.erase(0, 1);
      return "%" + text + suffix;
    }
  }
  // Fill goes outside the prefix: 5 in **$##.## is ***$5.00. The suffix comes after the counted
  // room, as a trailing sign isn't part of width.
  if (core.size() <= room) return std::string(room - core.size(), fill) + core + suffix;
  return "%" + core + suffix;
}

std::string formatField(const NumericField& field, float value) {
  if (field.isPlain()) return formatPlain(field.digitsBefore, value);
  return formatDecorated(field, value);
}

}  // namespace

std::string formatUsing(std::string_view picture, float value) {
  if (picture.empty()) throw RunError(kIllegalFunctionCall);
  PictureScanner scanner(picture);
  std::string line;

  std::optional<Field> field = scanner.scanToField(line);
  if (!field) throw RunError(kIllegalFunctionCall);
  if (!field->numeric) throw RunError(kTypeMismatch);
  if (field->number.width > kMaxNumericWidth) throw RunError(kIllegalFunctionCall);
  line += formatField(field->number, value);

  // Only one value is given: the next field ends the line, but a field too wide for any
  // value still stops the formatter, and the caller writes what was built so far.
  scanner.moveTo(field->end);
  // Literal text up to the next field or the end is added: "## kg ##" with 5 gives " 5 kg ". A
  // string field here just ends the line.
  std::optional<Field> following = scanner.scanToField(line);
  if (following && following->numeric && following->number.width > kMaxNumericWidth) {
    throw RunError(kIllegalFunctionCall).withPartialText(line);
  }
  return line;
}

}  // namespace vexlomar
