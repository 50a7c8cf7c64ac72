/*
 * Pins down formatUsing, which prints one float through a picture: literal text, a numeric field
 * that takes the value, then more text up to the next field. Most tests are tables of pictures
 * with the exact text expected, run in a loop that names the failing row. Refused pictures are
 * caught through errorOf, and their RunError is checked for its number and for partialText, the
 * output finished before the refusal.
 */
#include "conversions/PictureFormatter.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <optional>

#include "base/RunError.h"

namespace vexlomar {
namespace {

// Copies the thrown RunError so that a test can examine it after the catch. The formatted text is
// dropped, and nullopt means the picture was accepted; an exception of another type passes
// through.
std::optional<RunError> errorOf(std::string_view picture, float value) {
  try {
    formatUsing(picture, value);
  } catch (const RunError& error) {
    return error;
  }
  return std::nullopt;
}

struct FieldCase {
  float value;
  const char* text;
};

TEST(PictureFormatter, OnePositionField) {
  // Halves round away from zero, so 2.5 gives 3. A value that outgrows the field gets a percent
  // sign: 9.5 rounds to 10, which needs two positions. The minus takes a position, so -0.4 leaves
  // room for the sign alone.
  const FieldCase cases[] = {
      {0, "0"},
      {5, "5"},
      {9, "9"},
      {-0.0f, "0"},
      {0.49f, "0"},
      {0.49999997f, "0"},
      {0.5f, "1"},
      {2.5f, "3"},
      {4.5f, "5"},
      {9.4f, "9"},
      {9.5f, "%10"},
      {10, "%10"},
      {12, "%12"},
      {99999, "%99999"},
      {100000, "%1E+05"},
      {123456, "%1E+05"},
      {160000, "%2E+05"},
      {950000, "%1E+06"},
      {-0.4f, "-"},
      {-0.5f, "%-1"},
      {-1, "%-1"},
      {-2, "%-2"},
      {-3.5f, "%-4"},
      {-9999, "%-9999"},
      {-10000, "%%-1E+04"},
      {-12345, "%%-1E+04"},
      {-950000, "%%-1E+06"},
      {FLT_MAX, "%3E+38"},
      {1e-30f, "0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatUsing("#", c.value), c.text) << c.value;
    EXPECT_EQ(formatUsing(std::string("^# Hello"), c.value), std::string("^") + c.text + " Hello");
  }
}

TEST(PictureFormatter, WiderPlainFields) {
  // In these rows the plain form lasts up to four characters beyond the field's width: ## takes
  // 999999 and -99999, while 1000000 turns to exponent form. There one position is kept for the
  // sign, so ### has two mantissa digits and 12345678 becomes 12E+06 behind a blank.
  const struct {
    const char* picture;
    float value;
    const char* text;
  } cases[] = {
      {"###", 5, "  5"},
      {"###", -5, " -5"},
      {"##", -0.4f, "-0"},
      {"###", -0.4f, " -0"},
      {"##", 100, "%100"},
      {"##", 999999, "%999999"},
      {"##", 1000000, "% 1E+06"},
      {"##", -99999, "%-99999"},
      {"##", -100000, "%-1E+05"},
      {"###", 12345678, "% 12E+06"},
      {"###", -1234567, "%-12E+05"},
      {"###", 99950000.0f, "% 10E+07"},  // the carry keeps two mantissa digits
      {"#####", 123456792.0f, "%123456792"},
      {"#####", 1234567936.0f, "% 1235E+06"},
      {"########################", 7, "                       7"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatUsing(c.picture, c.value), c.text) << c.picture << ' ' << c.value;
}

TEST(PictureFormatter, BulletinColourLines) {
  // The tagline is scanned as part of the picture, so a character that opens a field cuts the line
  // there, the value being used up already. An underscore makes the next character literal, and a
  // lone $ or * stays text.
  const struct {
    const char* tagline;
    const char* line;
  } cases[] = {
      {"Hello", "^5 Hello"},
      {"We're #1!", "^5 We're "},
      {"We're #1 in town", "^5 We're "},
      {"Tom & Jerry", "^5 Tom "},
      {"use _# here", "^5 use # here"},
      {"Wow!", "^5 Wow"},
      {"Wow_!", "^5 Wow!"},
      {"100% sure!", "^5 100% sure"},
      {"x+y", "^5 x+y"},
      {"x +#1", "^5 x "},
      {"a.b .5", "^5 a.b .5"},
      {"^^^^", "^5 ^^^^"},
      {"C:\\ \\temp", "^5 C:"},
      {"Price 3.50", "^5 Price 3.50"},
      {"   leading blanks", "^5    leading blanks"},
      {"Cost $5 * 2", "^5 Cost $5 * 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatUsing(std::string("^# ") + c.tagline, 5), c.line) << c.tagline;
}

TEST(PictureFormatter, ScanRulesAfterTheField) {
  // A plus waits for what comes next: in ++# the first is text and the second belongs to the
  // field. Underscores pair from the left, so ___# is an escaped underscore and an escaped #. A
  // backslash opens a string field when nothing but blanks stands before the next backslash.
  const struct {
    const char* rest;
    const char* line;
  } cases[] = {
      {"!", ""},  // a field also as the last character
      {"#", ""},
      {"&", ""},
      {"a+", "a+"},  // the last character is written
      {"a_", "a_"},
      {"a.", "a."},
      {"a\\", "a\\"},
      {"+!", "+"},  // the pending plus is written in front of a string field
      {"+&x", "+"},
      {"+#", ""},  // ... but belongs to a numeric field
      {"++#", "+"},
      {"+++x", "+++x"},
      {"+x", "+x"},
      {"+_#", "+#"},
      {"+.#", ""},
      {"+$$", ""},
      {"+**", ""},
      {"+\\\\", "+"},
      {"__", "_"},
      {"___#", "_#"},
      {"_\\ \\", "\\ \\"},  // the escaped backslash cannot open a field
      {"a\\\\b", "a"},
      {"a\\  \\b", "a"},
      {"\\ x\\", "\\ x\\"},
      {"\\ x\\ \\", "\\ x"},
      {"$5 or $$", "$5 or "},
      {"5*3=15 **", "5*3=15 "},
      {"**$", ""},
      {". #", ". "},
      {"3.#", "3"},
      {".", "."},
      {"^", "^"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatUsing(std::string("# ") + c.rest, 5), std::string("5 ") + c.line) << c.rest;
  }
}

TEST(PictureFormatter, FieldExtentDecidesWhereTheLiteralTextResumes) {
  const struct {
    const char* picture;
    const char* after;  // what must follow the field's text
  } cases[] = {
      {"#^^^x", "^^^x"},                       // three carets are literal
      {"#^^^^x", "x"},    {"#^^^^^^x", "^x"},  // a fifth caret is taken, a sixth is not
      {"#-x", "x"},       {"#+x", "x"},       {"#--x", "-x"},
      {"+#-x", "-x"},      // with a leading plus there is no trailing sign
      {"#,#.##,x", ",x"},  // commas only before the point
      {"#.#.#", ""},       // the second point starts a field of its own
      {"##.x", "x"},      {"$$#x", "x"},      {"**$#x", "x"},
  };
  for (const auto& c : cases) {
    std::string line = formatUsing(c.picture, 5);
    std::string after = c.after;
    // The size is checked first because the unsigned subtraction below would wrap on a shorter
    // line and make substr throw.
    ASSERT_GE(line.size(), after.size()) << c.picture;
    EXPECT_EQ(line.substr(line.size() - after.size()), after) << c.picture << " gave " << line;
    EXPECT_NE(line.find('5'), std::string::npos) << c.picture << " gave " << line;
  }
}

TEST(PictureFormatter, UsualLayoutOfDecoratedFields) {
  // Stars and dollars add positions: **## is four wide, and $$##.## has four places before the
  // point, one of them for the dollar sign. With a single place there, -0.5 drops its zero to fit
  // the minus.
  const struct {
    const char* picture;
    float value;
    const char* text;
  } cases[] = {
      {"##.##", 3.14159f, " 3.14"},
      {"##.##", 2.675f, " 2.67"},  // the float is 2.67499995...: its digits decide
      {"#.##", -0.5f, "-.50"},
      {"##.##", 0.25f, " 0.25"},
      {"$$##.##", 12.5f, " $12.50"},
      {"**##", 5, "***5"},
      {"**$##", 5, "***$5"},
      {"#,###", 1234, "1,234"},
      {"##-", -5, " 5-"},
      {"##-", 5, " 5 "},
      {"##+", 5, " 5+"},
      {"+##", 5, " +5"},
      {"+##", -5, " -5"},
      {"##.##", 1234.5f, "%1234.50"},
      {"#.#", FLT_MAX, "%3.402823E+38"},
      {"##.##^^^^", 1234.5f, " 1.23E+03"},
      {"+#.##^^^^", -0.000123f, "-1.23E-04"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatUsing(c.picture, c.value), c.text) << c.picture << ' ' << c.value;
}

TEST(PictureFormatter, WidthLimitOfTwentyFourPositions) {
  const std::string x = "^# x ";
  EXPECT_EQ(formatUsing(x + std::string(24, '#'), 5), "^5 x ");

  // The second field has no value left to print, yet its width is checked, and the error carries
  // the text finished by then.
  auto error = errorOf(x + std::string(25, '#'), 5);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->number(), kIllegalFunctionCall);
  EXPECT_EQ(error->partialText(), "^5 x ");

  error = errorOf("^# big +" + std::string(24, '#'), 10);  // the plus is a position of the field
  ASSERT_TRUE(error);
  EXPECT_EQ(error->partialText(), "^%10 big ");

  // Commas and the point count as positions too: 12 + 1 + 11 makes 24 and is accepted, 12 + 1 + 12
  // is refused. Carets and a trailing sign do not count, as the last row shows.
  const struct {
    std::string field;
    bool accepted;
  } extents[] = {
      {std::string(24, '#'), true},
      {std::string(25, '#'), false},
      {"$$" + std::string(22, '#'), true},
      {"$$" + std::string(23, '#'), false},
      {"**$" + std::string(21, '#'), true},
      {"**$" + std::string(22, '#'), false},
      {"+" + std::string(23, '#'), true},
      {std::string(12, '#') + "." + std::string(11, '#'), true},
      {std::string(12, '#') + "." + std::string(12, '#'), false},
      {"." + std::string(24, '#'), false},
      {"#" + std::string(23, ','), true},
      {"#" + std::string(24, ','), false},
      {std::string(24, '#') + "^^^^^-", true},
  };
  for (const auto& c : extents) {
    auto second = errorOf("# " + c.field, 5);
    EXPECT_EQ(second.has_value(), !c.accepted) << c.field;
    if (second) {
      EXPECT_EQ(second->partialText(), "5 ") << c.field;
    }
    // The field that receives the value is held to the same limit, with nothing to deliver.
    auto first = errorOf(c.field, 5);
    EXPECT_EQ(first.has_value(), !c.accepted) << c.field;
    if (first) {
      EXPECT_EQ(first->number(), kIllegalFunctionCall);
      EXPECT_EQ(first->partialText(), "");
    }
  }
  // A string field has no limit.
  EXPECT_EQ(formatUsing("# \\" + std::string(100, ' ') + "\\", 5), "5 ");
}

TEST(PictureFormatter, PicturesWithoutANumericFieldFirst) {
  // The first field decides: a string field cannot take a number, even when a # follows it, and a
  // picture with no field at all is an illegal call. Text already passed, like the caret in ^!#,
  // is not reported.
  const struct {
    std::string picture;
    int number;
  } cases[] = {
      {"", kIllegalFunctionCall},
      {"^", kIllegalFunctionCall},
      {"Hello", kIllegalFunctionCall},
      {"a+", kIllegalFunctionCall},
      {"_#", kIllegalFunctionCall},
      {"\\ x\\", kIllegalFunctionCall},
      {std::string(1, '\0'), kIllegalFunctionCall},
      {"^!#", kTypeMismatch},
      {"&", kTypeMismatch},
      {"Tom & Jerry #", kTypeMismatch},
      {"\\  \\#", kTypeMismatch},
      {"+!", kTypeMismatch},
  };
  for (const auto& c : cases) {
    auto error = errorOf(c.picture, 5);
    ASSERT_TRUE(error) << c.picture;
    EXPECT_EQ(error->number(), c.number) << c.picture;
    EXPECT_EQ(error->partialText(), "") << c.picture;
  }
}

TEST(PictureFormatter, ZeroBytesAreLiteralText) {
  // The length is given because a string built from the bare literal would end at the first zero
  // byte.
  const std::string picture("^#\0a\0", 5);
  EXPECT_EQ(formatUsing(picture, 3), std::string("^3\0a\0", 5));
}

}  // namespace
}  // namespace vexlomar
