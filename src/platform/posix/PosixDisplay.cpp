#include "platform/posix/PosixDisplay.h"

#include <sys/ioctl.h>

#include <string>

#include "platform/posix/DescriptorWrite.h"
#include "platform/posix/PosixSession.h"

namespace vexlomar {

PosixDisplay::PosixDisplay(int fd, PosixSession* session) : fd_(fd), session_(session) {}

void PosixDisplay::show(const ScreenModel& screen) {
  if (fd_ < 0) return;
  bool redraw = session_ != nullptr && session_->takeRedrawRequest();
  if (redraw) renderer_.requestFullRedraw();
  if (session_ != nullptr) {
    // Not every terminal takes the question in silence: everything is drawn again after it.
    if (session_->takeQuestionSent()) renderer_.requestFullRedraw();
    // A visible cursor is drawn in a style of the run's own, and put back as found at the end.
    if (screen.cursorShape() != CursorShape::Hidden) session_->noteCursorShown();
    // The first screen is drawn before the run knows whether it will ask the terminal about
    // its modes (a first run asks at its first question): the one cell drawn with auto-wrap
    // off waits for the next screen, so that the terminal still has auto-wrap as it found it.
    renderer_.holdBottomRightCell(firstScreen_ && session_->mayAskTerminal());
  }
  firstScreen_ = false;
  // A new size comes with a redraw request (SIGWINCH): the size is asked again only then.
  if (rows_ == 0 || redraw || session_ == nullptr) readSize();
  std::string bytes = renderer_.render(screen, rows_, columns_);
  // Told before the bytes go out, so that no way out leaves auto-wrap off.
  if (session_ != nullptr && renderer_.autoWrapChanged()) session_->noteAutoWrapOff();
  if (!bytes.empty()) writeAll(bytes);
}

void PosixDisplay::readSize() {
  rows_ = kScreenRows;
  columns_ = kScreenColumns;
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows_ = size.ws_row;
    columns_ = size.ws_col;
  }
}

void PosixDisplay::bell() {
  if (fd_ >= 0) writeAll("\a");
}

// A terminal that has gone away (hang-up, closed pipe) is no reason to fail the run: what
// cannot be shown is dropped.
void PosixDisplay::writeAll(std::string_view bytes) {
  [[maybe_unused]] int ignored = writeToDescriptor(fd_, bytes, kScreenStallMilliseconds);
}

}  // namespace vexlomar
