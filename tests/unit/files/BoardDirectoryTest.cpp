// Whole runs over a board directory in memory that the run does not have to itself: crowded
// with other files, failing to be read, or changed under the run between its look at a name
// and its creation of the file.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/RedirectedConsole.h"
#include "support/MemoryDirectoryLock.h"
#include "support/RunFixture.h"

namespace vexlomar {
namespace {

const std::string kList = "First\r\nSecond\r\nThird\r\n\r\n";
const std::string kVictim = "/elsewhere/victim";
const std::string kVictimBytes = "not the run's to write\r\n";

std::string bulletin(const std::string& tagline) {
  return " \r\n^4Quorvane taglines by ^7Grimsparrow\r\n \r\n^5 " + tagline +
         "\r\n \r\n^5Brought to you by: ^2The Board\r\n%pa\r\n";
}

// The closing line of the error stop on redirected output, without its code address.
bool endsWithError(const std::string& output, const std::string& message) {
  return output.find("\r\n" + message + " in module VEXLOMAR at address ") != std::string::npos && output.size() >= 2 &&
         output.substr(output.size() - 2) == "\r\n";
}

// Keys from a script; before the n-th key is handed over, something else happens on the disk.
class KeyboardWithAnAside final : public Keyboard {
 public:
  KeyboardWithAnAside(Keyboard& keys, int atKey, std::function<void()> aside)
      : keys_(keys), atKey_(atKey), aside_(std::move(aside)) {}
  Key waitKey() override {
    if (++waits_ == atKey_) aside_();
    return keys_.waitKey();
  }
  void flush() override { keys_.flush(); }

 private:
  Keyboard& keys_;
  int atKey_;
  std::function<void()> aside_;
  int waits_ = 0;
};

// --- A crowded directory ---------------------------------------------------------------

// Names are compared before anything is asked of an entry, and the directory is listed once:
// the thousand other files cost neither an inspection each nor a listing per operation.
TEST(CrowdedBoard, AWholeRunListsTheDirectoryOnceAndInspectsOnlyWhatMatches) {
  for (bool listingTellsKinds : {false, true}) {
    SCOPED_TRACE(listingTellsKinds ? "listing tells kinds" : "listing tells names only");
    RunFixture board;
    board.putConfig();
    board.put("VEXLOMAR.DAT", kList);
    board.putCounter(2);
    board.put("BULLET1.ASC", "yesterday");
    for (int i = 0; i < 1000; ++i) board.put("upload" + std::to_string(i) + ".zip", "");
    board.makeDirectory("Tagpos.Dat.d");  // a name that comes close without matching
    board.host.setListingTellsKinds(listingTellsKinds);
    ASSERT_EQ(board.run(), 0) << board.output();
    EXPECT_EQ(board.get("bullet1.asc"), bulletin("Second"));
    EXPECT_FALSE(board.has("BULLET1.ASC"));
    EXPECT_EQ(board.counter(), 3.0f);
    // One more look once the new bulletin is in place: whether the old one's other spelling
    // is still there beside it, as on a disk that tells letter case apart.
    EXPECT_EQ(board.host.listCalls(), 2u);
    // A look for each search and opening that matched, not one for each of the thousand.
    EXPECT_LE(board.host.inspectCalls(), 12u);
  }
}

// After the set-up dialog the run starts over with a fresh look: the SysOp may have put the
// tagline list in place while answering.
TEST(CrowdedBoard, TheSetUpDialogIsFollowedByAFreshListing) {
  MemoryFileSystem host;
  host.setCurrentDirectory("/board");
  ScriptedKeyboard keys;
  keys.enter().line("bullet1");
  for (int i = 0; i < 5; ++i) keys.enter();
  // The list appears while the last answer is typed.
  KeyboardWithAnAside keyboard(keys, static_cast<int>(keys.remaining()),
                               [&] { host.writeFile("/board/VEXLOMAR.DAT", kList); });
  FileChannels files(host);
  NullDisplay display;
  StringByteSink output;
  RedirectedConsole console(display, output);
  RandomGenerator random;
  MemoryDirectoryLock lock;
  ASSERT_EQ(RunDriver(console, files, lock, keyboard, random, false).run(), 0) << output.text;
  EXPECT_EQ(output.text.find("Vexlomar.dat not found."), std::string::npos) << output.text;
  EXPECT_TRUE(host.isFile("/board/bullet1.asc"));
}

// --- A directory that cannot be read ---------------------------------------------------

// A listing that fails is never taken for an empty directory: the configuration would look
// missing, and the set-up dialog would write over it.
TEST(UnreadableBoard, AFailedListingStopsTheRunAndTheConfigurationStays) {
  struct {
    HostStatus fault;
    const char* message;
  } cases[] = {
      {HostStatus::Other, "Path/File access error"},  // the read itself failed, as EOVERFLOW
      {HostStatus::AccessDenied, "Path/File access error"},
      {HostStatus::TooManyFiles, "Too many files"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    RunFixture board;
    board.putConfig();
    board.put("VEXLOMAR.DAT", kList);
    board.putCounter(2);
    const std::string config = board.get("vexlomar.cfg");
    board.host.setFault("/board", c.fault);
    EXPECT_EQ(board.run(), 255);
    EXPECT_TRUE(endsWithError(board.output(), c.message)) << board.output();
    EXPECT_EQ(board.output().find("Path to create bulletin"), std::string::npos) << "no set-up dialog";
    EXPECT_EQ(board.get("vexlomar.cfg"), config);
    EXPECT_EQ(board.counter(), 2.0f);
    EXPECT_EQ(board.keys.waits(), 0);
  }
}

// --- Files planted between a look and the new file's arrival ----------------------------

// A file the run makes because it found none takes its name in one step that refuses a taken
// name: whatever appears there in the gap, a file or a link to a file elsewhere, is refused
// with "Path/File access error" and neither it nor what it leads to is written. A file the
// run writes anew over one it found replaces the entry itself: a link planted there goes,
// and what it led to is untouched.
TEST(PlantedFiles, WhatAppearsBeforeTheNewFileArrivesIsNeverWrittenThrough) {
  struct Gap {
    const char* name;
    std::function<void(RunFixture&)> prepare;
    const char* created;  // the name the run's new file takes
    bool refused;         // else the planted entry is replaced
  } gaps[] = {
      {"the bulletin, written anew",
       [](RunFixture& b) {
         b.putCounter(2);
         b.put("bullet1.asc", "yesterday");
       },
       "bullet1.asc", false},
      {"the counter, when it is missing", [](RunFixture&) {}, "tagpos.dat", true},
      {"the counter, on a reset at the end of the list", [](RunFixture& b) { b.putCounter(4); }, "tagpos.dat", false},
      {"the configuration, after the set-up dialog",
       [](RunFixture& b) {
         for (int i = 0; i < 7; ++i) b.keys.enter();
       },
       "vexlomar.cfg", true},
  };
  for (const Gap& gap : gaps) {
    for (bool link : {false, true}) {
      SCOPED_TRACE(std::string(gap.name) + (link ? ", a link planted" : ", a file planted"));
      RunFixture board;
      if (std::string(gap.created) != "vexlomar.cfg") board.putConfig();
      board.put("VEXLOMAR.DAT", kList);
      gap.prepare(board);
      board.host.writeFile(kVictim, kVictimBytes);
      const std::string planted = std::string("/board/") + gap.created;
      board.host.setBeforeReplace([&, done = false](const std::string&, const std::string& to) mutable {
        if (done || to != planted) return;
        done = true;
        if (link) {
          board.host.makeLink(to, kVictim);
        } else {
          board.host.writeFile(to, kVictimBytes);
        }
      });
      int status = board.run();
      EXPECT_EQ(board.host.readFile(kVictim), kVictimBytes);
      if (gap.refused) {
        EXPECT_EQ(status, 255);
        EXPECT_TRUE(endsWithError(board.output(), "Path/File access error")) << board.output();
        if (!link) {
          EXPECT_EQ(board.host.readFile(planted), kVictimBytes) << "the planted file is left as it was";
        }
      } else {
        EXPECT_EQ(status, 0) << board.output();
        EXPECT_TRUE(board.host.isFile(planted)) << "the run's own file, not a link";
        EXPECT_NE(board.host.readFile(planted), kVictimBytes);
      }
    }
  }
}

// A link found under the bulletin's name is deleted with the old bulletin; the new one is a
// file of its own, and what the link led to is untouched.
TEST(PlantedFiles, ALinkInPlaceOfTheBulletinIsReplacedNotFollowed) {
  RunFixture board;
  board.putConfig();
  board.put("VEXLOMAR.DAT", kList);
  board.putCounter(2);
  board.host.writeFile(kVictim, kVictimBytes);
  board.host.makeLink("/board/BULLET1.ASC", kVictim);
  ASSERT_EQ(board.run(), 0) << board.output();
  EXPECT_EQ(board.host.readFile(kVictim), kVictimBytes);
  EXPECT_FALSE(board.host.exists("/board/BULLET1.ASC"));
  EXPECT_EQ(board.get("bullet1.asc"), bulletin("Second"));
}

// --- New files left behind -------------------------------------------------------------

// A killed run leaves the new file it was writing beside the board file: a dot-file no name
// finds. The next run that writes that name removes it; other dot-files stay.
TEST(LeftNewFiles, AreNeverFoundAndGoWithTheNextRunThatWritesTheirName) {
  RunFixture board;
  board.putConfig();
  board.put("VEXLOMAR.DAT", kList);
  board.putCounter(2);
  board.put(".bullet1.asc~31337", "a killed run's bulletin");
  board.put(".TAGPOS.DAT~7", "\x01\x02");
  board.put(".vexlomar.cfg~7", "a killed set-up's answers");
  board.put(".profile", "the SysOp's own");
  ASSERT_EQ(board.run(), 0) << board.output();
  EXPECT_EQ(board.get("bullet1.asc"), bulletin("Second"));
  EXPECT_EQ(board.counter(), 3.0f);
  EXPECT_EQ(board.host.names("/board"), (std::vector<std::string>{".profile", ".vexlomar.cfg~7", "VEXLOMAR.DAT",
                                                                  "bullet1.asc", "tagpos.dat", "vexlomar.cfg"}));
}

TEST(RefusedBoard, StopsWithPermissionDeniedBeforeAnythingIsLookedAt) {
  RunFixture board;
  board.putConfig();
  board.put("VEXLOMAR.DAT", kList);
  board.host.setFacts("/board", {EntryFacts::Kind::Directory, 1000, 1000, 0777, {}, false});
  EXPECT_EQ(board.run(), 255);
  EXPECT_TRUE(endsWithError(board.output(), "Permission denied")) << board.output();
  EXPECT_EQ(board.host.listCalls(), 0u);
  EXPECT_FALSE(board.has("tagpos.dat"));
}

// Root reads what the configuration names, so a configuration another user could change is
// refused as the board would be; root's own is used.
TEST(RefusedBoard, AsRootAConfigurationAnotherUserOwnsIsRefused) {
  for (std::uint32_t owner : {1000u, 0u}) {
    SCOPED_TRACE(owner);
    RunFixture board;
    board.putConfig();
    board.put("VEXLOMAR.DAT", kList);
    board.host.setRunner(0);
    board.host.setFacts("/board", {EntryFacts::Kind::Directory, 0, 0, 0755, {}, false});
    board.host.setFacts("/board/vexlomar.cfg", {EntryFacts::Kind::File, owner, 0, 0644, {}, false});
    if (owner == 0) {
      EXPECT_EQ(board.run(), 0) << board.output();
      continue;
    }
    EXPECT_EQ(board.run(), 255);
    EXPECT_TRUE(endsWithError(board.output(), "Permission denied")) << board.output();
    EXPECT_FALSE(board.has("tagpos.dat"));
  }
}

}  // namespace
}  // namespace vexlomar
