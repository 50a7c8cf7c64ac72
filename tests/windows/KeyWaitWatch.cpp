// Runs a console program in this console and tells the end-to-end harness when it waits for
// a key, the way the harness tells it for the Linux program from the terminal's line settings:
//
//   keywait-watch.exe FILE PROGRAM [ARGUMENT...]
//
// The program gets this process's console and standard handles. While it runs, FILE (a path
// of the system below wine, reached through its Z: drive, as PROGRAM may be) holds two
// numbers: how many key waits have begun, and 1 while one goes on, else 0. A key wait is the
// console's keyboard out of its processed mode, in which Ctrl-C is a signal, and taking
// window events: the program switches to that only while it waits for a key. This process ends with the program's exit
// code. It ignores the console's interrupts: they are the program's.
//
//   keywait-watch.exe --hold-desktop
//
// only holds on to wine's desktop until it is ended. Wine ends the process that keeps its
// desktop a few seconds after its last user; started again from within a run, that process
// takes the keys the run was to get. Held from outside the runs, it stays.
#include <windows.h>

#include <string>

namespace {

BOOL WINAPI ignore(DWORD) { return TRUE; }

// A command line that hands each argument over as it is.
std::wstring quoted(const std::wstring& argument) {
  std::wstring out = L"\"";
  int backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(static_cast<size_t>(c == L'"' ? backslashes * 2 + 1 : backslashes), L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(static_cast<size_t>(backslashes * 2), L'\\');
  return out + L"\"";
}

// A path of the system below wine as its Z: drive shows it.
std::wstring throughDriveZ(const wchar_t* path) {
  std::wstring out = path[0] == L'/' ? L"Z:" + std::wstring(path) : std::wstring(path);
  for (wchar_t& c : out) {
    if (c == L'/') c = L'\\';
  }
  return out;
}

void report(const std::wstring& file, int waits, bool waiting) {
  HANDLE out = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, 0,
                           nullptr);
  if (out == INVALID_HANDLE_VALUE) return;
  std::string text = std::to_string(waits) + (waiting ? " 1" : " 0");
  DWORD written = 0;
  WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(out);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 2 && std::wstring(argv[1]) == L"--hold-desktop") {
    GetDesktopWindow();
    Sleep(INFINITE);
  }
  if (argc < 3) return 125;
  std::wstring file = throughDriveZ(argv[1]);
  std::wstring program = throughDriveZ(argv[2]);
  std::wstring commandLine = quoted(program);
  for (int i = 3; i < argc; ++i) commandLine += L" " + quoted(argv[i]);
  SetConsoleCtrlHandler(ignore, TRUE);
  report(file, 0, false);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &started)) {
    return 126;
  }
  CloseHandle(started.hThread);
  HANDLE keyboard = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
  bool waiting = false;
  int waits = 0;
  while (WaitForSingleObject(started.hProcess, 2) == WAIT_TIMEOUT) {
    DWORD mode = 0;
    if (keyboard == INVALID_HANDLE_VALUE || !GetConsoleMode(keyboard, &mode)) continue;
    // The program's own modes ask for window events; a console still setting itself up may
    // show a mode of nothing at all.
    bool now = (mode & ENABLE_PROCESSED_INPUT) == 0 && (mode & ENABLE_WINDOW_INPUT) != 0;
    if (now == waiting) continue;
    waiting = now;
    if (waiting) ++waits;
    report(file, waits, waiting);
  }
  if (waiting) report(file, waits, false);
  DWORD code = 1;
  GetExitCodeProcess(started.hProcess, &code);
  return static_cast<int>(code);
}
