#include "files/FileChannels.h"

#include <gtest/gtest.h>

#include "unit/files/FileChannelsFixture.h"

namespace vexlomar {
namespace {

// --- Deleting and finding --------------------------------------------------------------

TEST_F(FileChannelsTest, DeleteFileRemovesEveryMatchingPlainFile) {
  fs.writeFile(at("a.bak"), "");
  fs.writeFile(at("B.BAK"), "");
  fs.writeFile(at("c.dat"), "");
  fs.makeDirectory(at("d.bak"));
  files.deleteFile("*.bak");
  EXPECT_EQ(fs.names(kBoard), (std::vector<std::string>{"c.dat", "d.bak"}));
  files.deleteFile("C.DAT");
  EXPECT_EQ(errorOf([&] { files.deleteFile("c.dat"); }), kFileNotFound);
  EXPECT_EQ(errorOf([&] { files.deleteFile("d.bak"); }), kFileNotFound);
  EXPECT_EQ(errorOf([&] { files.deleteFile("nodir\\x"); }), kPathNotFound);
  EXPECT_EQ(errorOf([&] { files.deleteFile("sub\\"); }), kBadFileName);
}

// A kept listing the host contradicts is renewed: a file found gone when the layer asks about
// it is not found again later, next to the file the layer made in its place.
TEST_F(FileChannelsTest, AListingTheHostContradictsIsReadAgain) {
  fs.writeFile(at("TAGPOS.DAT"), "old");
  EXPECT_EQ(files.findFile("tagpos.dat"), "TAGPOS.DAT");
  ASSERT_EQ(fs.remove(at("TAGPOS.DAT")), HostStatus::Ok);  // behind the layer's back
  files.openForOutput("tagpos.dat", 1);
  files.writeLine(1, "new");
  files.closeChannel(1);
  files.openForInput("tagpos.dat", 2);
  EXPECT_EQ(files.readLine(2), "new");
}

// Opening a file to write it anew looks at the old one once: its kind and rights decide both
// where the new file goes and whether the old one may be replaced.
TEST_F(FileChannelsTest, WritingAFileAnewAsksAboutTheOldOneOnce) {
  fs.writeFile(at("bullet1.asc"), "yesterday");
  files.findFile("*.*");  // the listing is kept from here on
  std::size_t before = fs.inspectCalls();
  files.openForOutput("bullet1.asc", 1, kDefaultBufferLength, FoundFiles::replaced);
  EXPECT_EQ(fs.inspectCalls() - before, 1u);
  files.writeLine(1, "today");
  files.closeChannel(1);
  EXPECT_EQ(fs.readFile(at("bullet1.asc")), "today\r\n");
}

TEST_F(FileChannelsTest, DeleteFileRefusesWithoutDeletingAnything) {
  fs.writeFile(at("a.bak"), "");
  fs.writeFile(at("b.bak"), "");
  fs.writeFile(at("c.bak"), "");
  files.openForInput("b.bak", 1);
  EXPECT_EQ(errorOf([&] { files.deleteFile("*.bak"); }), kFileAlreadyOpen);
  files.closeChannel(1);
  fs.setReadOnly(at("c.bak"));
  EXPECT_EQ(errorOf([&] { files.deleteFile("*.bak"); }), kPathFileAccessError);
  EXPECT_EQ(fs.names(kBoard).size(), 3u);

  fs.setReadOnly(at("c.bak"), false);
  fs.setFault(at("a.bak"), HostStatus::AccessDenied);
  EXPECT_EQ(errorOf([&] { files.deleteFile("a.bak"); }), kPathFileAccessError);
  fs.setFault(at("a.bak"), HostStatus::Busy);
  EXPECT_EQ(errorOf([&] { files.deleteFile("a.bak"); }), kFileNotFound);
}

TEST_F(FileChannelsTest, FindFileReportsTheFirstPlainFileInUpperCase8Dot3Form) {
  EXPECT_EQ(files.findFile("tagpos.dat"), "");
  fs.writeFile(at("tagpos.dat"), "");
  files.forgetListings();  // changed behind the layer's back
  EXPECT_EQ(files.findFile("tagpos.dat"), "TAGPOS.DAT");
  fs.setReadOnly(at("tagpos.dat"));
  EXPECT_EQ(files.findFile("TagPos.Dat"), "TAGPOS.DAT");
  EXPECT_EQ(errorOf([&] { files.findFile("BULLETIN1.ASC"); }), kBadFileName);
  EXPECT_EQ(errorOf([&] { files.findFile("nodir\\x"); }), kPathNotFound);

  fs.writeFile(at("sub/zz.dat"), "");
  fs.writeFile(at("sub/Abcdefghij"), "");
  fs.writeFile(at("sub/.hidden"), "");
  fs.makeDirectory(at("sub/aa.dat"));
  files.forgetListings();  // changed behind the layer's back
  EXPECT_EQ(files.findFile("sub\\*.dat"), "ZZ.DAT");
  EXPECT_EQ(files.findFile("sub\\"), "ZZ.DAT") << "a name beyond 8.3 is not the board's";
  EXPECT_EQ(files.findFile("SUB/abcdefghij"), "");
  EXPECT_EQ(files.findFile("sub\\aa.dat"), "") << "directories never match";

  fs.writeFile(at("only/.tagpos"), "");
  fs.makeDirectory(at("only/dir"));
  files.forgetListings();  // changed behind the layer's back
  EXPECT_EQ(files.findFile("only\\*.*"), "") << "hidden files never match";
  EXPECT_EQ(files.findFile("only/"), "");
}

TEST_F(FileChannelsTest, ANineCharacterNameDenotesTheCutName) {
  files.openForOutput("ABCDEFGHI", 1);
  files.closeChannel(1);
  EXPECT_TRUE(fs.isFile(at("ABCDEFGH.I")));
  EXPECT_EQ(files.findFile("abcdefgh.i"), "ABCDEFGH.I");
  EXPECT_EQ(files.findFile("C:"), "ABCDEFGH.I");
}

}  // namespace
}  // namespace vexlomar
