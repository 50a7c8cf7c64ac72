// The keys every common terminal sends, as the terminal descriptions the system ships say,
// read with the terminfo tools when the test runs: a new terminal is one more row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "terminal/KeyDecoder.h"

namespace vexlomar {
namespace {

Key k(KeyName name) { return Key{name, 0}; }
const Key kBell = k(KeyName::Refused);

std::vector<Key> decode(const std::string& bytes, const std::string& term, const std::string& answerFirst = "") {
  KeyDecoder decoder;
  decoder.setTerminalName(term);
  for (char c : answerFirst + bytes) decoder.feed(static_cast<std::uint8_t>(c));
  decoder.elapse(KeyDecoder::kSequenceTimeout);
  while (decoder.hasReply()) decoder.takeReply();
  std::vector<Key> keys;
  while (decoder.hasKey()) keys.push_back(decoder.takeKey());
  return keys;
}

std::string escaped(const std::string& bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    if (c == 0x1b) {
      text += "\\E";
    } else if (c < 0x20 || c == 0x7f) {
      text += "^" + std::string(1, static_cast<char>(c ^ 0x40));
    } else {
      text += static_cast<char>(c);
    }
  }
  return text;
}

#ifndef _WIN32
// A string capability as infocmp writes it: \E, ^X, \\, \^, \, and octal escapes.
std::string unescape(const std::string& value) {
  std::string bytes;
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == '^' && i + 1 < value.size()) {
      char next = value[++i];
      bytes += next == '?' ? '\x7f' : static_cast<char>(next & 0x1f);
    } else if (c == '\\' && i + 1 < value.size()) {
      char next = value[++i];
      if (next == 'E' || next == 'e') {
        bytes += '\x1b';
      } else if (next >= '0' && next <= '7') {
        int code = 0;
        std::size_t end = i;
        while (end < value.size() && end < i + 3 && value[end] >= '0' && value[end] <= '7')
          code = code * 8 + (value[end++] - '0');
        i = end - 1;
        bytes += static_cast<char>(code == 0 ? 0x80 : code);  // terminfo writes NUL as \0
      } else {
        const std::string from = "nrtbfs";
        const std::string to = "\n\r\t\b\f ";
        std::size_t at = from.find(next);
        bytes += at == std::string::npos ? next : to[at];
      }
    } else {
      bytes += c;
    }
  }
  return bytes;
}

// The string capabilities of a terminal description; nothing when the tools or the entry are
// missing.
std::optional<std::map<std::string, std::string>> describe(const std::string& term) {
  // The names are this file's own constants, never data from outside.
  std::FILE* pipe = ::popen(("infocmp -1 -x " + term + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
  if (::pclose(pipe) != 0) return std::nullopt;
  std::map<std::string, std::string> capabilities;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.empty() || line[0] != '\t' || line.back() != ',') continue;
    std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    capabilities[line.substr(1, equals - 1)] = unescape(line.substr(equals + 1, line.size() - equals - 2));
  }
  if (capabilities.empty()) return std::nullopt;
  return capabilities;
}

struct Capability {
  const char* name;
  KeyName key;
  bool cursorKey;  // the terminal sends it with ESC [ in normal mode and ESC O in application mode
};

const Capability kEditorKeys[] = {
    {"kcub1", KeyName::Left, true},       {"kcuf1", KeyName::Right, true},         {"khome", KeyName::Home, true},
    {"kend", KeyName::End, true},         {"kich1", KeyName::ToggleInsert, false}, {"kdch1", KeyName::Delete, false},
    {"kbs", KeyName::Backspace, false},   {"kEND5", KeyName::DeleteToEnd, false},  {"kLFT5", KeyName::WordLeft, false},
    {"kRIT5", KeyName::WordRight, false},
};

class TerminfoKeys : public ::testing::TestWithParam<const char*> {};

TEST_P(TerminfoKeys, EveryEditingKeyOfTheTerminalsDescriptionIsThatKey) {
  const std::string term = GetParam();
  if (!describe("xterm")) GTEST_SKIP() << "infocmp is not installed (ncurses-bin) or knows no xterm";
  auto capabilities = describe(term);
  if (!capabilities) GTEST_SKIP() << "no terminfo entry " << term << " (ncurses-term)";
  // The description gives the application form (its keypad switched on); the normal form
  // has ESC [ where that has ESC O, and the other way round for an entry without the switch.
  auto otherMode = [](const std::string& form) -> std::optional<std::string> {
    if (form.size() != 3 || form[0] != '\x1b' || (form[1] != 'O' && form[1] != '[')) return std::nullopt;
    return std::string("\x1b") + (form[1] == 'O' ? '[' : 'O') + form[2];
  };
  std::vector<std::string> cursorForms;
  for (const Capability& capability : kEditorKeys) {
    auto found = capabilities->find(capability.name);
    if (!capability.cursorKey || found == capabilities->end()) continue;
    if (auto other = otherMode(found->second)) cursorForms.push_back(*other);
  }
  int checked = 0;
  for (const Capability& capability : kEditorKeys) {
    auto found = capabilities->find(capability.name);
    if (found == capabilities->end()) continue;
    const std::string& form = found->second;
    // A terminal that swaps the forms of its Ctrl-arrows with those of its arrows (PuTTY's
    // description since ncurses 6.5) has its Ctrl-Left in application mode as the bytes of
    // Left in normal mode, the mode the run leaves the keypad in: there they are Left.
    if (!capability.cursorKey && std::find(cursorForms.begin(), cursorForms.end(), form) != cursorForms.end()) {
      continue;
    }
    std::vector<std::string> forms{form};
    if (capability.cursorKey) {
      if (auto other = otherMode(form)) forms.push_back(*other);
    }
    for (const std::string& bytes : forms) {
      EXPECT_EQ(decode(bytes, term), std::vector<Key>{k(capability.key)})
          << term << " " << capability.name << "=" << escaped(bytes);
      ++checked;
    }
  }
  EXPECT_GE(checked, 7) << term << ": the description lacks the editing keys";
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminfoKeys,
                         ::testing::Values("xterm", "xterm-256color", "screen", "screen-256color", "tmux",
                                           "tmux-256color", "linux", "putty", "putty-256color", "st-256color",
                                           "rxvt-unicode", "rxvt-unicode-256color", "konsole", "vte-256color",
                                           "ms-terminal", "alacritty", "kitty"),
                         [](const ::testing::TestParamInfo<const char*>& testCase) {
                           std::string name;
                           for (const char* c = testCase.param; *c != '\0'; ++c) name += (*c == '-') ? '_' : *c;
                           return name;
                         });

#endif  // the terminal descriptions are a POSIX host's; the Windows console sends no sequences

// Forms the descriptions leave out, and the sequences whose key depends on the terminal: its
// name (TERM), and its answer to the device attributes question where it has given one.
struct DialectCase {
  const char* what;
  const char* term;
  std::string answer;  // the device attributes answer that came in before the key
  std::string bytes;
  std::vector<Key> keys;
};

class KeyDialectTable : public ::testing::TestWithParam<DialectCase> {};

TEST_P(KeyDialectTable, DecodesWhatThisTerminalMeans) {
  const DialectCase& c = GetParam();
  EXPECT_EQ(decode(c.bytes, c.term, c.answer), c.keys) << c.what << ": " << escaped(c.bytes);
}

const std::string kStAnswer = "\x1b[?6c";
const std::string kXtermAnswer = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
const std::string kMultiplexerAnswer = "\x1b[?1;2c";

const DialectCase kDialectCases[] = {
    // st with its keypad in normal mode, which is how it starts and how the run leaves it.
    {"st Del", "st-256color", "", "\x1b[P", {k(KeyName::Delete)}},
    {"st Del, answer in", "st-256color", kStAnswer, "\x1b[P", {k(KeyName::Delete)}},
    {"st Ins", "st-256color", "", "\x1b[4h", {k(KeyName::ToggleInsert)}},
    {"st Ctrl-End", "st-256color", "", "\x1b[J", {k(KeyName::DeleteToEnd)}},
    {"st Home", "st-256color", "", "\x1b[H", {k(KeyName::Home)}},
    {"st Ctrl-Del", "st-256color", "", "\x1b[M", {kBell}},
    {"st Ctrl-Ins", "st-256color", "", "\x1b[L", {kBell}},
    {"st Shift-Ins", "st-256color", "", "\x1b[4l", {kBell}},
    {"st Shift-Del", "st-256color", "", "\x1b[2K", {kBell}},
    {"st Shift-End", "st-256color", "", "\x1b[K", {kBell}},
    {"st Shift-Home", "st-256color", "", "\x1b[2J", {kBell}},
    {"plain st", "st", "", "\x1b[P", {k(KeyName::Delete)}},
    // st on a host that lacks its description, with TERM set to xterm's: its answer tells.
    {"st named xterm, before its answer", "xterm-256color", "", "\x1b[P", {k(KeyName::FunctionKey)}},
    {"st named xterm, after its answer", "xterm-256color", kStAnswer, "\x1b[P", {k(KeyName::Delete)}},
    {"st named xterm, Ins and Ctrl-End",
     "xterm-256color",
     "",
     "\x1b[4h\x1b[J",
     {k(KeyName::ToggleInsert), k(KeyName::DeleteToEnd)}},
    // Where ESC [ P is no Delete key.
    {"xterm", "xterm-256color", kXtermAnswer, "\x1b[P", {k(KeyName::FunctionKey)}},
    {"named st but answering as a multiplexer", "st-256color", kMultiplexerAnswer, "\x1b[P", {k(KeyName::FunctionKey)}},
    {"Linux console Pause", "linux", kStAnswer, "\x1b[P", {k(KeyName::FunctionKey)}},
    {"SCO keyboard F4", "putty-sco", kStAnswer, "\x1b[P", {k(KeyName::FunctionKey)}},
    {"SCO keyboard F4, xterm", "xterm-sco", kXtermAnswer, "\x1b[P", {k(KeyName::FunctionKey)}},
    {"BSD console F4", "cons25", "", "\x1b[P", {k(KeyName::FunctionKey)}},
    {"unknown terminal", "", "", "\x1b[P", {k(KeyName::FunctionKey)}},
    {"modified F1 stays refused", "st-256color", kStAnswer, "\x1b[1;2P", {kBell}},
    {"ESC O P stays F1", "st-256color", kStAnswer, "\x1bOP", {k(KeyName::FunctionKey)}},
};

INSTANTIATE_TEST_SUITE_P(Terminals, KeyDialectTable, ::testing::ValuesIn(kDialectCases));

}  // namespace
}  // namespace vexlomar
