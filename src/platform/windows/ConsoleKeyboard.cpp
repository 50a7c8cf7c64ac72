#include "platform/windows/ConsoleKeyboard.h"

#include <windows.h>

#include <utility>

namespace vexlomar {

namespace {

constexpr DWORD kRecordChunk = 64;
constexpr DWORD kStreamChunk = 4096;
// A pipe cannot be waited on together with the wake event; it is looked at this often.
constexpr DWORD kPipePollMilliseconds = 10;

// The key-wait mode lasts at least as long as one wait, however the wait ends (a line being
// typed holds it for longer).
class KeyWait {
 public:
  explicit KeyWait(ConsoleSession& session) : session_(session) { session_.beginKeyWait(); }
  ~KeyWait() { session_.endKeyWait(); }
  KeyWait(const KeyWait&) = delete;
  KeyWait& operator=(const KeyWait&) = delete;

 private:
  ConsoleSession& session_;
};

ConsoleKeyEvent eventOf(const KEY_EVENT_RECORD& record) {
  ConsoleKeyEvent event;
  event.keyDown = record.bKeyDown != 0;
  event.repeatCount = record.wRepeatCount;
  event.virtualKey = record.wVirtualKeyCode;
  event.character = static_cast<char16_t>(record.uChar.UnicodeChar);
  event.controlKeys = record.dwControlKeyState;
  return event;
}

}  // namespace

ConsoleKeyboard::ConsoleKeyboard(ConsoleSession& session, std::function<void()> redraw)
    : session_(session), redraw_(std::move(redraw)), console_(session.stdinIsConsole()) {}

Key ConsoleKeyboard::waitKey() { return console_ ? waitOnConsole() : waitOnStream(); }

void ConsoleKeyboard::flush() {
  keys_.reset();
  streamBytes_.clear();
  streamPosition_ = 0;
  session_.takeInterrupt();
  if (console_) FlushConsoleInputBuffer(static_cast<HANDLE>(session_.keyboard()));
}

void ConsoleKeyboard::beginLine() { session_.beginKeyWait(); }

void ConsoleKeyboard::endLine() { session_.endKeyWait(); }

Key ConsoleKeyboard::waitOnConsole() {
  if (keys_.hasKey()) return keys_.takeKey();
  if (ended_) return Key{KeyName::EndOfInput, 0};

  KeyWait wait(session_);
  auto input = static_cast<HANDLE>(session_.keyboard());
  HANDLE handles[2] = {input, static_cast<HANDLE>(session_.wakeEvent())};
  DWORD count = handles[1] != nullptr ? 2 : 1;
  for (;;) {
    DWORD woken = WaitForMultipleObjects(count, handles, FALSE, INFINITE);
    if (session_.takeInterrupt()) return Key{KeyName::Break, 0};
    if (woken != WAIT_OBJECT_0) {
      if (woken == WAIT_OBJECT_0 + 1) continue;
      ended_ = true;
      return Key{KeyName::EndOfInput, 0};
    }
    DWORD available = 0;
    if (!GetNumberOfConsoleInputEvents(input, &available)) {
      ended_ = true;
      return Key{KeyName::EndOfInput, 0};
    }
    if (available == 0) continue;
    INPUT_RECORD records[kRecordChunk];
    DWORD got = 0;
    if (!ReadConsoleInputW(input, records, available < kRecordChunk ? available : kRecordChunk, &got)) {
      ended_ = true;
      return Key{KeyName::EndOfInput, 0};
    }
    bool resized = false;
    for (DWORD i = 0; i < got; ++i) {
      if (records[i].EventType == KEY_EVENT) keys_.feed(eventOf(records[i].Event.KeyEvent));
      if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) resized = true;
    }
    if (resized) {
      session_.requestRedraw();
      if (redraw_) redraw_();
    }
    if (keys_.hasKey()) return keys_.takeKey();
  }
}

Key ConsoleKeyboard::waitOnStream() {
  if (streamPosition_ < streamBytes_.size())
    return streamKeys_.fromByte(static_cast<std::uint8_t>(streamBytes_[streamPosition_++]));
  if (ended_) return Key{KeyName::EndOfInput, 0};

  KeyWait wait(session_);  // no mode to switch here, but an interrupt during the wait becomes Break
  for (;;) {
    if (session_.takeInterrupt()) return Key{KeyName::Break, 0};
    if (!readStream()) break;
    if (streamBytes_.empty()) continue;
    streamPosition_ = 1;
    return streamKeys_.fromByte(static_cast<std::uint8_t>(streamBytes_[0]));
  }
  ended_ = true;
  return Key{KeyName::EndOfInput, 0};
}

bool ConsoleKeyboard::readStream() {
  streamBytes_.clear();
  streamPosition_ = 0;
  auto input = static_cast<HANDLE>(session_.keyboard());
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return false;
  DWORD wanted = kStreamChunk;
  if (peekable_ && GetFileType(input) == FILE_TYPE_PIPE) {
    DWORD available = 0;
    if (!PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr)) {
      // A pipe whose writer has gone: its end. One the host cannot look into (wine's for a
      // pipe of the system below it) is read as it comes, and an interrupt waits for its data.
      if (GetLastError() == ERROR_BROKEN_PIPE) return false;
      peekable_ = false;
    } else if (available == 0) {
      if (session_.wakeEvent() != nullptr) {
        WaitForSingleObject(static_cast<HANDLE>(session_.wakeEvent()), kPipePollMilliseconds);
      } else {
        Sleep(kPipePollMilliseconds);
      }
      return true;
    } else if (available < wanted) {
      wanted = available;
    }
  }
  char buffer[kStreamChunk];
  DWORD got = 0;
  if (!ReadFile(input, buffer, wanted, &got, nullptr) || got == 0) return false;
  streamBytes_.assign(buffer, got);
  return true;
}

}  // namespace vexlomar
