#include "console/RedirectedConsole.h"

#include <string>

#include "console/PcScreen.h"

namespace vexlomar {

void RedirectedConsole::writeChars(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() + 2);
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte == 10 || byte == 13) {
      bytes += "\r\n";
    } else {
      bytes.push_back(c);
    }
    if (byte == 9) {
      streamColumn_ += kTabWidth - (streamColumn_ - 1) % kTabWidth;
    } else if (byte >= 10 && byte <= 13) {
      streamColumn_ = 1;
    } else {
      ++streamColumn_;
    }
  }
  if (!bytes.empty()) output_.write(bytes);
}

// A first run whose output goes to a log is answered on the terminal: the questions are shown
// there too.
void RedirectedConsole::writeDialog(std::string_view text) {
  putOnScreen(text);
  writeChars(text);
}

// The echo ends its row on the screen; the stream gets the accepted line with its line end.
void RedirectedConsole::acceptLine(std::string_view line) {
  putOnScreen("\r");
  writeChars(line);
  lineEnd();
}

void RedirectedConsole::refresh() {
  output_.flush();
  Console::refresh();
}

void RedirectedConsole::flushOutput() { output_.flush(); }

}  // namespace vexlomar
