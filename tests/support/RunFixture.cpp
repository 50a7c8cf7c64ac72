/*
 * Runs the whole program against in-memory files, scripted keys and a recording display, then
 * reports what it left behind. Names given to the file helpers are placed under /board/, and the
 * host's current directory is that same folder. run() builds the channels and console anew and
 * keeps them, so row(), colourAt() and screen() need a run first. The host's files, the lock and
 * the keys are not reset between runs.
 */
#include "support/RunFixture.h"

#include <bit>
#include <cstdint>

#include "console/RedirectedConsole.h"
#include "console/ScreenConsole.h"

namespace vexlomar {

namespace {
const std::string kBoard = "/board/";
}

RunFixture::RunFixture(bool redirectOutput) : redirect_(redirectOutput) { host.setCurrentDirectory("/board"); }

void RunFixture::put(const std::string& name, std::string_view bytes) { host.writeFile(kBoard + name, bytes); }
std::string RunFixture::get(const std::string& name) const { return host.readFile(kBoard + name); }
bool RunFixture::has(const std::string& name) const { return host.isFile(kBoard + name); }
void RunFixture::setReadOnly(const std::string& name) { host.setReadOnly(kBoard + name); }
void RunFixture::makeDirectory(const std::string& name) { host.makeDirectory(kBoard + name); }

void RunFixture::putConfig(std::string_view dir, std::string_view name, std::string_view colour, std::string_view sysop,
                           std::string_view bbs, std::string_view data, std::string_view pause) {
  // Seven lines in parameter order, each ended by CR LF. An empty argument still writes its blank
  // line, so the later settings keep their places.
  std::string config;
  for (std::string_view line : {dir, name, colour, sysop, bbs, data, pause}) {
    config.append(line);
    config.append("\r\n");
  }
  put("vexlomar.cfg", config);
}

void RunFixture::putCounter(float value) { put("tagpos.dat", counterBytes(value)); }

float RunFixture::counter() const {
  std::string bytes = get("tagpos.dat");
  // A shorter file is padded with zero bytes and a longer one cut, so the loop below can index
  // four bytes.
  bytes.resize(4, '\0');
  std::uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= std::uint32_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  return std::bit_cast<float>(bits);
}

int RunFixture::run() {
  // Each run is a new process: new channels, a new screen, the generator from its start.
  sink_.text.clear();
  sink_.flushed.clear();
  files_ = std::make_unique<FileChannels>(host);
  if (redirect_) {
    console_ = std::make_unique<RedirectedConsole>(display_, sink_);
  } else {
    console_ = std::make_unique<ScreenConsole>(display_);
  }
  random = RandomGenerator();
  RunDriver driver(*console_, *files_, lock, keys, random, personWatching);
  int status = driver.run();
  cause_ = driver.cause();
  return status;
}

std::string RunFixture::row(int row) const {
  std::string text = console_->screen().rowText(row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

int RunFixture::colourAt(int row, int column) const { return console_->screen().cell(row, column).colour; }

const ScreenModel& RunFixture::screen() const { return console_->screen(); }

std::string counterBytes(float value) {
  auto bits = std::bit_cast<std::uint32_t>(value);
  std::string bytes(4, '\0');
  // Lowest byte first, the order counter() reads back: 1.0f has the bits 3F800000 and is stored as
  // 00 00 80 3F.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(bits >> (8 * i));
  return bytes;
}

}  // namespace vexlomar
