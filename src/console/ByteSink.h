#pragma once

#include <string>
#include <string_view>

namespace vexlomar {

// What became of the bytes given to a ByteSink.
struct SinkOutcome {
  enum class Kind {
    Written,     // every byte went out
    ReaderGone,  // a pipe whose reader stopped reading
    Failed,      // refused: a full disk, a stream that is not open for writing, a device error
  };
  Kind kind = Kind::Written;
  std::string cause;  // for Failed: the host's words for it, such as "No space left on device"
};

// Standard output when it is not the screen. A sink may hold what it is given until flush,
// which comes at the end of each screen: before every wait for a key, once the banner is
// written, and at the end of the run.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // A failure does not stop the run: its files matter more than its log. After the first
  // one the sink takes no more bytes, so what did arrive is a whole beginning.
  virtual void write(std::string_view bytes) = 0;
  virtual void flush() {}
  // Ends the stream (anything still held goes out) and says whether every byte arrived.
  virtual SinkOutcome finish() {
    flush();
    return {};
  }
};

}  // namespace vexlomar
