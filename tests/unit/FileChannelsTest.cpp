/*
 * Pins down the behaviour of FileChannels over an in-memory host file system: line input, buffered
 * output, opening, fixed-size records, deleting and finding. Tests prepare host files through fs,
 * act through numbered channels using DOS-style names, and then compare the returned data, the
 * host files or the error number that errorOf() extracts, where 0 means no error. Faults, space
 * limits and refused open modes are set on the host, so each failure can be placed at a chosen
 * step. Output is buffered, so many tests close a channel before they look at the file.
 */
#include "text/FileChannels.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/RunError.h"
#include "support/ErrorOf.h"
#include "support/MemoryFileSystem.h"

namespace vexlomar {
namespace {

const std::string kBoard = "/home/sysop/board";

// Host paths are absolute and use '/', while the channel calls get names as the program would
// write them, resolved against the current directory. Keeping the two apart lets a test see which
// host file a name led to.
std::string at(const std::string& name) { return kBoard + "/" + name; }

// The order of the members matters: files holds on to fs, so fs has to be built first and
// destroyed last. Tests that need another input block size, or want to see the destructor at work,
// make their own FileChannels on the same fs.
class FileChannelsTest : public ::testing::Test {
 protected:
  FileChannelsTest() { fs.setCurrentDirectory(kBoard); }

  // Reads until the first error and returns the lines before it. A line is stored only if
  // readLine() did not throw, so the failing call adds nothing. The string starts with old text to
  // show that a read replaces the content, even for an empty line, and the second overload is then
  // tried at the end of the file.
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

// --- Reading lines ---------------------------------------------------------------------

struct LineCase {
  std::string bytes;
  std::vector<std::string> lines;
};

TEST_F(FileChannelsTest, ReadLineFollowsTheLineRulesWhereverTheBlocksEnd) {
  using namespace std::string_literals;
  // The cases together give these rules. CR ends a line and an LF straight after it is swallowed.
  // An LF elsewhere is data, and it makes a directly following CR data too: "A\n\r\rB" gives
  // "A\n\r" and "B", because only the second CR ends the line. NUL is dropped before the rules
  // apply, so LF NUL CR still counts as LF CR. 0x1A ends the file wherever it stands, and text
  // before it without a CR is still a line, while nothing before it gives no line at all.
  const LineCase cases[] = {
      {"A\r\n\r\nB", {"A", "", "B"}},
      {"A\nB\r\n", {"A\nB"}},
      {"A\n\rB\r\n", {"A\n\rB"}},
      {"A\n\n\rB\rC", {"A\n\n\rB", "C"}},
      {"A\n\r\rB", {"A\n\r", "B"}},
      {"\nA\r", {"\nA"}},
      {"A\rB", {"A", "B"}},
      {"A\r\rB", {"A", "", "B"}},
      {"A\r\n\x1A" "B\r\n", {"A"}},
      {"A\r\x1A" "B", {"A"}},
      {"ab\x1A\r\n", {"ab"}},
      {"\x1A" "A\r\n", {}},
      {"", {}},
      {"\r", {""}},
      {"\r\n", {""}},
      {"A\r\n\r", {"A", ""}},
      {"A\r\n", {"A"}},
      {"A\0B\r\n"s, {"AB"}},
      {"\0"s, {""}},
      {"A\n\0\rB\r"s, {"A\n\rB"}},
      {"A\r\0B\r\n"s, {"A", "B"}},
      {"\x1B[1m\t\x7F\xFF\r\n", {"\x1B[1m\t\x7F\xFF"}},
  };
  // Small blocks split pairs such as CR LF and LF CR between two fetches, so the reader has to
  // remember the previous byte across them. The largest block holds each case whole, and the
  // results must be the same.
  for (std::size_t block : {1u, 2u, 3u, 5u, 65536u}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::PrintToString(c.bytes) + " in blocks of " + std::to_string(block));
      fs.writeFile(at("list.dat"), c.bytes);
      FileChannels channels(fs, block);
      channels.openForInput("list.dat", 2);
      EXPECT_EQ(readAllLines(channels, 2), c.lines);
    }
  }
}

TEST_F(FileChannelsTest, NothingAtOrBehindTheEndMarkIsFetched) {
  std::string bytes = "A\r\n\x1A";
  bytes += std::string(100000, 'x');
  fs.writeFile(at("list.dat"), bytes);
  // The line, its CR LF and the mark fill exactly one block of four bytes. A second fetch could
  // only come from reading past the mark, either to finish the line or on one of the repeated
  // calls at the end.
  FileChannels channels(fs, 4);
  channels.openForInput("list.dat", 1);
  EXPECT_EQ(channels.readLine(1), "A");
  EXPECT_EQ(errorOf([&] { channels.readLine(1); }), kInputPastEndOfFile);
  EXPECT_EQ(errorOf([&] { channels.readLine(1); }), kInputPastEndOfFile);
  EXPECT_EQ(fs.readCalls(), 1u) << "one block held the line and the mark";
}

TEST_F(FileChannelsTest, LinesUpTo32766CharactersAreRead) {
  std::string longest(kMaxLineLength, 'x');
  std::string withNuls = longest;
  withNuls.insert(100, std::string(10, '\0'));  // dropped bytes do not count
  for (std::size_t block : {1000u, 65536u}) {
    // The first line has exactly the permitted length. The second has ten NULs more, which are
    // dropped, so it reaches the limit again; the LF CR after it is data and adds two characters,
    // 32766 + 2 = 32768, which is too long.
    fs.writeFile(at("list.dat"), longest + "\r\n" + withNuls + "\n\rz\r\n");
    FileChannels channels(fs, block);
    channels.openForInput("list.dat", 1);
    EXPECT_EQ(channels.readLine(1), longest);
    EXPECT_EQ(errorOf([&] { channels.readLine(1); }), kIllegalFunctionCall) << "LF CR makes it 32768";

    // One character over the limit fails even though the file ends there without a CR.
    fs.writeFile(at("long.dat"), longest + "y");
    channels.openForInput("long.dat", 2);
    EXPECT_EQ(errorOf([&] { channels.readLine(2); }), kIllegalFunctionCall);
  }
}

TEST_F(FileChannelsTest, ReadLineNeedsAnInputChannel) {
  fs.writeFile(at("a.dat"), "A\r\n");
  files.openForOutput("out.dat", 1);
  files.openRecordFile("a.dat", 2);
  // An output channel answers as if its end were reached, whereas a record channel is the wrong
  // mode. A number that is unopened (3) or out of range (0 and 256) gives one and the same error.
  EXPECT_EQ(errorOf([&] { files.readLine(1); }), kInputPastEndOfFile);
  EXPECT_EQ(errorOf([&] { files.readLine(2); }), kBadFileMode);
  EXPECT_EQ(errorOf([&] { files.readLine(3); }), kBadFileNameOrNumber);
  EXPECT_EQ(errorOf([&] { files.readLine(0); }), kBadFileNameOrNumber);
  EXPECT_EQ(errorOf([&] { files.readLine(256); }), kBadFileNameOrNumber);
}

// --- Writing lines ---------------------------------------------------------------------

TEST_F(FileChannelsTest, WriteLineAddsCrLfAndClosingAddsNothing) {
  files.openForOutput("bull.asc", 1);
  files.writeLine(1, "abc");
  // Control bytes pass through unchanged, including the mark that ends input. The lengths are
  // given because a literal would otherwise stop at its NUL: 5 bytes for the first line, 6 + 2 for
  // the second and 2 for the empty one make 15.
  files.writeLine(1, std::string("\x1A\0\r\n^4", 6));
  files.writeLine(1, "");
  files.closeChannel(1);
  EXPECT_EQ(fs.readFile(at("bull.asc")), std::string("abc\r\n\x1A\0\r\n^4\r\n\r\n", 15));
}

TEST_F(FileChannelsTest, OutputReplacesTheOldContentOnlyWhenDataIsHandedOver) {
  fs.writeFile(at("bull.asc"), std::string(100, 'o'));
  files.openForOutput("BULL.ASC", 1);
  EXPECT_EQ(fs.readFile(at("bull.asc")).size(), 100u) << "not cut at opening";
  files.writeLine(1, "X");
  files.closeChannel(1);
  EXPECT_EQ(fs.readFile(at("bull.asc")), "X\r\n");

  // With no line written, closing still cuts the old content. Opening for output and closing again
  // therefore empties a file.
  files.openForOutput("bull.asc", 1);
  files.closeChannel(1);
  EXPECT_EQ(fs.readFile(at("bull.asc")), "");
}

TEST_F(FileChannelsTest, OutputIsBufferedAndArrivesWholeAndInOrder) {
  const std::string line44 = "Quorvane Tags BBS 1234567890 abcdefghijklmno";
  ASSERT_EQ(line44.size(), 44u);
  // The third argument is the buffer size. "short" with CR LF takes 7 of the 20 bytes and stays in
  // memory, hence no write calls yet.
  files.openForOutput("vexlomar.cfg", 1, 20);
  files.writeLine(1, "short");
  EXPECT_EQ(fs.writeCalls(), 0u);
  files.writeLine(1, line44);  // fills and hands over the buffer, then writes the rest directly
  // The first 13 characters fill the buffer (7 + 13 = 20) and the other 31 go out directly. The CR
  // LF of this line is still buffered, so it is missing from the file until the channel closes.
  EXPECT_EQ(fs.readFile(at("vexlomar.cfg")), "short\r\n" + line44.substr(0, 13) + line44.substr(13));
  files.writeLine(1, "x");
  files.closeChannel(1);
  EXPECT_EQ(fs.readFile(at("vexlomar.cfg")), "short\r\n" + line44 + "\r\nx\r\n");

  files.openForOutput("big.asc", 2);
  // Each line takes 12 bytes with its CR LF, 1200 in all. Two buffers of 512 have gone out and the
  // last 176 bytes wait for the close.
  for (int i = 0; i < 100; ++i) files.writeLine(2, "0123456789");  // 1200 bytes
  EXPECT_EQ(fs.readFile(at("big.asc")).size(), 1024u) << "two full 512-byte buffers";
  files.closeChannel(2);
  EXPECT_EQ(fs.readFile(at("big.asc")).size(), 1200u);
}

TEST_F(FileChannelsTest, WriteLineNeedsAnOutputChannel) {
  fs.writeFile(at("a.dat"), "");
  files.openForInput("a.dat", 1);
  files.openRecordFile("b.dat", 2);
  EXPECT_EQ(errorOf([&] { files.writeLine(1, "x"); }), kBadFileMode);
  EXPECT_EQ(errorOf([&] { files.writeLine(2, "x"); }), kBadFileMode);
  EXPECT_EQ(errorOf([&] { files.writeLine(3, "x"); }), kBadFileNameOrNumber);
  EXPECT_EQ(fs.readFile(at("a.dat")), "");
}

TEST_F(FileChannelsTest, APartialWriteIsDiskFullAndClosesTheChannel) {
  // The ten bytes of the line fit the default buffer, so writeLine() succeeds and the shortage
  // shows only at the close. The five bytes that fitted stay in the file, and the channel is freed
  // although the call failed.
  fs.setSpaceLeft(5);
  files.openForOutput("bull.asc", 1);
  files.writeLine(1, "abcdefgh");
  EXPECT_EQ(errorOf([&] { files.closeChannel(1); }), kDiskFull);
  EXPECT_FALSE(files.isOpen(1));
  EXPECT_EQ(fs.readFile(at("bull.asc")), "abcde");

  // A four-byte buffer forces a hand-over inside writeLine(), so here the error comes from the
  // write itself. The channel must be closed by it and the host handle given back.
  files.openForOutput("long.asc", 2, 4);
  EXPECT_EQ(errorOf([&] { files.writeLine(2, "0123456789"); }), kDiskFull);
  EXPECT_FALSE(files.isOpen(2));
  EXPECT_EQ(fs.openHandles(), 0u);
}

TEST_F(FileChannelsTest, RefusedTransfersMapToTheirErrors) {
  fs.writeFile(at("a.dat"), "A\r\n");
  fs.writeFile(at("b.dat"), "");
  // A transfer fault leaves opening alone and strikes at the first read or write. For output that
  // means the close, since the single byte and its CR LF are still in the buffer.
  fs.setTransferFault(at("a.dat"), HostStatus::Busy);
  fs.setTransferFault(at("b.dat"), HostStatus::AccessDenied);
  files.openForInput("a.dat", 1);
  EXPECT_EQ(errorOf([&] { files.readLine(1); }), kPermissionDenied);
  files.openForOutput("b.dat", 2);
  files.writeLine(2, "x");
  EXPECT_EQ(errorOf([&] { files.closeChannel(2); }), kPathFileAccessError);
  // This open works only because the failed close released channel 2; an output channel still on
  // b.dat would give kFileAlreadyOpen.
  files.openRecordFile("b.dat", 3);
  char bytes[4] = {};
  EXPECT_EQ(errorOf([&] { files.readRecord(3, 1, bytes, 4); }), kPathFileAccessError);
  EXPECT_EQ(errorOf([&] { files.writeRecord(3, 1, bytes, 4); }), kPathFileAccessError);
}

TEST_F(FileChannelsTest, EndOfRunClosesEveryChannelWithItsBufferWritten) {
  {
    // Nothing is closed by hand in this block: the destructor has to write the buffered line,
    // create no extra content in the empty file and release all three handles.
    FileChannels channels(fs);
    channels.openForOutput("bull.asc", 1);
    channels.writeLine(1, "kept");
    channels.openForOutput("empty.asc", 2);
    fs.writeFile(at("list.dat"), "x\r\n");
    channels.openForInput("list.dat", 3);
  }
  EXPECT_EQ(fs.readFile(at("bull.asc")), "kept\r\n");
  EXPECT_EQ(fs.readFile(at("empty.asc")), "");
  EXPECT_EQ(fs.openHandles(), 0u);

  files.openForOutput("full.asc", 1);
  files.writeLine(1, "no room");
  files.openForOutput("other.asc", 2);
  files.writeLine(2, "other");
  // Space is removed only after both lines are buffered, so the failures arise inside
  // closeAllQuietly(), which must swallow them and still free both channels.
  fs.setSpaceLeft(0);
  files.closeAllQuietly();  // the failure of one does not stop the others
  EXPECT_FALSE(files.isOpen(1));
  EXPECT_FALSE(files.isOpen(2));
  EXPECT_EQ(fs.openHandles(), 0u);
}

// --- Opening ---------------------------------------------------------------------------

TEST_F(FileChannelsTest, OpeningChecksNameAndChannelFirst) {
  fs.writeFile(at("a.dat"), "");
  const std::vector<std::function<void(std::string_view, int)>> opens = {
      [&](std::string_view n, int c) { files.openForInput(n, c); },
      [&](std::string_view n, int c) { files.openForOutput(n, c); },
      [&](std::string_view n, int c) { files.openRecordFile(n, c); },
  };
  // Channel 9 is taken in advance. Opening b.dat on it must report the channel as in use, even for
  // input, where b.dat does not exist; so the channel is checked before the file is looked up.
  files.openForInput("a.dat", 9);
  for (const auto& open : opens) {
    EXPECT_EQ(errorOf([&] { open("", 1); }), kBadFileNameOrNumber);
    EXPECT_EQ(errorOf([&] { open("a.dat", 0); }), kBadFileNameOrNumber);
    EXPECT_EQ(errorOf([&] { open("a.dat", 256); }), kBadFileNameOrNumber);
    EXPECT_EQ(errorOf([&] { open("b.dat", 9); }), kFileAlreadyOpen);
    EXPECT_EQ(errorOf([&] { open("*.dat", 1); }), kBadFileName);
    EXPECT_EQ(errorOf([&] { open("a?.dat", 1); }), kBadFileName);
    EXPECT_EQ(errorOf([&] { open("sub\\", 1); }), kBadFileName);
    // Nine characters before a dot are refused, not shortened. Only a name without a dot is split
    // after its eighth character.
    EXPECT_EQ(errorOf([&] { open("BULLETIN1.ASC", 1); }), kBadFileName);
    EXPECT_EQ(errorOf([&] { open("E:a.dat", 1); }), kDeviceUnavailable);
    EXPECT_EQ(errorOf([&] { open("nodir\\a.dat", 1); }), kPathNotFound);
    // A plain file in the place of a directory counts as a missing path.
    EXPECT_EQ(errorOf([&] { open("a.dat\\b.dat", 1); }), kPathNotFound);
  }
  EXPECT_EQ(fs.names(kBoard), std::vector<std::string>{"a.dat"}) << "nothing created";
}

TEST_F(FileChannelsTest, InputNeedsAnExistingPlainFile) {
  fs.makeDirectory(at("dir.dat"));
  // An entry that exists but is neither a file nor a directory is refused for input like a
  // directory, not reported as missing.
  fs.makeOther(at("dev.dat"));
  EXPECT_EQ(errorOf([&] { files.openForInput("missing.dat", 1); }), kFileNotFound);
  EXPECT_EQ(errorOf([&] { files.openForInput("dir.dat", 1); }), kPathFileAccessError);
  EXPECT_EQ(errorOf([&] { files.openForInput("dev.dat", 1); }), kPathFileAccessError);
  EXPECT_EQ(errorOf([&] { files.openForOutput("dir.dat", 1); }), kPathFileAccessError);
  EXPECT_EQ(errorOf([&] { files.openRecordFile("dir.dat", 1); }), kPathFileAccessError);
  EXPECT_FALSE(files.isOpen(1));
}

TEST_F(FileChannelsTest, NamesMatchHostFilesWhateverTheirCase) {
  fs.writeFile(at("Misc/TagPos.Dat"), "abcd");
  fs.writeFile(at("Misc/tagpos.dat"), "efgh");
  fs.writeFile(at("Misc/bulletin1.asc"), "no 8.3 form");
  fs.writeFile(at("Misc/abcdefghijk"), "long");
  // Both spellings in Misc match this name, so the choice needs a fixed rule; "abcd" proves which
  // file was opened.
  files.openRecordFile("MISC\\tagpos.DAT", 1);  // "TagPos.Dat" comes first in byte order
  char bytes[4];
  files.readRecord(1, 1, bytes, 4);
  EXPECT_EQ(std::string(bytes, 4), "abcd");
  // Drive letter, mixed separators and letter case are all accepted. The host name abcdefghijk has
  // no dot and is matched through its split form, ABCDEFGH.IJK.
  files.openForInput("c:\\HOME\\sysop\\Board\\misc/ABCDEFGH.IJK", 2);
  EXPECT_EQ(files.readLine(2), "long");
  // The host file bulletin1.asc has no 8.3 form, so it cannot be reached under a shortened name
  // either.
  EXPECT_EQ(errorOf([&] { files.openForInput("misc\\bulletin.asc", 3); }), kFileNotFound);
  EXPECT_EQ(fs.names(at("Misc")).size(), 4u) << "no file created";
}

TEST_F(FileChannelsTest, NewFilesTakeTheCallersLetterCase) {
  files.openForOutput("Bullet1.Asc", 1);
  files.openRecordFile("tagpos.dat", 2);
  // The dotless name is cut to eight characters plus an extension of three, "LongBull" and "eti";
  // the rest is lost.
  files.openForOutput("LongBulletinName", 3);
  files.closeAllQuietly();
  EXPECT_EQ(fs.names(kBoard), (std::vector<std::string>{"Bullet1.Asc", "LongBull.eti", "tagpos.dat"}));
  EXPECT_EQ(fs.readFile(at("tagpos.dat")), "");
  // The new file keeps the caller's spelling on the host, but findFile() reports upper case.
  EXPECT_EQ(files.findFile("TAGPOS.DAT"), "TAGPOS.DAT");
}

TEST_F(FileChannelsTest, OutputConflictsWithEveryChannelOnTheFileAndInputOnlyWithOutput) {
  fs.writeFile(at("list.dat"), "A\r\n");
  // Input and record channels may share a file, and the letter case of the name does not hide that
  // it is the same one. Output tolerates no other channel on its file, whichever was opened first.
  files.openForInput("list.dat", 1);
  files.openForInput("LIST.DAT", 2);
  files.openRecordFile("list.dat", 3);
  EXPECT_EQ(errorOf([&] { files.openForOutput("List.Dat", 4); }), kFileAlreadyOpen);
  files.closeAllQuietly();

  files.openForOutput("bull.asc", 1);
  // The conflict is found on the resolved host file, so a detour through the parent directory does
  // not avoid it.
  EXPECT_EQ(errorOf([&] { files.openForInput("..\\board\\BULL.ASC", 2); }), kFileAlreadyOpen);
  EXPECT_EQ(errorOf([&] { files.openRecordFile("bull.asc", 2); }), kFileAlreadyOpen);
  EXPECT_EQ(errorOf([&] { files.openForOutput("bull.asc", 2); }), kFileAlreadyOpen);
  EXPECT_FALSE(files.isOpen(2));
}

TEST_F(FileChannelsTest, ReadOnlyFilesAreKeptEvenWhenTheHostWouldWriteThem) {
  fs.writeFile(at("tagpos.dat"), "\x01\x02\x03\x04");
  fs.setReadOnly(at("tagpos.dat"));
  EXPECT_EQ(errorOf([&] { files.openForOutput("tagpos.dat", 1); }), kPathFileAccessError);
  EXPECT_EQ(errorOf([&] { files.deleteFile("tagpos.dat"); }), kPathFileAccessError);
  // A record channel opens on a read-only file and can read it; the refusal comes with the first
  // write. Output and deletion are refused at once.
  files.openRecordFile("tagpos.dat", 2);
  char bytes[4];
  files.readRecord(2, 1, bytes, 4);
  EXPECT_EQ(std::string(bytes, 4), "\x01\x02\x03\x04");
  EXPECT_EQ(errorOf([&] { files.writeRecord(2, 1, "abcd", 4); }), kPathFileAccessError);
  files.openForInput("tagpos.dat", 3);
  EXPECT_EQ(fs.readFile(at("tagpos.dat")), "\x01\x02\x03\x04");
}

TEST_F(FileChannelsTest, ARefusedRecordFileFallsBackToWriteOnlyThenReadOnly) {
  fs.writeFile(at("a.dat"), "abcd");
  // With read-write refused, the channel opens for writing alone, so the write reaches the file
  // and the read fails.
  fs.refuseOpenMode(at("a.dat"), HostOpenMode::ReadWrite);
  files.openRecordFile("a.dat", 1);
  files.writeRecord(1, 1, "wxyz", 4);
  char bytes[4];
  EXPECT_EQ(errorOf([&] { files.readRecord(1, 1, bytes, 4); }), kPathFileAccessError);

  fs.writeFile(at("b.dat"), "abcd");
  fs.refuseOpenMode(at("b.dat"), HostOpenMode::ReadWrite);
  // Write is refused as well, which leaves reading as the last mode tried. Only when the host
  // denies all of them, as for c.dat, does opening itself fail.
  fs.refuseOpenMode(at("b.dat"), HostOpenMode::Write);
  files.openRecordFile("b.dat", 2);
  files.readRecord(2, 1, bytes, 4);
  EXPECT_EQ(errorOf([&] { files.writeRecord(2, 1, bytes, 4); }), kPathFileAccessError);

  fs.writeFile(at("c.dat"), "");
  fs.setFault(at("c.dat"), HostStatus::AccessDenied);
  EXPECT_EQ(errorOf([&] { files.openRecordFile("c.dat", 3); }), kPathFileAccessError);
  EXPECT_EQ(fs.readFile(at("a.dat")), "wxyz");
}

TEST_F(FileChannelsTest, HostRefusalsAtOpeningMapToTheirErrors) {
  fs.writeFile(at("busy.asc"), "");
  fs.setFault(at("busy.asc"), HostStatus::Busy);
  fs.writeFile(at("denied.asc"), "");
  fs.setFault(at("denied.asc"), HostStatus::AccessDenied);
  fs.writeFile(at("odd.asc"), "");
  fs.setFault(at("odd.asc"), HostStatus::Other);
  struct Row {
    const char* name;
    int input, output, record;
  };
  // Busy and AccessDenied map the same way for the three kinds of opening. Other has no single
  // meaning: the error then depends on which opening was tried.
  const Row rows[] = {
      {"busy.asc", kPermissionDenied, kPermissionDenied, kPermissionDenied},
      {"denied.asc", kPathFileAccessError, kPathFileAccessError, kPathFileAccessError},
      {"odd.asc", kFileNotFound, kTooManyFiles, kPathFileAccessError},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(errorOf([&] { files.openForInput(row.name, 1); }), row.input);
    EXPECT_EQ(errorOf([&] { files.openForOutput(row.name, 1); }), row.output);
    EXPECT_EQ(errorOf([&] { files.openRecordFile(row.name, 1); }), row.record);
  }
  // two.asc must exist beforehand, or the input case could fail as a missing file and not for want
  // of a handle. one.asc holds the single handle throughout.
  fs.writeFile(at("two.asc"), "");
  fs.setOpenFileLimit(1);
  files.openForOutput("one.asc", 1);
  EXPECT_EQ(errorOf([&] { files.openForOutput("two.asc", 2); }), kTooManyFiles);
  EXPECT_EQ(errorOf([&] { files.openForInput("two.asc", 2); }), kTooManyFiles);
  EXPECT_EQ(errorOf([&] { files.openRecordFile("two.asc", 2); }), kTooManyFiles);
}

// --- Records ---------------------------------------------------------------------------

TEST_F(FileChannelsTest, RecordsTransferExactlyTheBytesAskedFor) {
  files.openRecordFile("tagpos.dat", 1);
  // The array starts with ones so that the zeros must come from readRecord(): reading from an
  // empty file fills the buffer and raises no error.
  char zeros[4] = {1, 1, 1, 1};
  files.readRecord(1, 1, zeros, 4);
  EXPECT_EQ(std::string(zeros, 4), std::string(4, '\0'));
  files.writeRecord(1, 1, "\x00\x00\x80\x3F", 4);
  EXPECT_EQ(fs.readFile(at("tagpos.dat")), std::string("\x00\x00\x80\x3F", 4));

  fs.writeFile(at("ten.dat"), "0123456789");
  files.openRecordFile("ten.dat", 2);
  files.writeRecord(2, 1, "abcd", 4);
  EXPECT_EQ(fs.readFile(at("ten.dat")), "abcd456789");
  // Records are 128 bytes apart whatever the transfer length, so record 2 starts at offset 128.
  // The file has 10 bytes, and 118 zero bytes fill the gap before the "z".
  files.writeRecord(2, 2, "z", 1);
  EXPECT_EQ(fs.readFile(at("ten.dat")), "abcd456789" + std::string(118, '\0') + "z");

  fs.writeFile(at("two.dat"), "ab");
  files.openRecordFile("two.dat", 3);
  char bytes[4] = {9, 9, 9, 9};
  // Two bytes exist and the other two are delivered as zeros. A record far behind the end reads as
  // zeros too, and neither read makes the file longer.
  files.readRecord(3, 1, bytes, 4);
  EXPECT_EQ(std::string(bytes, 4), std::string("ab\0\0", 4));
  files.readRecord(3, 1000000, bytes, 4);
  EXPECT_EQ(std::string(bytes, 4), std::string(4, '\0'));
  files.closeChannel(3);
  EXPECT_EQ(fs.readFile(at("two.dat")), "ab") << "never padded";
}

TEST_F(FileChannelsTest, RecordAccessChecksChannelNumberAndLength) {
  files.openRecordFile("tagpos.dat", 1);
  files.openForOutput("bull.asc", 2);
  // One byte more than a record, so the refused length of 129 still has memory behind it. The same
  // checks run for reading and writing: record numbers start at 1 and 128 is the longest transfer.
  char bytes[129] = {};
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
  fs.setSpaceLeft(2);
  EXPECT_EQ(errorOf([&] { files.writeRecord(1, 1, "abcd", 4); }), kDiskFull);
}

// --- Deleting and finding --------------------------------------------------------------

TEST_F(FileChannelsTest, DeleteFileRemovesEveryMatchingPlainFile) {
  fs.writeFile(at("a.bak"), "");
  fs.writeFile(at("B.BAK"), "");
  fs.writeFile(at("c.dat"), "");
  fs.makeDirectory(at("d.bak"));
  // The pattern ignores letter case and passes over the directory d.bak. Naming that directory
  // outright gives kFileNotFound, the same as no match.
  files.deleteFile("*.bak");
  EXPECT_EQ(fs.names(kBoard), (std::vector<std::string>{"c.dat", "d.bak"}));
  files.deleteFile("C.DAT");
  EXPECT_EQ(errorOf([&] { files.deleteFile("c.dat"); }), kFileNotFound);
  EXPECT_EQ(errorOf([&] { files.deleteFile("d.bak"); }), kFileNotFound);
  EXPECT_EQ(errorOf([&] { files.deleteFile("nodir\\x"); }), kPathNotFound);
  EXPECT_EQ(errorOf([&] { files.deleteFile("sub\\"); }), kBadFileName);
}

TEST_F(FileChannelsTest, DeleteFileRefusesWithoutDeletingAnything) {
  fs.writeFile(at("a.bak"), "");
  fs.writeFile(at("b.bak"), "");
  fs.writeFile(at("c.bak"), "");
  files.openForInput("b.bak", 1);
  // a.bak precedes the open b.bak, yet it must survive: the matches are checked before the first
  // one is deleted. The read-only c.bak later tests the same with the obstacle in last place.
  EXPECT_EQ(errorOf([&] { files.deleteFile("*.bak"); }), kFileAlreadyOpen);
  files.closeChannel(1);
  fs.setReadOnly(at("c.bak"));
  EXPECT_EQ(errorOf([&] { files.deleteFile("*.bak"); }), kPathFileAccessError);
  EXPECT_EQ(fs.names(kBoard).size(), 3u);

  fs.setReadOnly(at("c.bak"), false);
  fs.setFault(at("a.bak"), HostStatus::AccessDenied);
  EXPECT_EQ(errorOf([&] { files.deleteFile("a.bak"); }), kPathFileAccessError);
  // A busy file is reported here as not found, whereas opening a busy file gives
  // kPermissionDenied.
  fs.setFault(at("a.bak"), HostStatus::Busy);
  EXPECT_EQ(errorOf([&] { files.deleteFile("a.bak"); }), kFileNotFound);
}

TEST_F(FileChannelsTest, FindFileReportsTheFirstPlainFileInUpperCase8Dot3Form) {
  // No match is an empty answer, not an error; a bad name or a missing directory still raises one.
  EXPECT_EQ(files.findFile("tagpos.dat"), "");
  fs.writeFile(at("tagpos.dat"), "");
  EXPECT_EQ(files.findFile("tagpos.dat"), "TAGPOS.DAT");
  fs.setReadOnly(at("tagpos.dat"));
  EXPECT_EQ(files.findFile("TagPos.Dat"), "TAGPOS.DAT");
  EXPECT_EQ(errorOf([&] { files.findFile("BULLETIN1.ASC"); }), kBadFileName);
  EXPECT_EQ(errorOf([&] { files.findFile("nodir\\x"); }), kPathNotFound);

  fs.writeFile(at("sub/zz.dat"), "");
  fs.writeFile(at("sub/Abcdefghij"), "");
  fs.writeFile(at("sub/.hidden"), "");
  fs.makeDirectory(at("sub/aa.dat"));
  // The directory aa.dat sorts before zz.dat and must be skipped, not returned as the first match.
  EXPECT_EQ(files.findFile("sub\\*.dat"), "ZZ.DAT");
  // A path with no name after it matches any file in that directory, and the first in byte order
  // wins. deleteFile() refuses the same form with kBadFileName.
  EXPECT_EQ(files.findFile("sub\\"), "ABCDEFGH.IJ");
  EXPECT_EQ(files.findFile("SUB/abcdefghij"), "ABCDEFGH.IJ");
  EXPECT_EQ(files.findFile("sub\\aa.dat"), "") << "directories never match";

  fs.writeFile(at("only/.tagpos"), "");
  fs.makeDirectory(at("only/dir"));
  EXPECT_EQ(files.findFile("only\\*.*"), "") << "hidden files never match";
  EXPECT_EQ(files.findFile("only/"), "");
}

TEST_F(FileChannelsTest, ANineCharacterNameDenotesTheCutName) {
  files.openForOutput("ABCDEFGHI", 1);
  files.closeChannel(1);
  EXPECT_TRUE(fs.isFile(at("ABCDEFGH.I")));
  EXPECT_EQ(files.findFile("abcdefgh.i"), "ABCDEFGH.I");
  // A drive alone stands for the current directory on it, so the only file there is found.
  EXPECT_EQ(files.findFile("C:"), "ABCDEFGH.I");
}

}  // namespace
}  // namespace vexlomar
