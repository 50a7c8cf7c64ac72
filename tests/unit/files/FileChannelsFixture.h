#pragma once

// The file layer over an in-memory disk whose current directory is a board directory.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/RunError.h"
#include "files/FileChannels.h"
#include "support/ChannelProbe.h"
#include "support/ErrorOf.h"
#include "support/MemoryFileSystem.h"

namespace vexlomar {

inline const std::string kBoard = "/home/sysop/board";

inline std::string at(const std::string& name) { return kBoard + "/" + name; }
// The new file a channel writes beside the named one until its closing puts it in place.
inline std::string beside(const std::string& name) { return kBoard + "/." + name + "~4242"; }

class FileChannelsTest : public ::testing::Test {
 protected:
  FileChannelsTest() { fs.setCurrentDirectory(kBoard); }

  std::vector<std::string> readAllLines(FileChannels& channels, int channel) {
    std::vector<std::string> lines;
    std::string reused = "left over from before";  // the form a long list is read with
    for (;;) {
      int error = errorOf([&] {
        channels.readLine(channel, reused);
        lines.push_back(reused);
      });
      if (error != 0) {
        EXPECT_EQ(error, kInputPastEndOfFile);
        EXPECT_EQ(errorOf([&] { channels.readLine(channel); }), kInputPastEndOfFile) << "the end stays";
        return lines;
      }
    }
  }

  MemoryFileSystem fs;
  FileChannels files{fs};
};

}  // namespace vexlomar
