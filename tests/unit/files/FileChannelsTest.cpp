/*
 * Drives numbered channels over a disk in memory and compares both the error numbers and the files
 * left behind. Opening resolves the name and refuses conflicts; lines and records then go to a new
 * file beside the old one, and closing flushes that file and puts it in the old one's place. The
 * host can be told to refuse an opening, a transfer, a flush or a replacement, or to run out of
 * space. The layer keeps directory listings, so a test that changes the disk after the layer has
 * looked at it calls forgetListings before the next opening.
 */
#include "files/FileChannels.h"

#include <gtest/gtest.h>

#include <functional>

#include "unit/files/FileChannelsFixture.h"

namespace vexlomar {
namespace {

// --- Writing lines ---------------------------------------------------------------------

TEST_F(FileChannelsTest, WriteLineAddsCrLfAndClosingAddsNothing) {
  files.openForOutput("bull.asc", 1);
  files.writeLine(1, "abc");
  // The length of 6 is needed because the literal holds a zero byte. Control bytes and a line end
  // inside the text must pass through as they are: 5 bytes for the first line, 6 + 2 for this one
  // and 2 for the empty one make the 15 expected below.
  files.writeLine(1, std::string("\x1A\0\r\n^4", 6));
  files.writeLine(1, "");
  files.closeChannel(1);
  EXPECT_EQ(fs.readFile(at("bull.asc")), std::string("abc\r\n\x1A\0\r\n^4\r\n\r\n", 15));
}

TEST_F(FileChannelsTest, OutputReplacesTheOldContentWholeAtClosing) {
  fs.writeFile(at("bull.asc"), std::string(100, 'o'));
  files.openForOutput("BULL.ASC", 1);
  files.writeLine(1, std::string(600, 'X'));  // more than a buffer: handed to the host
  EXPECT_EQ(fs.readFile(at("bull.asc")), std::string(100, 'o')) << "the old file stays whole until closing";
  EXPECT_EQ(fs.replaceCalls(), 0u);
  files.closeChannel(1);
  EXPECT_EQ(fs.readFile(at("bull.asc")), std::string(600, 'X') + "\r\n");
  EXPECT_EQ(fs.names(kBoard), std::vector<std::string>{"bull.asc"}) << "nothing left beside it";
  EXPECT_EQ(fs.syncCalls(), 1u);

  // Opening for output and closing without a line still replaces the file, here with an empty one;
  // the 602 bytes from before must not survive.
  files.openForOutput("bull.asc", 1);
  files.closeChannel(1);
  EXPECT_EQ(fs.readFile(at("bull.asc")), "");
}

TEST_F(FileChannelsTest, OutputIsBufferedAndArrivesWholeAndInOrder) {
  const std::string line44 = "Quorvane Tags BBS 1234567890 abcdefghijklmno";
  ASSERT_EQ(line44.size(), 44u);
  // With a buffer of 20, "short" and its line end take 7 bytes and stay held, so the host has seen
  // no write yet.
  files.openForOutput("vexlomar.cfg", 1, 20);
  files.writeLine(1, "short");
  EXPECT_EQ(fs.writeCalls(), 0u);
  files.writeLine(1, line44);  // fills and hands over the buffer, then writes the rest directly
  // The first 13 bytes of the line fill the buffer and the other 31 go straight out. The line end
  // is still held, which is why the expected text stops without it.
  EXPECT_EQ(fs.readFile(beside("vexlomar.cfg")), "short\r\n" + line44.substr(0, 13) + line44.substr(13));
  EXPECT_FALSE(fs.exists(at("vexlomar.cfg"))) << "a new file has its name only once it is whole";
  files.writeLine(1, "x");
  files.closeChannel(1);
  EXPECT_EQ(fs.readFile(at("vexlomar.cfg")), "short\r\n" + line44 + "\r\nx\r\n");

  files.openForOutput("big.asc", 2);
  // Each line is 12 bytes with its line end. Of the 1200 bytes, 1024 have gone out and 176 wait in
  // the buffer until the channel is closed.
  for (int i = 0; i < 100; ++i) files.writeLine(2, "0123456789");  // 1200 bytes
  EXPECT_EQ(fs.readFile(beside("big.asc")).size(), 1024u) << "two full 512-byte buffers";
  files.closeChannel(2);
  EXPECT_EQ(fs.readFile(at("big.asc")).size(), 1200u);
}

TEST_F(FileChannelsTest, WriteLineNeedsAnOutputChannel) {
  fs.writeFile(at("a.dat"), "");
  files.openForInput("a.dat", 1);
  files.openRecordFile("b.dat", 2);
  // An open channel of the wrong kind is a mode error, while channel 3, which was not opened, is a
  // bad number.
  EXPECT_EQ(errorOf([&] { files.writeLine(1, "x"); }), kBadFileMode);
  EXPECT_EQ(errorOf([&] { files.writeLine(2, "x"); }), kBadFileMode);
  EXPECT_EQ(errorOf([&] { files.writeLine(3, "x"); }), kBadFileNameOrNumber);
  EXPECT_EQ(fs.readFile(at("a.dat")), "");
}

TEST_F(FileChannelsTest, APartialWriteIsDiskFullAndClosesTheChannel) {
  fs.setSpaceLeft(5);
  files.openForOutput("bull.asc", 1);
  // The ten bytes fit in the buffer, so this call succeeds; the lack of space shows at closing,
  // when the host takes just part of them.
  files.writeLine(1, "abcdefgh");
  EXPECT_EQ(errorOf([&] { files.closeChannel(1); }), kDiskFull);
  EXPECT_FALSE(isOpen(files, 1));
  EXPECT_TRUE(fs.names(kBoard).empty()) << "what did not fit is never a file";

  // A buffer of 4 forces bytes out during writeLine itself. The write fails there, and the layer
  // closes the channel on its own without waiting for closeChannel.
  files.openForOutput("long.asc", 2, 4);
  EXPECT_EQ(errorOf([&] { files.writeLine(2, "0123456789"); }), kDiskFull);
  EXPECT_FALSE(isOpen(files, 2));
  EXPECT_EQ(fs.openHandles(), 0u);
  fs.setSpaceLeft(3);
  fs.writeFile(at("old.asc"), "old");
  files.forgetListings();
  // The same failure over an existing file: the replacing belongs to closing, which this channel
  // does not reach, so the old bytes remain.
  files.openForOutput("old.asc", 3, 4);
  EXPECT_EQ(errorOf([&] { files.writeLine(3, "0123456789"); }), kDiskFull);
  EXPECT_EQ(fs.names(kBoard), std::vector<std::string>{"old.asc"});
  EXPECT_EQ(fs.readFile(at("old.asc")), "old") << "the old file stays as it was";
}

TEST_F(FileChannelsTest, RefusedTransfersMapToTheirErrors) {
  fs.writeFile(at("a.dat"), "A\r\n");
  fs.writeFile(at("b.dat"), "b");
  fs.setTransferFault(at("a.dat"), HostStatus::Busy);
  fs.setTransferFault(at("b.dat"), HostStatus::AccessDenied);
  files.openForInput("a.dat", 1);
  EXPECT_EQ(errorOf([&] { files.readLine(1); }), kPermissionDenied);
  // The faults are on transfers, not on opening, so the channel opens and the refusal shows at the
  // first read or write.
  files.openRecordFile("b.dat", 3);
  char bytes[4] = {};
  EXPECT_EQ(errorOf([&] { files.readRecord(3, 1, bytes, 4); }), kPathFileAccessError);
  EXPECT_EQ(errorOf([&] { files.writeRecord(3, 1, bytes, 4); }), kPathFileAccessError) << "the copy fails";
  // The record channel on b.dat has to go first, since opening the same file for output would be
  // refused while it is open.
  files.closeAllQuietly();
  // This fault is on the new file and not on b.dat, so it is the write at closing that is refused;
  // b.dat must keep its content and nothing may be left beside it.
  fs.setNewFileTransferFault(HostStatus::AccessDenied);
  files.openForOutput("b.dat", 2);
  files.writeLine(2, "x");
  EXPECT_EQ(errorOf([&] { files.closeChannel(2); }), kPathFileAccessError);
  EXPECT_EQ(fs.readFile(at("b.dat")), "b");
  EXPECT_EQ(fs.names(kBoard), (std::vector<std::string>{"a.dat", "b.dat"}));
}

// A flush to the disk, a close or the replacing that fails is a failure like a write's: the
// run stops with its error and the old file is there as it was.
TEST_F(FileChannelsTest, AFailedFlushCloseOrReplaceStopsAndKeepsTheOldFile) {
  // Each row holds the step to break as a function, called with the row's status to arm the fault
  // and with Ok to clear it. The error follows from the status and not from the step: no space is
  // kDiskFull at the flush, the close or the replacing alike.
  struct Fault {
    const char* name;
    std::function<void(HostStatus)> set;
    HostStatus status;
    int error;
  } faults[] = {
      {"flush, input/output error", [&](HostStatus s) { fs.setSyncFault(s); }, HostStatus::Other, kPathFileAccessError},
      {"flush, no space", [&](HostStatus s) { fs.setSyncFault(s); }, HostStatus::DiskFull, kDiskFull},
      {"close, input/output error", [&](HostStatus s) { fs.setCloseFault(s); }, HostStatus::Other,
       kPathFileAccessError},
      {"close, quota", [&](HostStatus s) { fs.setCloseFault(s); }, HostStatus::DiskFull, kDiskFull},
      {"replace, refused", [&](HostStatus s) { fs.setReplaceFault(s); }, HostStatus::AccessDenied,
       kPathFileAccessError},
      {"replace, held by another program", [&](HostStatus s) { fs.setReplaceFault(s); }, HostStatus::Busy,
       kPermissionDenied},
      {"replace, no space", [&](HostStatus s) { fs.setReplaceFault(s); }, HostStatus::DiskFull, kDiskFull},
      {"replace, input/output error", [&](HostStatus s) { fs.setReplaceFault(s); }, HostStatus::Other,
       kPathFileAccessError},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    fs.writeFile(at("bull.asc"), "old");
    fs.writeFile(at("tagpos.dat"), "1234tail");
    files.forgetListings();
    // Armed before the files are opened, and yet the openings and writes below succeed, because
    // these steps first happen at closing.
    fault.set(fault.status);
    files.openForOutput("bull.asc", 1);
    files.writeLine(1, "new");
    EXPECT_EQ(errorOf([&] { files.closeChannel(1); }), fault.error);
    // The record channel goes through the same closing as the line channel. Its write changes 4
    // bytes of 8, so a file written where it lies would show "abcdtail" in the check below.
    files.openRecordFile("tagpos.dat", 2);
    files.writeRecord(2, 1, "abcd", 4);
    EXPECT_EQ(errorOf([&] { files.closeChannel(2); }), fault.error);
    fault.set(HostStatus::Ok);
    EXPECT_EQ(fs.readFile(at("bull.asc")), "old");
    EXPECT_EQ(fs.readFile(at("tagpos.dat")), "1234tail");
    EXPECT_EQ(fs.names(kBoard), (std::vector<std::string>{"bull.asc", "tagpos.dat"}));
    // A failed closing must still give back its host handles, or the rows would pile them up.
    EXPECT_EQ(fs.openHandles(), 0u);
  }
}

// Once the new file has its name, only the folder's flush can fail: the error says what failed,
// and tells the caller that the file is in place, the old one gone with nothing left beside it.
TEST_F(FileChannelsTest, AFailedFolderFlushIsTheStoresErrorWithTheNewFileInPlace) {
  for (auto [status, error] :
       {std::pair{HostStatus::DiskFull, kDiskFull}, std::pair{HostStatus::Other, kPathFileAccessError}}) {
    SCOPED_TRACE(error);
    fs.writeFile(at("bull.asc"), "old");
    fs.writeFile(at("tagpos.dat"), "1234tail");
    files.forgetListings();
    // The fault stays armed for both closings, so each channel has to report it for itself.
    fs.setFolderFlushFault(status);
    files.openForOutput("bull.asc", 1);
    files.writeLine(1, "new");
    files.openRecordFile("tagpos.dat", 2);
    files.writeRecord(2, 1, "abcd", 4);
    for (int channel : {1, 2}) {
      try {
        files.closeChannel(channel);
        // Reached only if closeChannel returns normally. A plain check of the error number would
        // not do here, because the exception must also be asked whether the file is in place.
        ADD_FAILURE() << "channel " << channel << " closed without the failure";
      } catch (const RunError& failure) {
        EXPECT_EQ(failure.number(), error);
        EXPECT_TRUE(failure.fileInPlace());
      }
    }
    fs.setFolderFlushFault(HostStatus::Ok);
    EXPECT_EQ(fs.readFile(at("bull.asc")), "new\r\n");
    // The record replaced the first 4 bytes and the rest came over from the old file, which shows
    // that the new file began as a copy.
    EXPECT_EQ(fs.readFile(at("tagpos.dat")), "abcdtail");
    EXPECT_EQ(fs.names(kBoard), (std::vector<std::string>{"bull.asc", "tagpos.dat"}));
    EXPECT_EQ(files.findFile("bull.asc"), "BULL.ASC") << "the listing kept knows the new file";
  }
  // Any other failure of the stores says nothing is in place.
  fs.setSyncFault(HostStatus::DiskFull);
  files.openForOutput("bull.asc", 1);
  try {
    files.closeChannel(1);
    ADD_FAILURE() << "closed without the failure";
  } catch (const RunError& failure) {
    EXPECT_FALSE(failure.fileInPlace());
  }
}

TEST_F(FileChannelsTest, EndOfRunClosesEveryChannelWithItsBufferWritten) {
  {
    // A second layer in a block of its own, so that its destructor runs at the closing brace and
    // has to write what the channels still hold.
    FileChannels channels(fs);
    channels.openForOutput("bull.asc", 1);
    channels.writeLine(1, "kept");
    channels.openForOutput("empty.asc", 2);
    fs.writeFile(at("list.dat"), "x\r\n");
    // The openings above have already made the layer look at the directory, and list.dat was added
    // after that.
    channels.forgetListings();
    channels.openForInput("list.dat", 3);
  }
  EXPECT_EQ(fs.readFile(at("bull.asc")), "kept\r\n");
  EXPECT_EQ(fs.readFile(at("empty.asc")), "");
  EXPECT_EQ(fs.openHandles(), 0u);

  files.openForOutput("full.asc", 1);
  files.writeLine(1, "no room");
  files.openForOutput("other.asc", 2);
  files.writeLine(2, "other");
  // Both lines are in their buffers by now, so the space runs out at closing. The errors are
  // swallowed, but both channels and their handles must be freed.
  fs.setSpaceLeft(0);
  files.closeAllQuietly();  // the failure of one does not stop the others
  EXPECT_FALSE(isOpen(files, 1));
  EXPECT_FALSE(isOpen(files, 2));
  EXPECT_EQ(fs.openHandles(), 0u);
}

// --- Opening ---------------------------------------------------------------------------

TEST_F(FileChannelsTest, OpeningChecksNameAndChannelFirst) {
  fs.writeFile(at("a.dat"), "");
  // The three ways of opening get one signature so that the same refusals can be checked for each
  // of them.
  const std::vector<std::function<void(std::string_view, int)>> opens = {
      [&](std::string_view n, int c) { files.openForInput(n, c); },
      [&](std::string_view n, int c) { files.openForOutput(n, c); },
      [&](std::string_view n, int c) { files.openRecordFile(n, c); },
  };
  // Channel 9 stays taken throughout, for the row that asks for it again.
  files.openForInput("a.dat", 9);
  for (const auto& open : opens) {
    EXPECT_EQ(errorOf([&] { open("", 1); }), kBadFileNameOrNumber);
    // Channel numbers run from 1 to 255, and the two values just outside are refused like an empty
    // name.
    EXPECT_EQ(errorOf([&] { open("a.dat", 0); }), kBadFileNameOrNumber);
    EXPECT_EQ(errorOf([&] { open("a.dat", 256); }), kBadFileNameOrNumber);
    // No b.dat exists, so input would answer kFileNotFound if the file were looked for first; the
    // taken channel is noticed before that.
    EXPECT_EQ(errorOf([&] { open("b.dat", 9); }), kFileAlreadyOpen);
    EXPECT_EQ(errorOf([&] { open("*.dat", 1); }), kBadFileName);
    EXPECT_EQ(errorOf([&] { open("a?.dat", 1); }), kBadFileName);
    EXPECT_EQ(errorOf([&] { open("sub\\", 1); }), kBadFileName);
    EXPECT_EQ(errorOf([&] { open("BULLETIN1.ASC", 1); }), kBadFileName);
    EXPECT_EQ(errorOf([&] { open("E:a.dat", 1); }), kDeviceUnavailable);
    EXPECT_EQ(errorOf([&] { open("nodir\\a.dat", 1); }), kPathNotFound);
    // Here a.dat exists but is a plain file, so it cannot serve as a folder on the way to b.dat.
    EXPECT_EQ(errorOf([&] { open("a.dat\\b.dat", 1); }), kPathNotFound);
  }
  EXPECT_EQ(fs.names(kBoard), std::vector<std::string>{"a.dat"}) << "nothing created";
}

TEST_F(FileChannelsTest, InputNeedsAnExistingPlainFile) {
  fs.makeDirectory(at("dir.dat"));
  // An entry that is neither a file nor a directory. Like a directory it exists, so the answer is
  // an access error and not kFileNotFound.
  fs.makeOther(at("dev.dat"));
  EXPECT_EQ(errorOf([&] { files.openForInput("missing.dat", 1); }), kFileNotFound);
  EXPECT_EQ(errorOf([&] { files.openForInput("dir.dat", 1); }), kPathFileAccessError);
  EXPECT_EQ(errorOf([&] { files.openForInput("dev.dat", 1); }), kPathFileAccessError);
  EXPECT_EQ(errorOf([&] { files.openForOutput("dir.dat", 1); }), kPathFileAccessError);
  EXPECT_EQ(errorOf([&] { files.openRecordFile("dir.dat", 1); }), kPathFileAccessError);
  EXPECT_FALSE(isOpen(files, 1));
}

TEST_F(FileChannelsTest, NamesMatchHostFilesWhateverTheirCase) {
  fs.writeFile(at("Misc/TagPos.Dat"), "abcd");
  fs.writeFile(at("Misc/tagpos.dat"), "efgh");
  fs.writeFile(at("Misc/bulletin1.asc"), "no 8.3 form");
  fs.writeFile(at("Misc/abcdefghijk"), "long");  // beyond 8.3: not the board's
  fs.writeFile(at("Misc/Abcdefgh.Ijk"), "8.3");
  files.openRecordFile("MISC\\tagpos.DAT", 1);  // "TagPos.Dat" comes first in byte order
  char bytes[4];
  files.readRecord(1, 1, bytes, 4);
  EXPECT_EQ(std::string(bytes, 4), "abcd");
  // A name of 11 characters without a point is cut to 8 and 3, giving ABCDEFGH.IJK. That matches
  // Abcdefgh.Ijk and not the host's own abcdefghijk, although the latter looks closer.
  files.openForInput("c:\\HOME\\sysop\\Board\\misc/ABCDEFGHIJK", 2);
  EXPECT_EQ(files.readLine(2), "8.3");
  // The nine-character bulletin1.asc on the host is not cut to fit, so it does not answer to the
  // eight-character name.
  EXPECT_EQ(errorOf([&] { files.openForInput("misc\\bulletin.asc", 3); }), kFileNotFound);
  EXPECT_EQ(fs.names(at("Misc")).size(), 5u) << "no file created";
}

TEST_F(FileChannelsTest, NewFilesTakeTheCallersLetterCase) {
  files.openForOutput("Bullet1.Asc", 1);
  files.openRecordFile("tagpos.dat", 2);
  // Cut after 8 characters and then after 3 more: LongBull and eti, with the rest dropped and the
  // caller's capitals kept.
  files.openForOutput("LongBulletinName", 3);
  files.closeAllQuietly();
  EXPECT_EQ(fs.names(kBoard), (std::vector<std::string>{"Bullet1.Asc", "LongBull.eti", "tagpos.dat"}));
  // No record was written, but a record file that did not exist is still made by opening and
  // closing it.
  EXPECT_EQ(fs.readFile(at("tagpos.dat")), "");
  EXPECT_EQ(files.findFile("TAGPOS.DAT"), "TAGPOS.DAT");
}

TEST_F(FileChannelsTest, OutputConflictsWithEveryChannelOnTheFileAndInputOnlyWithOutput) {
  fs.writeFile(at("list.dat"), "A\r\n");
  files.openForInput("list.dat", 1);
  files.openForInput("LIST.DAT", 2);
  // Two inputs and a record channel may share a file; it is the output opening below that
  // conflicts with them.
  files.openRecordFile("list.dat", 3);
  EXPECT_EQ(errorOf([&] { files.openForOutput("List.Dat", 4); }), kFileAlreadyOpen);
  files.closeAllQuietly();

  files.openForOutput("bull.asc", 1);
  // The conflict is found by the file reached and not by the spelling. It is found even though
  // bull.asc has no entry under its own name until channel 1 is closed.
  EXPECT_EQ(errorOf([&] { files.openForInput("..\\board\\BULL.ASC", 2); }), kFileAlreadyOpen);
  EXPECT_EQ(errorOf([&] { files.openRecordFile("bull.asc", 2); }), kFileAlreadyOpen);
  EXPECT_EQ(errorOf([&] { files.openForOutput("bull.asc", 2); }), kFileAlreadyOpen);
  EXPECT_FALSE(isOpen(files, 2));
}

TEST_F(FileChannelsTest, ReadOnlyFilesAreKeptEvenWhenTheHostWouldWriteThem) {
  fs.writeFile(at("tagpos.dat"), "\x01\x02\x03\x04");
  fs.setReadOnly(at("tagpos.dat"));
  EXPECT_EQ(errorOf([&] { files.openForOutput("tagpos.dat", 1); }), kPathFileAccessError);
  EXPECT_EQ(errorOf([&] { files.deleteFile("tagpos.dat"); }), kPathFileAccessError);
  // A read-only file still opens for records and can be read; the refusal waits for the first
  // write.
  files.openRecordFile("tagpos.dat", 2);
  char bytes[4];
  files.readRecord(2, 1, bytes, 4);
  EXPECT_EQ(std::string(bytes, 4), "\x01\x02\x03\x04");
  EXPECT_EQ(errorOf([&] { files.writeRecord(2, 1, "abcd", 4); }), kPathFileAccessError);
  files.openForInput("tagpos.dat", 3);
  EXPECT_EQ(fs.readFile(at("tagpos.dat")), "\x01\x02\x03\x04");
}

// A file is replaced, never written where it lies, so one the account may read but not
// write (another node's, made under that account's umask) is replaced all the same.
TEST_F(FileChannelsTest, AFileTheAccountMayReadButNotWriteIsReplacedWhole) {
  fs.writeFile(at("tagpos.dat"), "1234tail");
  fs.writeFile(at("bull.asc"), "old");
  for (const char* name : {"tagpos.dat", "bull.asc"}) {
    // With both writing modes refused, a layer that wrote into the file where it lies would fail
    // here. Reading the old file and replacing it needs neither mode.
    fs.refuseOpenMode(at(name), HostOpenMode::Write);
    fs.refuseOpenMode(at(name), HostOpenMode::ReadWrite);
  }
  files.openRecordFile("tagpos.dat", 1);
  char bytes[4];
  files.readRecord(1, 1, bytes, 4);
  EXPECT_EQ(std::string(bytes, 4), "1234");
  files.writeRecord(1, 1, "abcd", 4);
  files.closeChannel(1);
  files.openForOutput("bull.asc", 2);
  files.writeLine(2, "new");
  files.closeChannel(2);
  EXPECT_EQ(fs.readFile(at("tagpos.dat")), "abcdtail");
  EXPECT_EQ(fs.readFile(at("bull.asc")), "new\r\n");
  EXPECT_EQ(fs.names(kBoard), (std::vector<std::string>{"bull.asc", "tagpos.dat"}));
}

TEST_F(FileChannelsTest, ARefusedRecordFileFallsBackToReadOnlyThenWriteOnly) {
  fs.writeFile(at("a.dat"), "abcd");
  // With the usual mode and plain reading both refused, write-only is what remains: the opening
  // succeeds and the read fails.
  fs.refuseOpenMode(at("a.dat"), HostOpenMode::ReadToReplace);
  fs.refuseOpenMode(at("a.dat"), HostOpenMode::Read);
  files.openRecordFile("a.dat", 1);
  char bytes[4];
  EXPECT_EQ(errorOf([&] { files.readRecord(1, 1, bytes, 4); }), kPathFileAccessError);
  // A file written anew starts as a copy of the old one, which a write-only file refuses.
  EXPECT_EQ(errorOf([&] { files.writeRecord(1, 1, "wxyz", 4); }), kPathFileAccessError);
  files.closeAllQuietly();

  fs.writeFile(at("b.dat"), "abcd");
  // The other way round: reading is still allowed, so the record comes through and the write is
  // refused.
  fs.refuseOpenMode(at("b.dat"), HostOpenMode::ReadToReplace);
  fs.refuseOpenMode(at("b.dat"), HostOpenMode::Write);
  files.forgetListings();  // changed behind the layer's back
  files.openRecordFile("b.dat", 2);
  files.readRecord(2, 1, bytes, 4);
  EXPECT_EQ(errorOf([&] { files.writeRecord(2, 1, bytes, 4); }), kPathFileAccessError);

  fs.writeFile(at("c.dat"), "");
  // A fault on the file as a whole leaves no mode to fall back on, so the opening itself fails.
  fs.setFault(at("c.dat"), HostStatus::AccessDenied);
  files.forgetListings();  // changed behind the layer's back
  EXPECT_EQ(errorOf([&] { files.openRecordFile("c.dat", 3); }), kPathFileAccessError);
  EXPECT_EQ(fs.readFile(at("a.dat")), "abcd");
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
  // Busy and denied give the same error however the file is opened. An answer of no particular
  // kind depends on the way of opening: not found for input, too many files for output, an access
  // error for records.
  const Row rows[] = {
      {"busy.asc", kPermissionDenied, kPermissionDenied, kPermissionDenied},
      {"denied.asc", kPathFileAccessError, kPathFileAccessError, kPathFileAccessError},
      {"odd.asc", kFileNotFound, kTooManyFiles, kPathFileAccessError},
  };
  // Channel 1 is used for each attempt, which works because a refused opening leaves the channel
  // free; otherwise the next one would answer kFileAlreadyOpen.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(errorOf([&] { files.openForInput(row.name, 1); }), row.input);
    EXPECT_EQ(errorOf([&] { files.openForOutput(row.name, 1); }), row.output);
    EXPECT_EQ(errorOf([&] { files.openRecordFile(row.name, 1); }), row.record);
  }
  fs.writeFile(at("two.asc"), "");
  // The single handle allowed goes to the new file behind one.asc, so every way of opening two.asc
  // must report the limit.
  fs.setOpenFileLimit(1);
  files.forgetListings();  // changed behind the layer's back
  files.openForOutput("one.asc", 1);
  EXPECT_EQ(errorOf([&] { files.openForOutput("two.asc", 2); }), kTooManyFiles);
  EXPECT_EQ(errorOf([&] { files.openForInput("two.asc", 2); }), kTooManyFiles);
  EXPECT_EQ(errorOf([&] { files.openRecordFile("two.asc", 2); }), kTooManyFiles);
}

}  // namespace
}  // namespace vexlomar
