#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/FileNames.h"
#include "files/HostFileSystem.h"

namespace vexlomar {

inline constexpr std::size_t kDefaultBufferLength = 512;
inline constexpr std::size_t kRecordLength = 128;
inline constexpr std::size_t kInputBlockLength = 262144;
inline constexpr std::size_t kMaxLineLength = 32766;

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
// that writes that name.
class FileChannels {
 public:
  explicit FileChannels(HostFileSystem& host);
  // Input channels refill from the host in blocks of this many bytes; tests pass small
  // blocks to put line ends on block boundaries.
  FileChannels(HostFileSystem& host, std::size_t inputBlockLength);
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

  void deleteFile(std::string_view nameOrPattern);
  std::string findFile(std::string_view nameOrPattern);
  // A directory is listed once and the listing kept, with the layer's own creations and
  // deletions applied, so a run lists its board directory once however crowded it is. What
  // others change is seen only after this: the caller forgets the listings where it has
  // waited (for a person, say) and the directories may have changed meanwhile. A file the
  // kept listing does not show is created new, and one that appeared meanwhile refuses that;
  // a directory whose listing the host so contradicts is listed again at the next look.
  // Listings are kept by path: one directory reached by two paths (through a link) is two.
  // The current directory is asked for once too, and again after this.
  void forgetListings();

  bool isOpen(int channel) const;
  // Before a run looks at its board: "Permission denied" when the host refuses to work in the
  // current directory.
  void checkCurrentDirectory();

 private:
  struct Channel;
  struct Target;
  Channel& openChannel(int channel);
  void writeText(int channel, std::string_view text, std::string_view lineEnd);
  void takeLine(int channel, std::string* line);
  std::uint64_t skipPlainLines(Channel& entry, std::uint64_t count);
  void checkNewChannel(int channel) const;
  const std::vector<std::string>& currentDirectory();
  const std::vector<HostEntry>& listing(const std::string& directory);
  void noteCreated(const std::string& directory, const std::string& name);
  void noteRemoved(const std::string& directory, const std::string& name);
  std::optional<EntryDetails> detailsOf(const std::string& directory, const HostEntry& entry, bool needReadOnly);
  std::string resolveDirectory(const CanonicalName& name);
  Target locate(const CanonicalName& name, bool forWriting);
  std::vector<std::pair<std::string, bool>> plainFiles(const std::string& directory, const CanonicalName& name);
  void removeLeftovers(const std::string& directory, const std::string& name);
  void checkConflicts(const Target& target, bool forOutput) const;
  void prepareReplacement(const CanonicalName& name, const Target& target, FoundFiles found, Channel& entry);
  void startNewFile(Channel& entry);
  void copyOriginal(Channel& entry);
  int release(std::unique_ptr<Channel> entry) noexcept;
  int commit(Channel& entry);
  void discard(Channel& entry) noexcept;
  void removeSuperseded(const Channel& entry);
  bool openOn(const std::string& hostPath) const;

  HostFileSystem& host_;
  std::size_t inputBlockLength_;
  std::array<std::unique_ptr<Channel>, 256> channels_;
  std::map<std::string, std::vector<HostEntry>> listings_;  // by host path of the directory
  // Directories whose kept listing the host has since contradicted (an entry gone, a name
  // taken): they are listed again at the next look.
  std::set<std::string> contradicted_;
  std::optional<std::vector<std::string>> currentDirectory_;  // kept as the listings are
};

}  // namespace vexlomar
