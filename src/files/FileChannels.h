#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "files/ChannelTable.h"
#include "files/DirectoryListings.h"
#include "files/DirectorySearch.h"
#include "files/FileNames.h"
#include "files/FileReplacement.h"
#include "files/FileStatus.h"
#include "files/HostErrors.h"
#include "files/HostFileSystem.h"
#include "files/LineReader.h"
#include "files/LineScan.h"

namespace vexlomar {

class RecordAccess;

inline constexpr std::size_t kDefaultBufferLength = 512;

// What an opening for writing does with the files the name finds. Kept: the file written
// takes the place of the one found, under its name (or is made under the name as given).
// Replaced: as if every file the name matches were deleted and the file then made anew
// under the name as given, but the old files stay until the new one is whole.
enum class FoundFiles { kept, replaced };

// The file layer: files opened on numbered channels 1..255.
//
// On the host, each 8.3 component of a name matches the entry whose own name has that
// canonical form; among several, the first in byte order. Host names without such a form,
// dot-files among them (they stand for hidden files), never match, so no operation reaches
// them. New files take the 8.3 form in the caller's letter case. A file whose owner-write
// bit is clear is read-only, whatever the account: it is neither written nor deleted.
//
// A file is never changed where it lies. Output, and a record file's first write, go to a
// new hidden file beside it (a dot-file, which no name finds), flushed to the disk and put
// in the file's place at closing, so others find the old file or the new one, whole. A
// failed write throws the new file away; one a killed run left is removed by the next run
// that writes that name. So a file that is there is only ever read: an account that may
// write in its directory may write it, whoever made it and whatever its bits but the
// owner's write bit.
//
// This class is the layer's face: it checks names and channel numbers, opens, and hands
// each operation to the part it belongs to. ChannelTable holds what is open on which
// number; DirectorySearch finds where names lead, over the listings DirectoryListings
// keeps; LineReader reads an input channel's lines, LineWriter writes an output channel's,
// RecordAccess moves a record file's bytes; FileReplacement writes a file whole beside the
// one it replaces. Inside the layer a failure is a FileStatus, and host answers become error
// numbers through the one table of HostErrors.h; only here is a channel's failure raised, as
// a RunError (the board lock's hold raises its own).
class FileChannels {
 public:
  // countPath is how skipped lines are counted: the program passes the way its processor
  // does best (programScanPath); Portable runs on any.
  explicit FileChannels(HostFileSystem& host, ScanPath countPath = ScanPath::Portable);
  // Input channels refill from the host in blocks of this many bytes; tests pass small
  // blocks to put line ends on block boundaries.
  FileChannels(HostFileSystem& host, std::size_t inputBlockLength, ScanPath countPath = ScanPath::Portable);
  ~FileChannels();
  FileChannels(const FileChannels&) = delete;
  FileChannels& operator=(const FileChannels&) = delete;

  void openForInput(std::string_view name, int channel);
  void openForOutput(std::string_view name, int channel, std::size_t bufferLength = kDefaultBufferLength,
                     FoundFiles found = FoundFiles::kept);
  void openRecordFile(std::string_view name, int channel, FoundFiles found = FoundFiles::kept);
  void closeChannel(int channel);
  // Closes every open channel as closeChannel does, but never raises: for the error stop,
  // which must still end the run when writing out a buffer fails.
  void closeAllQuietly() noexcept;

  std::string readLine(int channel);
  // The same, into the caller's text: a loop that reuses one string reads a long list
  // without a memory allocation per line.
  void readLine(int channel, std::string& line);
  // Reads a line as readLine does, with the same rules and errors, and forgets it.
  void skipLine(int channel);
  // Skips count lines as count skipLine calls would, raising what they would raise.
  void skipLines(int channel, std::uint64_t count);
  void writeLine(int channel, std::string_view text);
  // The bytes without a line end: only for the part of a line a failure leaves behind.
  void writeBytes(int channel, std::string_view bytes);
  void readRecord(int channel, std::int32_t record, void* destination, std::size_t length);
  void writeRecord(int channel, std::int32_t record, const void* source, std::size_t length);
  // Raises what a write on the record channel would raise for its file's protection ("Path/File
  // access error" for a file opened read-only), and writes nothing.
  void checkWritable(int channel);

  void deleteFile(std::string_view nameOrPattern);
  std::string findFile(std::string_view nameOrPattern);
  // Directories are listed once and the listings kept (DirectoryListings.h says how long):
  // the caller forgets them where it has waited (for a person, say) and the directories may
  // have changed meanwhile. A file the kept listing does not show is created new, and one
  // that appeared meanwhile refuses that.
  void forgetListings();

  // Before a run looks at its board: "Permission denied", with the reason as its cause, when
  // the trust rules (TrustRules.h) refuse the current directory, or, for root, the
  // configuration file the name finds there.
  void checkCurrentDirectory(std::string_view configurationName);

 private:
  // Raises a failure of the layer as a RunError; a path the trust rules refused with its cause.
  // Raising is kept out of line, so the hot paths of reading stay small.
  void check(const FileStatus& status) const;
  [[noreturn, gnu::cold, gnu::noinline]] void raise(const FileStatus& status) const;
  [[noreturn, gnu::cold, gnu::noinline]] void fail(int number, SourcePlace where = SourcePlace::current()) const;
  // The first steps of every opening: the name after the rules, a free channel number,
  // where the name leads, and no channel in the way of this one.
  void beginOpening(std::string_view name, int channel, bool forWriting, bool forOutput, CanonicalName& canonical,
                    Target& target);
  // Opens the file the look found, in the first of the modes the account's rights allow;
  // opened tells which. One gone since the listing is none: a new file takes its place.
  std::unique_ptr<HostFile> openFound(Target& target, std::initializer_list<HostOpenMode> modes, HostCall opening,
                                      HostOpenMode& opened);
  // The channel open on the number, or "Bad file name or number".
  Channel& channelOn(int channel);
  // The channel's reader or record access; a channel of another use is the error the caller's
  // place shows.
  LineReader& readerOn(int channel, SourcePlace where = SourcePlace::current());
  RecordAccess& recordsOn(int channel, SourcePlace where = SourcePlace::current());
  void readInto(int channel, std::string* line);
  void writeText(int channel, std::string_view text, std::string_view lineEnd);
  // What the name found decides what the closing replaces. For a file made anew, every file
  // the name matches is checked as deleteFile would check it, before anything is written.
  FileStatus planReplacement(const CanonicalName& name, const Target& target, FoundFiles found,
                             FileReplacement::Plan& plan);

  HostFileSystem& host_;
  std::size_t inputBlockLength_;
  ScanPath countPath_;
  ChannelTable channels_;
  DirectoryListings listings_;
  DirectorySearch search_;
};

}  // namespace vexlomar
