#include "output/CompletionReport.h"

#include "conversions/Conversions.h"

namespace vexlomar {

namespace {

constexpr std::string_view kLabel = "Wrote record #";
constexpr int kLabelWidth = 14;
constexpr int kMagenta = 5, kLightGrey = 7, kLightBlue = 9, kYellow = 14;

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
    // A redirected run gets the lines the screen shows; the label is drawn over on the
    // screen only, since a stream cannot move back onto it.
    console_.writeText(mainLine(shown, bulletinFileName), true);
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

std::string CompletionReport::mainLine(float shown, std::string_view bulletinFileName) {
  std::string number = formatNumber(shown);
  std::string line(kLabel);
  auto place = [&line](std::size_t column, std::string_view text) {
    std::size_t at = column - 1;
    if (line.size() < at + text.size()) line.resize(at + text.size(), ' ');
    line.replace(at, text.size(), text);
  };
  place(kLabelWidth - 1, joinText(number, " "));
  std::size_t to = static_cast<std::size_t>(toColumn(shown, number));
  line.resize(to - 1);
  line += joinText(joinText(" to ", bulletinFileName), ".");
  return line;
}

}  // namespace vexlomar
