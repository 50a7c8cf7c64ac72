/*
 * Checks the conversion between code page 437 bytes and Unicode in both directions. The first test
 * proves a one-to-one mapping over bytes 1 to 255, the second pins chosen glyphs and their UTF-8
 * form, and the third covers characters that only the way back to bytes accepts or refuses.
 */
#include "terminal/Cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace vexlomar {
namespace {

TEST(Cp437, EveryByteButNulHasItsOwnGlyphAndMapsBack) {
  std::set<char32_t> seen;
  for (int byte = 1; byte < 256; ++byte) {
    char32_t glyph = cp437ToUnicode(static_cast<std::uint8_t>(byte));
    EXPECT_TRUE(glyph >= 0x20 && glyph != 0x7F) << "byte " << byte << " would reach the terminal as a control";
    EXPECT_TRUE(seen.insert(glyph).second) << "byte " << byte << " shares its glyph";
    EXPECT_EQ(unicodeToCp437(glyph), std::optional<std::uint8_t>(static_cast<std::uint8_t>(byte))) << byte;
  }
  // Byte 0 is drawn as a blank, the glyph that byte 0x20 owns, so it cannot take part in the round
  // trip.
  EXPECT_EQ(cp437ToUnicode(0), U' ');
  EXPECT_EQ(unicodeToCp437(U'\0'), std::nullopt);
}

TEST(Cp437, KnownGlyphs) {
  struct Case {
    std::uint8_t byte;
    char32_t glyph;
    const char* utf8;
  };
  for (Case c : {Case{0x01, U'\u263A', "\u263A"}, Case{0x1B, U'\u2190', "\u2190"}, Case{0x7F, U'\u2302', "\u2302"},
                 Case{0x80, U'\u00C7', "\u00C7"}, Case{0xB3, U'\u2502', "\u2502"}, Case{0xE1, U'\u00DF', "\u00DF"},
                 Case{0xFE, U'\u25A0', "\u25A0"}, Case{0xFF, U'\u00A0', "\u00A0"}, Case{'A', U'A', "A"},
                 Case{0x00, U' ', " "}}) {
    EXPECT_EQ(cp437ToUnicode(c.byte), c.glyph) << int(c.byte);
    EXPECT_EQ(cp437ToUtf8(c.byte), c.utf8) << int(c.byte);
  }
}

// Greek beta and mu go to the bytes of the sharp s and the micro sign, although those bytes do not
// map back to the Greek letters. Control characters yield nothing, even though bytes such as 0x0A
// have a glyph.
TEST(Cp437, LookAlikesAndUnknownCharacters) {
  EXPECT_EQ(unicodeToCp437(U'\u03B2'), std::optional<std::uint8_t>(0xE1));
  EXPECT_EQ(unicodeToCp437(U'\u03BC'), std::optional<std::uint8_t>(0xE6));
  EXPECT_EQ(unicodeToCp437(U'\u20AC'), std::nullopt);
  EXPECT_EQ(unicodeToCp437(U'\x7F'), std::nullopt);
  EXPECT_EQ(unicodeToCp437(U'\n'), std::nullopt);
}

}  // namespace
}  // namespace vexlomar
