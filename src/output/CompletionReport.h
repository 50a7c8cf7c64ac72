#pragma once

#include <string>
#include <string_view>

#include "console/Console.h"
#include "rotation/CounterFile.h"

namespace vexlomar {

// The closing lines of every run: the record written, read back from the counter, and the
// thank-you line.
class CompletionReport {
 public:
  CompletionReport(Console& console, CounterFile& counter) : console_(console), counter_(counter) {}

  void show(std::string_view bulletinFileName, std::string_view sysopName);

 private:
  void drawOnScreen(float shown, std::string_view bulletinFileName);
  void writeRedirected(float shown, std::string_view bulletinFileName);

  Console& console_;
  CounterFile& counter_;
};

}  // namespace vexlomar
