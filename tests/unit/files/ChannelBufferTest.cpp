/*
 * Checks the two lowest steps of writing: writeWhole, which hands bytes to a host file and turns
 * the host's answer into an error number, and ChannelBuffer, which holds bytes until they fill it.
 * A scripted file stands in for the host, so that each answer can be paired with any number of
 * bytes taken.
 */
#include "files/ChannelBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/RunError.h"

namespace vexlomar {
namespace {

// A file whose every write takes a set number of bytes and answers a set status.
class ScriptedFile : public HostFile {
 public:
  ScriptedFile(HostStatus status, std::size_t takes) : status_(status), takes_(takes) {}
  std::uint64_t sizeAtOpening() const override { return 0; }
  bool readOnly() const override { return false; }
  HostStatus readAt(std::uint64_t, void*, std::size_t, std::size_t& got) override {
    got = 0;
    return HostStatus::Ok;
  }
  HostStatus writeAt(std::uint64_t, const void*, std::size_t length, std::size_t& written) override {
    // The count taken and the status are set apart from each other, so the file can answer Ok and
    // still have taken 3 bytes of 8.
    written = std::min(length, takes_);
    return status_;
  }
  HostStatus sync() override { return HostStatus::Ok; }
  HostStatus takeRightsOf(const HostFile&) override { return HostStatus::Ok; }
  HostStatus close() override { return HostStatus::Ok; }

 private:
  HostStatus status_;
  std::size_t takes_;
};

struct WriteCase {
  const char* name;
  HostStatus status;
  std::size_t takes;
  int error;
};

// One rule for every write of the layer: a write the host stopped part way filled the disk,
// whatever it answered; one it refused whole is the answer's error.
TEST(ChannelBufferTest, AWriteCutShortIsDiskFullWhateverTheHostAnswers) {
  const WriteCase cases[] = {
      {"whole", HostStatus::Ok, 8, 0},
      {"part way, Ok", HostStatus::Ok, 3, kDiskFull},
      {"part way, Busy", HostStatus::Busy, 3, kDiskFull},
      {"nothing, Ok", HostStatus::Ok, 0, kDiskFull},
      {"nothing, Busy", HostStatus::Busy, 0, kPermissionDenied},
      {"nothing, DiskFull", HostStatus::DiskFull, 0, kDiskFull},
      {"nothing, AccessDenied", HostStatus::AccessDenied, 0, kPathFileAccessError},
  };
  for (const WriteCase& testCase : cases) {
    ScriptedFile file(testCase.status, testCase.takes);
    // Starting away from zero shows that the offset is advanced, not set: 3 bytes taken must leave
    // 103, even when the call fails.
    std::uint64_t offset = 100;
    EXPECT_EQ(writeWhole(file, offset, "abcdefgh", 8).error(), testCase.error) << testCase.name;
    EXPECT_EQ(offset, 100 + testCase.takes) << testCase.name << ": moved past what the host took";
  }
}

TEST(ChannelBufferTest, HeldBytesGoOutWhenTheBufferFillsAndAtFlush) {
  ScriptedFile file(HostStatus::Ok, 1000);
  ChannelBuffer buffer;
  buffer.resize(4);
  EXPECT_EQ(buffer.append(file, "abc", 3).error(), 0);
  EXPECT_EQ(buffer.fileOffset, 0u) << "held";
  // One byte of "def" fills the buffer and four bytes go out, which leaves "ef" held at position
  // 2.
  EXPECT_EQ(buffer.append(file, "def", 3).error(), 0);
  EXPECT_EQ(buffer.fileOffset, 4u) << "a full buffer is handed on";
  EXPECT_EQ(buffer.position, 2u);
  EXPECT_EQ(buffer.flush(file).error(), 0);
  EXPECT_EQ(buffer.fileOffset, 6u);
  // The buffer is empty after the flush, so the ten bytes need not pass through it: the offset
  // goes from 6 to 16 and nothing is held.
  EXPECT_EQ(buffer.append(file, "0123456789", 10).error(), 0);
  EXPECT_EQ(buffer.fileOffset, 16u) << "more than a buffer goes straight on";
  EXPECT_EQ(buffer.position, 0u);
}

}  // namespace
}  // namespace vexlomar
