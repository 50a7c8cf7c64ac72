#include "terminal/KeyDialect.h"

namespace vexlomar {

namespace {

constexpr int kVt102 = 6;

bool namesSt(std::string_view name) { return name == "st" || name.starts_with("st-") || name.starts_with("stterm"); }

bool namesLinuxConsole(std::string_view name) { return name == "linux" || name.starts_with("linux-"); }

// The terminal descriptions whose keyboard is the SCO layout (F1 to F12 as ESC [ M to ESC [ X).
bool namesScoKeyboard(std::string_view name) {
  bool consoleWithNumber = name.starts_with("cons") && name.size() > 4 && name[4] >= '0' && name[4] <= '9';
  return name.ends_with("-sco") || name.starts_with("scoansi") || consoleWithNumber;
}

}  // namespace

bool csiPIsDelete(std::optional<int> deviceClass, std::string_view terminalName) {
  // Every terminal that answers with another class sends Delete as ESC [ 3 ~ and ESC [ P, if
  // at all, for a function key.
  if (deviceClass && *deviceClass != kVt102) return false;
  if (namesLinuxConsole(terminalName) || namesScoKeyboard(terminalName)) return false;
  // Of the VT102 class, st is the one that sends ESC [ P: taken for it unless the name says
  // otherwise. Before any answer only the name can say it is st.
  return deviceClass.has_value() || namesSt(terminalName);
}

}  // namespace vexlomar
