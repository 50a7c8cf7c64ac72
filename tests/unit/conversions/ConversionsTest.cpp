/*
 * Checks conversions between numbers and text, rounding to single and integer, the random
 * sequence, and byte-wise text operations. Numbers are expanded into a digit text with a power of
 * ten, rounded in decimal and then laid out as fixed or exponent text. Parsing goes the other way
 * and accepts blanks, prefixes and type marks. Most tests run a table of inputs through one
 * function and compare exactly, without a tolerance. Failures arrive as a RunError, whose number a
 * small helper turns into a plain value.
 */
#include "conversions/Conversions.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "base/RunError.h"

namespace vexlomar {
namespace {

// Gives 0 when the operation raises no RunError, so a test can also expect success. The
// operation's own result is dropped, and other exceptions pass through and fail the test.
template <typename Operation>
int errorNumberOf(Operation operation) {
  try {
    operation();
  } catch (const RunError& error) {
    return error.number();
  }
  return 0;
}

struct FormatCase {
  float value;
  const char* text;
};

TEST(FormatNumber, SignPositionAndDigitsInBothForms) {
  // Seven significant digits are kept, and a blank stands where a minus sign would. Fixed form is
  // used while seven places suffice: .0000001 fits, but 1.5E-07 would need eight decimals.
  // Rounding comes before the choice, so 1234567.5 becomes 1234568 and stays fixed. 99999997952
  // rounds up through its nines to 1E+11.
  const FormatCase cases[] = {
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {1.0f, " 1"},
      {9.0f, " 9"},
      {10.0f, " 10"},
      {99999.0f, " 99999"},
      {100000.0f, " 100000"},
      {1234567.0f, " 1234567"},
      {9999999.0f, " 9999999"},
      {10000000.0f, " 1E+07"},
      {12345670.0f, " 1.234567E+07"},
      {16777216.0f, " 1.677722E+07"},
      {-1.0f, "-1"},
      {0.5f, " .5"},
      {-0.5f, "-.5"},
      {1.0f / 3.0f, " .3333333"},
      {2.0f / 3.0f, " .6666667"},
      {0.1f, " .1"},
      {123.456f, " 123.456"},
      {-1.5f, "-1.5"},
      {1234567.5f, " 1234568"},
      {0.1234567f, " .1234567"},
      {0.01234567f, " 1.234567E-02"},
      {0.000001f, " .000001"},
      {1e-7f, " .0000001"},
      {1.5e-7f, " 1.5E-07"},
      {-1.5e-7f, "-1.5E-07"},
      {1e-8f, " 1E-08"},
      {0.99999994f, " .9999999"},       // largest float below 1: no carry
      {0.009999999776482582f, " .01"},  // the carry ripples through every nine
      {99999997952.0f, " 1E+11"},
      {1e38f, " 1E+38"},
      {FLT_MAX, " 3.402823E+38"},
      {-FLT_MAX, "-3.402823E+38"},
      {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatNumber(c.value), c.text) << c.value;
}

TEST(FormatNumber, EighthDigitExactlyFiveRoundsUp) {
  // These floats have exactly eight significant digits, the last one a 5: ties go up, never
  // to even.
  const FormatCase cases[] = {
      {4194304.5f, " 4194305"},  {5613210.5f, " 5613211"},   {10964225.0f, " 1.096423E+07"},
      {97812.625f, " 97812.63"}, {-97812.625f, "-97812.63"}, {61526.375f, " 61526.38"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatNumber(c.value), c.text) << c.value;
}

TEST(NumberDigits, ExactExpansionToSixteenDigits) {
  auto digits = numberDigits(0.1f);  // 0.100000001490116119384765625
  // The value is the digits read as an integer times ten to the exponent. Sixteen digits with
  // exponent -16 give 0.1000000014901161, which shows the error of the float where seven digits
  // would hide it.
  EXPECT_EQ(digits.digits, "1000000014901161");
  EXPECT_EQ(digits.exponent, -16);

  digits = numberDigits(16777216.0f);
  EXPECT_EQ(digits.digits, "16777216");
  EXPECT_EQ(digits.exponent, 0);

  digits = numberDigits(1e20f);  // 100000002004087734272
  // The number has 21 integer digits. Sixteen are kept, so the exponent makes up for the other
  // five.
  EXPECT_EQ(digits.digits, "1000000020040877");
  EXPECT_EQ(digits.exponent, 5);

  digits = numberDigits(-2500.0f);
  // Trailing zeros move into the exponent, 25 * 10^2, and the digit text carries no sign.
  EXPECT_EQ(digits.digits, "25");
  EXPECT_EQ(digits.exponent, 2);

  digits = numberDigits(0.0L);
  // Zero has no significant digit, so it is represented by a single 0 with exponent 0.
  EXPECT_EQ(digits.digits, "0");
  EXPECT_EQ(digits.exponent, 0);
}

TEST(NumberDigits, SixteenthDigitRoundsHalfAwayFromZero) {
  // 2^-56 = 1.3877787807814456755...E-17: the 17th digit is a 6, so the 16th goes up.
  auto digits = numberDigits(std::ldexp(1.0f, -56));
  EXPECT_EQ(digits.digits, "1387778780781446");
  EXPECT_EQ(digits.exponent, -32);
  // 2^-70 = 8.4703294725430033906...E-22: the 17th digit is a 3.
  digits = numberDigits(std::ldexp(1.0f, -70));
  EXPECT_EQ(digits.digits, "8470329472543003");
  EXPECT_EQ(digits.exponent, -37);
}

TEST(RoundDigits, HalvesAwayFromZeroWithCarry) {
  NumberDigits digits{"995", -3};  // .995
  // Rounding .995 at hundredths gives 1.00, and the zeros left by the carry are dropped, hence "1"
  // with exponent 0.
  auto rounded = roundAtPower(digits, -2);
  EXPECT_EQ(rounded.digits, "1");
  EXPECT_EQ(rounded.exponent, 0);
  // The decision rests on the whole rest, .49. Rounding digit by digit would make it .5 first and
  // then 1.
  rounded = roundAtPower(NumberDigits{"49", -2}, 0);
  EXPECT_EQ(rounded.digits, "0");
  rounded = roundAtPower(NumberDigits{"5", -1}, 0);
  EXPECT_EQ(rounded.digits, "1");
  rounded = roundAtPower(NumberDigits{"5", -2}, 0);  // .05 is below a half
  EXPECT_EQ(rounded.digits, "0");
  // 950000 to one digit is 1000000: the carry adds a place, so the exponent goes from 4 to 6.
  rounded = roundToSignificant(NumberDigits{"95", 4}, 1);
  EXPECT_EQ(rounded.digits, "1");
  EXPECT_EQ(rounded.exponent, 6);
}

struct ParseCase {
  const char* text;
  double value;
};

TEST(ParseNumber, DecimalNumbers) {
  // Blanks, tabs and line ends are skipped inside a number too, so "5 6" is 56. Reading stops at
  // the first character that cannot continue the number, and without digits the result is 0. D
  // works like E, and an exponent without digits counts as none. A zero stays zero however large
  // its exponent is, and a value too small for the range becomes 0 without an error.
  const ParseCase cases[] = {
      {"5", 5},
      {" 5", 5},
      {"5 ", 5},
      {"\t\n 5", 5},
      {"5 6", 56},
      {"5\r6", 56},
      {"- 5", -5},
      {"+7", 7},
      {".5", 0.5},
      {"-.25", -0.25},
      {"1e2", 100},
      {"1D2", 100},
      {"1 E - 2", 0.01},
      {"1E", 1},
      {"1e+", 1},
      {"2.5E3x", 2500},
      {"12abc", 12},
      {"1,000", 1},
      {"1.2.3", 1.2},
      {"4.5", 4.5},
      {"-1", -1},
      {"", 0},
      {"   ", 0},
      {"r", 0},
      {"R", 0},
      {"red", 0},
      {"-", 0},
      {".", 0},
      {"+-5", 0},
      {"0E999999999999", 0},
      {"1e-400", 0},
      {"000000000000000000000000012", 12},
      // only the first 19 significant digits count; later integer digits still scale
      {"12345678901234567890123", 1234567890123456789e4},
      {"0.12345678901234567899", 0.1234567890123456789},
      {"1.7976931348623157E308", 1.7976931348623157e308},
  };
  for (const auto& c : cases) EXPECT_EQ(parseNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(ParseNumber, HexadecimalAndOctalNumbers) {
  // Values from 8000 to FFFF are taken as signed 16-bit numbers, so FFFF is 65535 - 65536 = -1,
  // while 10000 no longer fits 16 bits and is plain 65536. The same happens at 32 bits from
  // 80000000 on. Without H the digits are octal: 17 is 8 + 7 = 15, and 9 is no octal digit, so
  // nothing is read.
  const ParseCase cases[] = {
      {"&H1F", 31},       {"&h1f", 31},
      {"&17", 15},        {"&O17", 15},
      {"&o17", 15},       {"&H", 0},
      {"&", 0},           {"&9", 0},
      {"&HFFFF", -1},     {"&H8000", -32768},
      {"&H7FFF", 32767},  {"&H10000", 65536},
      {"&HFFFFFFFF", -1}, {"&H80000000", -2147483648.0},
      {"&H-1F", -31},     {"&H1FG", 31},
      {"&H 1F", 0},  // nothing is skipped after the prefix
      {"  &H1F", 31},     {"&H1F%", 31},
      {"&HFFFF%", -1},    {"&H000000000001", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(parseNumber(c.text), c.value) << '"' << c.text << '"';
  // Nine digits with a leading 1 exceed 32 bits, which is an overflow. A value that is merely too
  // large for its type mark is a type mismatch instead.
  EXPECT_EQ(errorNumberOf([] { parseNumber("&H100000000"); }), kOverflow);
  EXPECT_EQ(errorNumberOf([] { parseNumber("&H10000%"); }), kTypeMismatch);
}

TEST(ParseNumber, TypeMarks) {
  // The mark % demands a 16-bit integer, & a 32-bit one, and @ allows up to four decimals.
  const ParseCase accepted[] = {
      {"5%", 5},           {"5 %", 5},        {"-32768%", -32768},
      {"32767%", 32767},   {"5.5!", 5.5},     {"5.5#", 5.5},
      {"1e3!", 1000},      {"70000&", 70000}, {"-2147483648&", -2147483648.0},
      {"1.2345@", 1.2345}, {"12@", 12},       {"5$", 5},  // not a mark: ends the number
  };
  for (const auto& c : accepted) EXPECT_EQ(parseNumber(c.text), c.value) << '"' << c.text << '"';

  // For % and & the way a number is written counts, not just its value: "5.%" and "1e2%" are whole
  // numbers but are refused for the point and the exponent.
  const char* mismatched[] = {"5.5%",        "5.%",  "1e2%",     "32768%", "-32769%",
                              "2147483648&", "1.5&", "1.23456@", "1e2@",   "E5%"};
  for (const char* text : mismatched) {
    EXPECT_EQ(errorNumberOf([&] { parseNumber(text); }), kTypeMismatch) << '"' << text << '"';
  }
}

TEST(ParseNumber, OnlyTheFirst128CharactersAfterLeadingBlanksCount) {
  std::string digits(128, '1');
  // The three blanks are not counted, so the 128 ones use up the limit and the exponent is never
  // seen.
  std::string text = "   " + digits + "E-200";
  double expected = parseNumber(digits);
  EXPECT_EQ(parseNumber(text), expected);  // the exponent lies beyond the cut
  EXPECT_EQ(parseNumber(std::string(127, ' ') + "5"), 5);
  // 400 nines would be far beyond the double range. They give a value because the digits behind
  // the cut are ignored and do not scale the number.
  EXPECT_EQ(parseNumber(std::string(400, '9')), parseNumber(std::string(128, '9')));
  EXPECT_EQ(parseNumber(std::string(127, '0') + "%5"), 0);  // the mark at 128 is read
  // The point is character 128 and the mark 129, so the mark is cut off and cannot clash with the
  // point. With one zero fewer, below, the mark is read and refused.
  EXPECT_EQ(errorNumberOf([] { parseNumber(std::string(127, '0') + ".%"); }), 0);
  EXPECT_EQ(errorNumberOf([] { parseNumber(std::string(126, '0') + ".%"); }), kTypeMismatch);
}

TEST(ParseNumber, OverflowBeyondTheDoubleRange) {
  EXPECT_EQ(errorNumberOf([] { parseNumber("1E309"); }), kOverflow);
  EXPECT_EQ(errorNumberOf([] { parseNumber("-1.8D308"); }), kOverflow);
  // This exponent does not fit even a 64-bit integer. It must still count as huge rather than wrap
  // round to a small one.
  EXPECT_EQ(errorNumberOf([] { parseNumber("1E99999999999999999999"); }), kOverflow);
}

TEST(ParseNumber, TextsMayHoldZeroBytes) {
  // The length keeps the bytes behind the zero in the text. The literal is split because the zero
  // and "34" together would be read as one octal escape.
  EXPECT_EQ(parseNumber(std::string("12\0"
                                    "34",
                                    5)),
            12);
  // A zero byte is not a blank to skip: it ends the number before the 5 is reached.
  EXPECT_EQ(parseNumber(std::string("\0"
                                    "5",
                                    2)),
            0);
}

TEST(StoreSingle, RoundsToNearestEvenAndRefusesWhatDoesNotFit) {
  // From 2^24 on, floats are two apart. 16777217 lies midway between 16777216 and 16777218 and
  // goes to the one with the even mantissa, and 16777219 goes up to 16777220 for the same reason.
  EXPECT_EQ(storeSingle(16777217.0L), 16777216.0f);  // tie: to even
  EXPECT_EQ(storeSingle(16777219.0L), 16777220.0f);
  EXPECT_EQ(storeSingle(0.1L), 0.1f);
  EXPECT_EQ(storeSingle(parseNumber("3.4028235E38")), FLT_MAX);
  EXPECT_EQ(storeSingle(0x1.fffffefp127L), FLT_MAX);  // just below the rounding point
  // Exactly midway between FLT_MAX and 2^128, where rounding to even would leave the float range.
  EXPECT_EQ(errorNumberOf([] { storeSingle(0x1.ffffffp127L); }), kOverflow);
  EXPECT_EQ(errorNumberOf([] { storeSingle(parseNumber("1E39")); }), kOverflow);
  EXPECT_EQ(errorNumberOf([] { storeSingle(-1e39L); }), kOverflow);
  EXPECT_EQ(errorNumberOf([] { storeSingle(std::numeric_limits<long double>::infinity()); }), kOverflow);
  EXPECT_EQ(errorNumberOf([] { storeSingle(std::numeric_limits<long double>::quiet_NaN()); }), kOverflow);
  EXPECT_EQ(storeSingle(1e-50L), 0.0f);  // underflow is no error
}

TEST(Random, FirstDrawsOfAProcessAndTheSequenceContinues) {
  RandomGenerator generator;
  // A new generator starts from a fixed state, so these draws are the same in each run.
  const std::uint32_t states[] = {11837123, 8949370, 9722709, 4858052, 5065847, 12997982};
  for (std::uint32_t state : states) {
    // The divisor is 2^24, which puts a draw at 0 or above and below 1: 11837123 gives about
    // 0.7055. States below 2^24 convert to float exactly, so the comparison can be exact.
    EXPECT_EQ(generator.nextRandom(), static_cast<float>(state) / 16777216.0f);
    EXPECT_EQ(generator.state(), state);
  }
}

TEST(RoundToInteger, HalvesToEvenWithinSixteenBits) {
  // The range is tested after rounding, so its two ends differ: -32768.5 goes to the even -32768
  // and fits, while 32767.5 would become 32768 and overflows.
  const std::pair<long double, int> cases[] = {
      {2.5L, 2},           {3.5L, 4},           {-2.5L, -2},     {4.5L, 4},   {5.5L, 6},
      {-0.5L, 0},          {0.49999997L, 0},    {0.5000001L, 1}, {-1.7L, -2}, {32767.4L, 32767},
      {-32768.5L, -32768}, {-32768.0L, -32768}, {2.6349679L, 3},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(roundToInteger(value), expected) << (double)value;
  const long double overflowing[] = {32767.5L,
                                     32768.0L,
                                     -32768.6L,
                                     -32769.0L,
                                     1e30L,
                                     std::numeric_limits<long double>::quiet_NaN(),
                                     std::numeric_limits<long double>::infinity()};
  for (long double value : overflowing) {
    EXPECT_EQ(errorNumberOf([&] { roundToInteger(value); }), kOverflow) << (double)value;
  }
}

TEST(TextOperations, BytesAreKeptAsTheyAre) {
  EXPECT_EQ(trimRight("abc  "), "abc");
  EXPECT_EQ(trimRight("abc\t"), "abc\t");
  EXPECT_EQ(trimRight("  a b "), "  a b");
  EXPECT_EQ(trimRight("   "), "");
  // Only blanks are trimmed from the end. A zero byte stays, like the tab above, and is not taken
  // for the end of the text.
  EXPECT_EQ(trimRight(std::string("a\0 ", 3)), std::string("a\0", 2));

  // The characters @, [, ` and { are the direct neighbours of the two letter ranges, so a range
  // that is off by one would change them.
  EXPECT_EQ(toUpper("Red z@[`{"), "RED Z@[`{");
  EXPECT_EQ(toLower("RED Z@[`{"), "red z@[`{");
  EXPECT_EQ(toUpper("\x82\xA4"), "\x82\xA4");  // accented letters stay
  EXPECT_EQ(toLower("\x90\xA5"), "\x90\xA5");

  EXPECT_TRUE(sameText("r", "r"));
  // The comparison is exact in case, length and zero bytes, with no padding of the shorter text.
  EXPECT_FALSE(sameText("r", "R"));
  EXPECT_FALSE(sameText("r", "r "));
  EXPECT_FALSE(sameText(std::string("r\0", 2), "r"));
  EXPECT_TRUE(sameText("", ""));

  EXPECT_EQ(textLength(std::string("a\0b", 3)), 3u);
  EXPECT_EQ(joinText("Quorvane", std::string(" \0", 2)), std::string("Quorvane \0", 10));
}

TEST(TextOperations, JoinRefusesMoreThan32767Bytes) {
  std::string half(16384, 'x');
  // 16384 + 16383 = 32767 is the longest text allowed. One byte more is refused, whether it comes
  // from two halves or from a single letter added to a full text.
  EXPECT_EQ(joinText(half, std::string(16383, 'y')).size(), 32767u);
  EXPECT_EQ(errorNumberOf([&] { joinText(half, half); }), kIllegalFunctionCall);
  EXPECT_EQ(errorNumberOf([] { joinText(std::string(32767, 'x'), "y"); }), kIllegalFunctionCall);
}

}  // namespace
}  // namespace vexlomar
