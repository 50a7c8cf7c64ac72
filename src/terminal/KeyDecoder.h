#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "console/Keyboard.h"
#include "terminal/CursorStyle.h"

namespace vexlomar {

// An answer of the terminal to a question the run asked it.
struct TerminalReply {
  enum class Kind {
    CursorStyle,       // the answer to the cursor style request
    DeviceAttributes,  // the answer to the primary device attributes request
    Mode,              // the answer to a mode request (DECRQM)
  };
  Kind kind = Kind::DeviceAttributes;
  int cursorStyle = -1;  // CursorStyle: 0 to kLastCursorStyle; -1 when the terminal did not say
  int mode = 0;          // Mode: the mode's number, and its state as the terminal says it
  int modeState = 0;     // (0 not known, 1 set, 2 reset, 3 set for good, 4 reset for good)
  bool operator==(const TerminalReply&) const = default;
};

// Turns the bytes a terminal sends for its keys into the keys of the line editor. Pure: it is
// fed bytes and the time that passed, and never reads a clock or a descriptor itself, so every
// timing case can be tested by feeding time.
//
// Understood: the escape sequences that xterm, tmux, screen, the Linux console, PuTTY, st, rxvt,
// konsole, VTE and Windows Terminal send in their default configurations for the keys the
// editor knows (cursor keys, Home, End, Ins, Del, the Ctrl-modified word moves and Ctrl-End,
// F1..F12), in the normal and the application cursor mode, st's normal-keypad forms among them
// (ESC [ P, ESC [ 4 h, ESC [ J); everything else that is a complete CSI or SS3 sequence is one
// refused key, so it can never leak into the line as text. Where terminals disagree on what a
// sequence means, the terminal's name and its answer to the device attributes question settle
// it (KeyDialect.h). Other bytes: 0x08 is Backspace and so is
// 0x7F, unless the terminal's erase character is ^H (then the Backspace key sends 0x08 and 0x7F
// comes from Delete); control bytes mean what they mean on the PC keyboard (keyFromByte), and
// bytes from 0x80 on are UTF-8, taken as their code page 437 byte.
//
// The terminal's answers to the questions the run asks it come in on the same line as the keys
// and are taken out here, never becoming keys: the cursor style report (ESC P digits $ r ...
// ESC \), the mode reports (ESC [ ? mode ; state $ y) and the primary device attributes
// (ESC [ ? ... c).
//
// What waits for more bytes is decided once kSequenceTimeout has passed since the last byte:
// - a lone ESC is the Esc key (one per ESC byte);
// - an unfinished sequence (ESC [ 1 ; with nothing after it) is one refused key, and bytes that
//   come later start afresh. A person cannot type the bytes of a sequence within the timeout,
//   so what arrived that fast was sent by the terminal for a key we cannot name;
// - an unfinished UTF-8 character is one refused key;
// - ESC P and the start of a report that went no further are the Esc key and those characters;
//   a report that broke off after its "$r" is dropped.
// The editor has no Alt keys, so ESC followed at once by any byte that does not introduce a
// sequence is the Esc key and then that byte's own key. Multiplexers (tmux, screen) hand Esc and
// the key typed right after it over in one read, and terminals send the same bytes for Alt and
// a key; either way both keys count. ESC followed by [, O or P stays a sequence.
class KeyDecoder {
 public:
  static constexpr std::chrono::milliseconds kSequenceTimeout{50};

  // The terminal's erase character, as its line settings name it.
  void setEraseCharacter(std::uint8_t erase) { eraseIsControlH_ = erase == 0x08; }
  // The terminal's name as the host knows it (TERM), for the keys terminals disagree on until
  // the terminal answers the device attributes question itself.
  void setTerminalName(std::string_view name);

  void feed(std::uint8_t byte);
  // Time that passed since the last byte (or since the last call); resolves what is pending
  // once the timeout is reached.
  void elapse(std::chrono::milliseconds time);

  bool hasKey() const { return !keys_.empty(); }
  Key takeKey();  // the oldest decoded key; hasKey() must be true

  bool hasReply() const { return !replies_.empty(); }
  TerminalReply takeReply();  // the oldest reply; hasReply() must be true

  // Bytes are held that wait for more; then timeLeft() says how long until they are decided.
  bool pending() const { return state_ != State::Ground; }
  std::chrono::milliseconds timeLeft() const;

  // Forgets held bytes and decoded keys (the keyboard buffer is emptied); replies already taken
  // apart are kept, as they are no keys.
  void reset();

 private:
  enum class State { Ground, Escape, Csi, Ss3, LinuxFunction, Utf8, ReportStart, Report, ReportEnd };

  void process(std::uint8_t byte);
  void ground(std::uint8_t byte);
  void startUtf8(std::uint8_t byte);
  void finishCsi(std::uint8_t final);
  void finishSs3(std::uint8_t final);
  void reportStart(std::uint8_t byte);
  void notAReport();
  void finishReport();
  void collect(std::uint8_t byte);
  void emit(Key key) { keys_.push_back(key); }
  void emitSequence(Key key);
  void resolvePending();
  void takeDeviceClass();
  void takeModeReport();
  bool isReplySequence() const;

  State state_ = State::Ground;
  bool altPrefix_ = false;  // ESC ESC: the second ESC starts a sequence that Alt modifies
  std::string sequence_;    // parameter and intermediate bytes of the sequence being read
  bool sequenceTooLong_ = false;
  char32_t codePoint_ = 0;
  int utf8Remaining_ = 0;
  std::uint8_t utf8Low_ = 0x80;
  std::uint8_t utf8High_ = 0xBF;
  std::chrono::milliseconds idle_{0};
  bool eraseIsControlH_ = false;
  std::string terminalName_;
  std::optional<int> deviceClass_;  // from the device attributes answer, once it is in
  bool csiPIsDelete_ = false;
  std::deque<Key> keys_;
  std::deque<TerminalReply> replies_;
};

}  // namespace vexlomar
