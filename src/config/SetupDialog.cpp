#include "config/SetupDialog.h"

#include <array>
#include <string>
#include <string_view>

#include "config/Settings.h"
#include "console/PcScreen.h"
#include "console/PromptedInput.h"

namespace vexlomar {

namespace {

constexpr int kChannel = 3;
constexpr std::size_t kBufferLength = 20;

constexpr std::array<std::string_view, 7> kPrompts = {
    "Path to create bulletin (ie.. C:\\RG\\MISC\\): ",
    "Filename to use (ie.. bullet1) no ext.: ",
    "Color for ansi output 0-9 (R for random): ",
    "SysOp name: ",
    "BBS Name: ",
    "Data file name (leave blank for default): ",
    "Pause string (blank = %PA): ",
};

}  // namespace

static_assert(std::tuple_size_v<SetupDialog::Answers> == kPrompts.size());

SetupDialog::Answers SetupDialog::ask() {
  console_.setColor(kDarkGrey);
  // Answers are stored as typed; what each means is for the reading side to decide.
  Answers answers;
  for (std::size_t i = 0; i < kPrompts.size(); ++i) answers[i] = promptLine(console_, keyboard_, kPrompts[i]);
  return answers;
}

void SetupDialog::store(const Answers& answers) {
  // Nothing reaches the disk before the last answer, so an interrupted dialog leaves no file.
  files_.openForOutput(kConfigFileName, kChannel, kBufferLength);
  for (const std::string& answer : answers) files_.writeLine(kChannel, answer);
  files_.closeChannel(kChannel);
}

}  // namespace vexlomar
