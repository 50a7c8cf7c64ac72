#include "platform/windows/WindowsKeyboard.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string_view>
#include <thread>

#include "platform/windows/WindowsSession.h"

namespace vexlomar {
namespace {

void send(HANDLE pipe, std::string_view bytes) {
  DWORD written = 0;
  WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

DWORD unread(HANDLE pipe) {
  DWORD available = 0;
  PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr);
  return available;
}

// Standard input from a pipe whose writer is slow: each byte is a key once it comes and not
// read before its key is asked for, and the writer's end is the end of input.
TEST(StandardInputStream, BytesAreKeysAsTheyArriveThenTheInputEnds) {
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  HANDLE previous = GetStdHandle(STD_INPUT_HANDLE);
  SetStdHandle(STD_INPUT_HANDLE, readEnd);
  {
    WindowsSession session;
    StandardInputStream input(session);
    StreamKeyboard keyboard(input);
    EXPECT_FALSE(session.stdinIsConsole());
    std::thread writer([writeEnd] {
      Sleep(100);
      send(writeEnd, "a\r");
      Sleep(100);
      send(writeEnd, "\x1b\xE1\x03");
      CloseHandle(writeEnd);
    });
    EXPECT_EQ(keyboard.waitKey(), (Key{KeyName::Character, 'a'}));
    EXPECT_EQ(unread(readEnd), 1u);
    EXPECT_EQ(keyboard.waitKey(), (Key{KeyName::Enter, 0}));
    EXPECT_EQ(keyboard.waitKey(), (Key{KeyName::Esc, 0}));
    EXPECT_EQ(keyboard.waitKey(), (Key{KeyName::Character, 0xE1}));  // a byte, not UTF-8
    EXPECT_EQ(keyboard.waitKey(), (Key{KeyName::Break, 0}));
    EXPECT_EQ(keyboard.waitKey(), (Key{KeyName::EndOfInput, 0}));
    EXPECT_EQ(keyboard.waitKey(), (Key{KeyName::EndOfInput, 0}));
    writer.join();
  }
  SetStdHandle(STD_INPUT_HANDLE, previous);
  CloseHandle(readEnd);
}

}  // namespace
}  // namespace vexlomar
