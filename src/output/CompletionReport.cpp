#include "output/CompletionReport.h"

#include "console/PcScreen.h"
#include "conversions/Conversions.h"

namespace vexlomar {

namespace {

constexpr std::string_view kLabel = "Wrote record #";
constexpr int kLabelWidth = 14;

// Where " to " starts. The digit-count table covers shown numbers from -9 to 999999; beyond
// it the number's text would run under " to ", so there " to " follows its last character.
int toColumn(float shown, std::string_view numberText) {
  if (shown > 999999.0f || shown < -9.0f) {
    return kLabelWidth - 1 + static_cast<int>(numberText.size());
  }
  int digits = shown > 99999 ? 6 : shown > 9999 ? 5 : shown > 999 ? 4 : shown > 99 ? 3 : shown > 9 ? 2 : 1;
  return digits + kLabelWidth;
}

}  // namespace

void CompletionReport::show(std::string_view bulletinFileName, std::string_view sysopName) {
  counter_.openCounter();
  float counter = counter_.readCounter();
  counter_.closeCounter();
  float shown = storeSingle(static_cast<long double>(counter) - 1);

  console_.setColor(kMagenta);
  console_.writeText("", true);
  if (console_.outputIsScreen()) {
    drawOnScreen(shown, bulletinFileName);
  } else {
    writeRedirected(shown, bulletinFileName);
  }
  console_.setColor(kLightBlue);
  console_.writeText("", true);
  std::string thanks = joinText(joinText("Thank you ", sysopName), " for using Quorvane Taglines!");
  console_.writeText(thanks, true);
  console_.setColor(kLightGrey);
}

void CompletionReport::drawOnScreen(float shown, std::string_view bulletinFileName) {
  console_.writeText(kLabel, true);
  int labelRow = console_.cursorRow() - 1;
  console_.setColor(kYellow);
  std::string number = formatNumber(shown);
  console_.moveCursor(labelRow, kLabelWidth - 1);
  console_.writeText(joinText(number, " "), true);
  console_.setColor(kMagenta);
  console_.moveCursor(labelRow, toColumn(shown, number));
  console_.writeText(joinText(" to ", bulletinFileName), false);
  console_.writeText(".", true);
}

// A stream cannot move back onto the label, so a redirected run gets the rows the screen
// ends up with: the label row with the number drawn over it, then " to ", the name and the
// point where the fit rule puts them.
void CompletionReport::writeRedirected(float shown, std::string_view bulletinFileName) {
  std::string number = formatNumber(shown);
  std::string row = joinText(joinText(kLabel.substr(0, kLabelWidth - 2), number), " ");
  std::size_t to = static_cast<std::size_t>(toColumn(shown, number));
  std::string item = joinText(" to ", bulletinFileName);
  // On the screen " to " is written from its column over the rest of the number's row, or,
  // when it does not fit there, on the row below, which leaves the number and its blank
  // standing. Cut this way, the stream's own fit rule puts the line end where the screen has it.
  if (item.size() <= static_cast<std::size_t>(kScreenColumns) + 1 - to) row.resize(to - 1, ' ');
  console_.writeChars(row);
  console_.writeText(item, false);
  console_.writeText(".", true);
}

}  // namespace vexlomar
