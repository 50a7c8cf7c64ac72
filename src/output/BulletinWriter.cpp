#include "output/BulletinWriter.h"

#include "base/RunError.h"
#include "conversions/Conversions.h"
#include "conversions/PictureFormatter.h"

namespace vexlomar {

namespace {
// Channel 1 holds the counter until the bulletin is whole and the counter is stored.
constexpr int kChannel = 3;
}  // namespace

void BulletinWriter::write(const Bulletin& bulletin) {
  // Only a file the search reports under exactly this name is made anew (the old one goes
  // once the new one is whole); a name with a directory part never compares equal, and the
  // file is then rewritten under its own name. Either way it is replaced in one step.
  bool found = files_.findFile(bulletin.path) == toUpper(bulletin.fileName);
  files_.openForOutput(bulletin.path, kChannel, kDefaultBufferLength, found ? FoundFiles::replaced : FoundFiles::kept);
  files_.writeLine(kChannel, " ");
  files_.writeLine(kChannel, "^4Quorvane taglines by ^7Grimsparrow");
  files_.writeLine(kChannel, " ");
  // The tagline is part of the picture, so its own field marks decide where the line ends.
  std::string colourLine;
  try {
    colourLine = formatUsing(joinText("^# ", bulletin.tagline), bulletin.colour);
  } catch (const RunError& error) {
    // The line up to the field that stopped the formatter still reaches the file; the run
    // then ends with the formatter's error.
    if (!error.partialText().empty()) files_.writeBytes(kChannel, error.partialText());
    throw;
  }
  files_.writeLine(kChannel, colourLine);
  files_.writeLine(kChannel, " ");
  files_.writeLine(kChannel, joinText("^5Brought to you by: ^2", trimRight(bulletin.bbsName)));
  files_.writeLine(kChannel, bulletin.pauseString);
  files_.closeChannel(kChannel);
}

}  // namespace vexlomar
