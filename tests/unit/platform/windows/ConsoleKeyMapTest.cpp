/*
 * Feeds hand-made console key events to a ConsoleKeyMap and compares the keys that come out, so no
 * real console is needed. A table covers single events that give exactly one key; the tests after
 * it cover events that give none, several, or one only together with earlier events. All but the
 * reset test go through keysOf, which starts a fresh map, so that a half-finished character or
 * keypad entry cannot leak from one check into the next.
 */
#include "platform/windows/ConsoleKeyMap.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

namespace vexlomar {
namespace {

constexpr std::uint32_t kCtrl = LEFT_CTRL_PRESSED;
constexpr std::uint32_t kAlt = LEFT_ALT_PRESSED;
constexpr std::uint32_t kShift = SHIFT_PRESSED;
// Windows reports AltGr as left Ctrl together with right Alt, so the map must not take the pair
// for a Ctrl or an Alt chord: AltGr-Q types '@', while Alt-X is refused.
constexpr std::uint32_t kAltGr = LEFT_CTRL_PRESSED | RIGHT_ALT_PRESSED;

Key named(KeyName name) { return Key{name, 0}; }
// The byte is the character's code in the PC code page, not its Unicode value: U+00E9 is expected
// as 0x82 and U+00DF as 0xE1.
Key typed(std::uint8_t byte) { return Key{KeyName::Character, byte}; }

// The press flag and the repeat count keep the event's defaults; a test that needs a release or a
// held key changes them in the returned event.
ConsoleKeyEvent down(std::uint16_t virtualKey, char16_t character = 0, std::uint32_t controlKeys = 0) {
  ConsoleKeyEvent event;
  event.virtualKey = virtualKey;
  event.character = character;
  event.controlKeys = controlKeys;
  return event;
}

// Every event is fed before the first key is taken, so the map has to queue its keys and hand them
// out in order. The result may be shorter than the input (modifiers) or longer (a repeat count).
std::vector<Key> keysOf(const std::vector<ConsoleKeyEvent>& events) {
  ConsoleKeyMap map;
  for (const auto& event : events) map.feed(event);
  std::vector<Key> keys;
  while (map.hasKey()) keys.push_back(map.takeKey());
  return keys;
}

struct Case {
  const char* what;
  ConsoleKeyEvent event;
  Key key;
};

class ConsoleKeyTable : public ::testing::TestWithParam<Case> {};

// Comparing whole vectors also fails an event that gives no key, or the right key followed by a
// stray one.
TEST_P(ConsoleKeyTable, OneEventIsOneKey) {
  EXPECT_EQ(keysOf({GetParam().event}), std::vector<Key>{GetParam().key}) << GetParam().what;
}

// The console reports Enter, Tab, Backspace, Esc and the Ctrl letters by the characters they
// type, which then mean what they mean on the PC keyboard.
INSTANTIATE_TEST_SUITE_P(
    Keys, ConsoleKeyTable,
    ::testing::Values(
        Case{"letter", down('A', u'a'), typed('a')}, Case{"shifted letter", down('A', u'A', kShift), typed('A')},
        Case{"e acute", down(0, u'\u00E9'), typed(0x82)}, Case{"sharp s", down(0, u'\u00DF'), typed(0xE1)},
        Case{"AltGr at sign", down('Q', u'@', kAltGr), typed('@')},
        Case{"euro sign, not in the code page", down('E', u'\u20AC', kAltGr), named(KeyName::Refused)},
        Case{"smiling face, the glyph of a typable code", down(0, u'\u263A'), typed(1)},
        Case{"heart, the glyph of Ctrl-C, is no interrupt", down(0, u'\u2665'), named(KeyName::Refused)},
        Case{"note, the glyph of CR, is no Enter", down(0, u'\u266A'), named(KeyName::Refused)},
        Case{"Enter", down(VK_RETURN, u'\r'), named(KeyName::Enter)},
        Case{"Ctrl-Enter", down(VK_RETURN, u'\n', kCtrl), named(KeyName::CtrlJ)},
        Case{"Tab", down(VK_TAB, u'\t'), named(KeyName::Tab)},
        Case{"Shift-Tab", down(VK_TAB, u'\t', kShift), named(KeyName::Refused)},
        Case{"Backspace", down(VK_BACK, u'\b'), named(KeyName::Backspace)},
        Case{"Ctrl-Backspace", down(VK_BACK, u'\x7F', kCtrl), typed(0x7F)},
        Case{"Esc", down(VK_ESCAPE, u'\x1B'), named(KeyName::Esc)},
        // Wine's console on a terminal makes the Esc key without its character.
        Case{"Esc without its character", down(VK_ESCAPE), named(KeyName::Esc)},
        Case{"Ctrl-C", down('C', u'\x03', kCtrl), named(KeyName::Break)},
        Case{"Ctrl-Break", down(VK_CANCEL, u'\x03', kCtrl), named(KeyName::Break)},
        Case{"Ctrl-A", down('A', u'\x01', kCtrl), typed(1)},
        Case{"Ctrl-B", down('B', u'\x02', kCtrl), named(KeyName::WordLeft)},
        Case{"Ctrl-]", down(VK_OEM_6, u'\x1D', kCtrl), named(KeyName::Left)},
        Case{"Ctrl-2, the null character", down('2', 0, kCtrl), named(KeyName::Refused)},
        Case{"Alt-letter", down('X', u'x', kAlt), named(KeyName::Refused)},
        Case{"Left", down(VK_LEFT), named(KeyName::Left)},
        Case{"Ctrl-Left", down(VK_LEFT, 0, kCtrl), named(KeyName::WordLeft)},
        Case{"Ctrl-Right", down(VK_RIGHT, 0, RIGHT_CTRL_PRESSED | ENHANCED_KEY), named(KeyName::WordRight)},
        Case{"Shift-Right", down(VK_RIGHT, 0, kShift), named(KeyName::Refused)},
        Case{"Home", down(VK_HOME), named(KeyName::Home)},
        Case{"Ctrl-Home", down(VK_HOME, 0, kCtrl), named(KeyName::Refused)},
        Case{"End", down(VK_END), named(KeyName::End)},
        Case{"Ctrl-End", down(VK_END, 0, kCtrl), named(KeyName::DeleteToEnd)},
        Case{"Ins", down(VK_INSERT), named(KeyName::ToggleInsert)},
        Case{"Del", down(VK_DELETE), named(KeyName::Delete)}, Case{"Up", down(VK_UP), named(KeyName::Refused)},
        Case{"Ctrl-PgDn", down(VK_NEXT, 0, kCtrl), named(KeyName::Refused)},
        Case{"F1", down(VK_F1), named(KeyName::FunctionKey)}, Case{"F12", down(VK_F12), named(KeyName::FunctionKey)},
        Case{"Shift-F1", down(VK_F1, 0, kShift), named(KeyName::Refused)},
        Case{"F13", down(VK_F13), named(KeyName::Refused)},
        Case{"keypad digit with NumLock", down(VK_NUMPAD7, u'7', NUMLOCK_ON), typed('7')}));

TEST(ConsoleKeys, ModifiersReleasesAndMediaKeysAreNoKey) {
  ConsoleKeyEvent release = down('A', u'a');
  // The press of a letter types it, so its release must stay silent or each letter would come
  // twice.
  release.keyDown = false;
  EXPECT_TRUE(keysOf({down(VK_SHIFT, 0, kShift), down(VK_CONTROL, 0, kCtrl), down(VK_MENU, 0, kAlt),
                      down(VK_CAPITAL, 0, CAPSLOCK_ON), release, down(VK_VOLUME_UP)})
                  .empty());
}

TEST(ConsoleKeys, RepeatsAndCharactersComposedWithAltOnTheKeypad) {
  ConsoleKeyEvent held = down(VK_LEFT);
  held.repeatCount = 3;
  // One event with a count of 3 stands for three presses, so three keys are expected, not one.
  EXPECT_EQ(keysOf({held}), std::vector<Key>(3, named(KeyName::Left)));
  // Alt, 1, 3, 0 on the keypad (NumLock off: the keys come as cursor keys) gives the
  // character with the release of Alt.
  ConsoleKeyEvent altUp = down(VK_MENU, u'\u00E9');
  altUp.keyDown = false;
  // Five events give one key: the digits arrive as End, PgDn and Ins without ENHANCED_KEY, which
  // marks them as keypad keys and keeps them silent, and the character comes from the Alt release
  // alone.
  EXPECT_EQ(
      keysOf({down(VK_MENU, 0, kAlt), down(VK_END, 0, kAlt), down(VK_NEXT, 0, kAlt), down(VK_INSERT, 0, kAlt), altUp}),
      std::vector<Key>{typed(0x82)});
  // The cursor block is no keypad: Alt with it stays a refused key.
  EXPECT_EQ(keysOf({down(VK_END, 0, kAlt | ENHANCED_KEY)}), std::vector<Key>{named(KeyName::Refused)});
}

TEST(ConsoleKeys, ACharacterBeyondSixteenBitsIsOneRefusedKey) {
  // U+1F600 arrives as the halves D83D and DE00 in two events. The first gives nothing yet and the
  // second completes the pair, so one refused key comes out instead of two.
  EXPECT_EQ(keysOf({down(0, u'\xD83D'), down(0, u'\xDE00'), down('A', u'a')}),
            (std::vector<Key>{named(KeyName::Refused), typed('a')}));
  // A first half left on its own is refused when the next key comes.
  EXPECT_EQ(keysOf({down(0, u'\xD83D'), down('A', u'a')}), (std::vector<Key>{named(KeyName::Refused), typed('a')}));
}

TEST(ConsoleKeys, ResetForgetsQueuedKeys) {
  ConsoleKeyMap map;
  map.feed(down('A', u'a'));
  // The map now holds a finished key and half a character, two kinds of state for the reset to
  // meet.
  map.feed(down(0, u'\xD83D'));
  map.reset();
  EXPECT_FALSE(map.hasKey());
  // A second half fed right after the reset gives one refused key, with nothing queued before or
  // behind it.
  map.feed(down(0, u'\xDE00'));
  EXPECT_EQ(map.takeKey(), named(KeyName::Refused));
  EXPECT_FALSE(map.hasKey());
}

}  // namespace
}  // namespace vexlomar
