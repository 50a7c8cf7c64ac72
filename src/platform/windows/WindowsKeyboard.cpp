/*
 * Turns what arrives on the session's keyboard handle into keys for a console, or into bytes for
 * redirected input. The console side blocks on the handle and the session's wake event together,
 * feeds key records to the key map and returns once that has a key; surplus keys stay there for
 * later calls. The stream side looks into a pipe before reading, so it can hand control back
 * instead of blocking. Both ask for an interrupt before they read new input.
 */
#include "platform/windows/WindowsKeyboard.h"

#include <windows.h>

#include <utility>

#include "console/KeyWait.h"

namespace vexlomar {

namespace {

constexpr DWORD kRecordChunk = 64;
// A pipe cannot be waited on together with the wake event; it is looked at this often.
constexpr DWORD kPipePollMilliseconds = 10;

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

WindowsKeyboard::WindowsKeyboard(WindowsSession& session, std::function<void()> redraw)
    : session_(session), redraw_(std::move(redraw)) {}

void WindowsKeyboard::flush() {
  keys_.reset();
  session_.takeInterrupt();
  FlushConsoleInputBuffer(static_cast<HANDLE>(session_.keyboard()));
}

void WindowsKeyboard::beginLine() { session_.beginKeyWait(); }

void WindowsKeyboard::endLine() { session_.endKeyWait(); }

Key WindowsKeyboard::waitKey() {
  if (keys_.hasKey()) return keys_.takeKey();
  if (ended_) return Key{KeyName::EndOfInput, 0};

  KeyWait<WindowsSession> wait(session_);
  auto input = static_cast<HANDLE>(session_.keyboard());
  HANDLE handles[2] = {input, static_cast<HANDLE>(session_.wakeEvent())};
  // Without a wake event the keyboard is waited on alone: a null handle in the array would fail
  // the wait, and a failed wait counts as the end of input.
  DWORD count = handles[1] != nullptr ? 2 : 1;
  for (;;) {
    DWORD woken = WaitForMultipleObjects(count, handles, FALSE, INFINITE);
    // Asked before the result is judged, because the wait names only the lowest signalled handle:
    // with the keyboard and the wake event both signalled, it reports the keyboard.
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
    // ReadConsoleInputW would block on an empty buffer, out of the wake event's reach.
    if (available == 0) continue;
    INPUT_RECORD records[kRecordChunk];
    DWORD got = 0;
    // Records past the array stay in the console's buffer: of 100, this takes 64, and the other 36
    // keep the handle signalled for the next wait.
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

ByteStream::Event StandardInputStream::wait(char& byte) {
  if (session_.takeInterrupt()) return Event::Interrupt;
  auto input = static_cast<HANDLE>(session_.keyboard());
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return Event::End;
  if (peek_ == Peek::Unasked) peek_ = GetFileType(input) == FILE_TYPE_PIPE ? Peek::Pipe : Peek::Never;
  // One look is good for as many reads as it found bytes: after finding 5, five calls read without
  // looking, and the sixth looks again.
  if (peek_ == Peek::Pipe && ready_ == 0) {
    DWORD available = 0;
    if (!PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr)) {
      // A pipe whose writer has gone: its end. One the host cannot look into (wine's for a
      // pipe of the system below it) is read as it comes, and an interrupt waits for its data.
      if (GetLastError() == ERROR_BROKEN_PIPE) return Event::End;
      peek_ = Peek::Never;
    } else if (available == 0) {
      if (session_.wakeEvent() != nullptr) {
        WaitForSingleObject(static_cast<HANDLE>(session_.wakeEvent()), kPipePollMilliseconds);
      } else {
        Sleep(kPipePollMilliseconds);
      }
      return Event::Nothing;
    } else {
      ready_ = available;
    }
  }
  DWORD got = 0;
  if (!ReadFile(input, &byte, 1, &got, nullptr) || got == 0) return Event::End;
  if (ready_ > 0) --ready_;
  return Event::Byte;
}

}  // namespace vexlomar
