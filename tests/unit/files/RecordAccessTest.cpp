/*
 * Covers reading and writing numbered records of 128 bytes, counted from 1. Reads past the end
 * give zero bytes and leave the file as it was. Writes can be read back through the channel at
 * once, but reach the named file only when the channel is closed.
 */
#include "files/FileChannels.h"

#include <gtest/gtest.h>

#include <functional>

#include "unit/files/FileChannelsFixture.h"

namespace vexlomar {
namespace {

// --- Records ---------------------------------------------------------------------------

TEST_F(FileChannelsTest, RecordsTransferExactlyTheBytesAskedFor) {
  files.openRecordFile("tagpos.dat", 1);
  // Filled with ones so that the zeros expected below must come from readRecord.
  char zeros[4] = {1, 1, 1, 1};
  files.readRecord(1, 1, zeros, 4);
  EXPECT_EQ(std::string(zeros, 4), std::string(4, '\0'));
  files.writeRecord(1, 1, "\x00\x00\x80\x3F", 4);
  EXPECT_FALSE(fs.exists(at("tagpos.dat"))) << "a new file has its name only once it is whole";
  files.readRecord(1, 1, zeros, 4);
  EXPECT_EQ(std::string(zeros, 4), std::string("\x00\x00\x80\x3F", 4)) << "read back from the new file";
  files.closeChannel(1);
  EXPECT_EQ(fs.readFile(at("tagpos.dat")), std::string("\x00\x00\x80\x3F", 4));

  fs.writeFile(at("ten.dat"), "0123456789");
  files.forgetListings();  // changed behind the layer's back
  files.openRecordFile("ten.dat", 2);
  files.writeRecord(2, 1, "abcd", 4);
  EXPECT_EQ(fs.readFile(at("ten.dat")), "0123456789") << "the old file stays whole until closing";
  files.writeRecord(2, 2, "z", 1);
  files.closeChannel(2);
  // Record 2 starts at offset 128. The file had 10 bytes, so 118 zero bytes fill the gap before
  // "z". Record 1 changed only its first four bytes.
  EXPECT_EQ(fs.readFile(at("ten.dat")), "abcd456789" + std::string(118, '\0') + "z");

  fs.writeFile(at("two.dat"), "ab");
  files.forgetListings();  // changed behind the layer's back
  files.openRecordFile("two.dat", 3);
  char bytes[4] = {9, 9, 9, 9};
  files.readRecord(3, 1, bytes, 4);
  EXPECT_EQ(std::string(bytes, 4), std::string("ab\0\0", 4));
  // Far beyond the two bytes of the file: the read succeeds with zeros, and the size stays the
  // same after closing.
  files.readRecord(3, 1000000, bytes, 4);
  EXPECT_EQ(std::string(bytes, 4), std::string(4, '\0'));
  files.closeChannel(3);
  EXPECT_EQ(fs.readFile(at("two.dat")), "ab") << "never padded";
}

TEST_F(FileChannelsTest, RecordAccessChecksChannelNumberAndLength) {
  files.openRecordFile("tagpos.dat", 1);
  files.openForOutput("bull.asc", 2);
  // One byte more than a record, so the call with length 129 still has a buffer that large.
  char bytes[129] = {};
  // Both directions are wrapped in one signature, so reading and writing must pass the same checks
  // with the same error numbers.
  for (auto access : {std::function<void(int, std::int32_t, std::size_t)>(
                          [&](int c, std::int32_t r, std::size_t n) { files.readRecord(c, r, bytes, n); }),
                      std::function<void(int, std::int32_t, std::size_t)>(
                          [&](int c, std::int32_t r, std::size_t n) { files.writeRecord(c, r, bytes, n); })}) {
    EXPECT_EQ(errorOf([&] { access(1, 0, 4); }), kBadRecordNumber);
    EXPECT_EQ(errorOf([&] { access(1, -1, 4); }), kBadRecordNumber);
    EXPECT_EQ(errorOf([&] { access(1, 1, 129); }), kBadRecordLength);
    EXPECT_EQ(errorOf([&] { access(1, 1, 128); }), 0);
    EXPECT_EQ(errorOf([&] { access(2, 1, 4); }), kBadFileMode);
    EXPECT_EQ(errorOf([&] { access(3, 1, 4); }), kBadFileNameOrNumber);
  }
  // Comes after the loop because its successful 128-byte write needs the space. The shortage must
  // show at the write itself, not first at closing.
  fs.setSpaceLeft(2);
  EXPECT_EQ(errorOf([&] { files.writeRecord(1, 1, "abcd", 4); }), kDiskFull);
}

}  // namespace
}  // namespace vexlomar
