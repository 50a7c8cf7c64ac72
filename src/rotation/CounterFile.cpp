/*
 * Keeps one float as record 1 of a file on channel 1, turning it to and from four bytes on the
 * way. Reading leaves the channel open, so that a later store can write through the same opening;
 * open_ carries that from one call to the next.
 */
#include "rotation/CounterFile.h"

#include <bit>
#include <cstdint>

namespace vexlomar {

namespace {

constexpr int kChannel = 1;
constexpr std::int32_t kRecord = 1;

// The byte order is the file's, not the host's.
void encode(float value, unsigned char (&bytes)[4]) {
  auto bits = std::bit_cast<std::uint32_t>(value);
  // Lowest byte first: 1.0f has the bits 0x3F800000 and is written as 00 00 80 3F.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
}

float decode(const unsigned char (&bytes)[4]) {
  std::uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= std::uint32_t{bytes[i]} << (8 * i);
  return std::bit_cast<float>(bits);
}

}  // namespace

void CounterFile::ensureCounterFile(std::string_view searchResult) {
  if (searchResult != kCounterFoundName) createHoldingOne();
}

void CounterFile::openCounter() {
  files_.openRecordFile(kCounterFileName, kChannel);
  open_ = true;
}

float CounterFile::readCounter() {
  unsigned char bytes[4];
  files_.readRecord(kChannel, kRecord, bytes, sizeof bytes);
  return decode(bytes);
}

void CounterFile::writeCounter(float value) {
  unsigned char bytes[4];
  encode(value, bytes);
  files_.writeRecord(kChannel, kRecord, bytes, sizeof bytes);
}

void CounterFile::checkWritable() {
  if (open_) files_.checkWritable(kChannel);
}

void CounterFile::closeCounter() {
  open_ = false;
  files_.closeChannel(kChannel);
}

void CounterFile::storeCounter(const CounterUpdate& update) {
  if (update.madeAnew || !open_) {
    // The counter may still be open from its reading, and channel 1 must be given up before the
    // file is opened anew on it.
    closeCounter();
    files_.openRecordFile(kCounterFileName, kChannel, update.madeAnew ? FoundFiles::replaced : FoundFiles::kept);
    open_ = true;
  }
  writeCounter(update.value);
  closeCounter();
}

void CounterFile::createHoldingOne() {
  openCounter();
  writeCounter(1.0f);
  closeCounter();
}

}  // namespace vexlomar
