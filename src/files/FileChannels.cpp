#include "files/FileChannels.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "base/RunError.h"
#include "base/Text.h"
#include "files/Channel.h"
#include "files/HostErrors.h"
#include "files/LineScan.h"

namespace vexlomar {

namespace {

// The address the error shows is that of the place that found the failure.
RunError runErrorOf(const FileStatus& status) {
  RunError error(status.error(), status.where());
  if (status.inPlace()) error.withFileInPlace();
  return error;
}

FileStatus nameForOpening(const std::vector<std::string>& currentDirectory, std::string_view name,
                          CanonicalName& canonical) {
  if (name.empty()) return FileStatus::failure(kBadFileNameOrNumber);
  if (FileStatus status = canonicalName(name, currentDirectory, canonical); !status.ok()) return status;
  if (canonical.pattern || !canonical.hasFileName()) return FileStatus::failure(kBadFileName);
  return {};
}

std::unique_ptr<Channel> channelFor(const Target& target, std::string name,
                                    std::variant<LineReader, LineWriter, RecordAccess> use) {
  return std::make_unique<Channel>(Channel{target.hostPath, target.directory, std::move(name), std::move(use)});
}

}  // namespace

FileChannels::FileChannels(HostFileSystem& host, ScanPath countPath)
    : FileChannels(host, kInputBlockLength, countPath) {}

FileChannels::FileChannels(HostFileSystem& host, std::size_t inputBlockLength, ScanPath countPath)
    : host_(host),
      inputBlockLength_(std::max<std::size_t>(inputBlockLength, 1)),
      countPath_(countPath),
      listings_(host),
      search_(listings_) {}

FileChannels::~FileChannels() { closeAllQuietly(); }

void FileChannels::check(const FileStatus& status) const {
  if (!status.ok()) raise(status);
}

void FileChannels::fail(int number, SourcePlace where) const { raise(FileStatus::failure(number, where)); }

// A path the trust rules refuse is said with which path and what to do; so is a link they did
// not follow on the way of the failing operation, which the layer saw as a refused access or
// as no file.
void FileChannels::raise(const FileStatus& status) const {
  if (status.untrusted()) {
    std::string path = host_.refusedPath();
    std::string cause = path.empty() ? std::string("a path") : path;
    cause.append(": ").append(untrustedPathAdvice(host_.runner()));
    throw runErrorOf(status).withCause(std::move(cause));
  }
  std::string link = host_.refusedLink();
  if (link.empty()) throw runErrorOf(status);
  link.append(": ").append(untrustedLinkAdvice(host_.runner()));
  throw runErrorOf(status).withCause(std::move(link));
}

void FileChannels::checkCurrentDirectory(std::string_view configurationName) {
  host_.forgetRefusedLink();
  const std::vector<std::string>& current = listings_.currentDirectory();
  std::string board;
  for (const std::string& component : current) board = childPath(board, component);
  if (board.empty()) board.push_back('/');
  EntryFacts boardFacts;
  // A directory the host cannot describe fails every later step on its own.
  if (host_.describe(board, boardFacts) != HostStatus::Ok) return;
  std::optional<std::string> refusal = boardRefusal(boardFacts, std::nullopt, host_.runner());
  if (!refusal && host_.runner() == kRootUser) {
    // Root reads its settings from the file, so whoever could change it could choose what root
    // reads and where it writes.
    CanonicalName name;
    check(canonicalName(configurationName, current, name));
    std::string directory;
    check(search_.directoryOf(name, directory));
    std::vector<PlainFile> found;
    check(search_.plainFiles(directory, name, nullptr, found, false));
    std::optional<EntryFacts> configuration;
    for (const PlainFile& file : found) {
      EntryFacts facts;
      if (host_.describe(childPath(directory, file.name), facts) != HostStatus::Ok) continue;
      configuration = facts;
      if (!rootAlone(facts)) break;
    }
    // Looked at before the board lock: what other runs change until then must be seen. The
    // directory is the same one, whatever path it may have by then.
    listings_.markStale(directory);
    refusal = boardRefusal(boardFacts, configuration, host_.runner());
  }
  if (refusal) {
    std::string cause = board;
    cause.append(": ").append(*refusal);
    throw RunError(kPermissionDenied).withCause(std::move(cause));
  }
}

Channel& FileChannels::channelOn(int channel) {
  Channel* entry = channels_.find(channel);
  if (entry == nullptr) fail(kBadFileNameOrNumber);
  return *entry;
}

// --- Openings and closing ------------------------------------------------------------------

void FileChannels::beginOpening(std::string_view name, int channel, bool forWriting, bool forOutput,
                                CanonicalName& canonical, Target& target) {
  host_.forgetRefusedLink();
  check(nameForOpening(listings_.currentDirectory(), name, canonical));
  check(channels_.checkFree(channel));
  check(search_.locate(canonical, forWriting, target));
  check(channels_.checkConflicts(target.directory, target.name, target.hostPath, forOutput));
}

std::unique_ptr<HostFile> FileChannels::openFound(Target& target, std::initializer_list<HostOpenMode> modes,
                                                  HostCall opening, HostOpenMode& opened) {
  std::unique_ptr<HostFile> file;
  HostStatus status = HostStatus::NotFound;
  for (HostOpenMode mode : modes) {
    opened = mode;
    status = host_.open(target.hostPath, mode, HostOpening::Existing, file);
    if (status != HostStatus::AccessDenied) break;
  }
  if (status == HostStatus::NotFound) {
    target.entry.reset();  // gone since the listing: written as a new file
    listings_.markStale(target.directory);
  } else {
    check(statusOf(opening, status));
  }
  return file;
}

void FileChannels::openForInput(std::string_view name, int channel) {
  CanonicalName canonical;
  Target target;
  beginOpening(name, channel, false, false, canonical, target);
  if (!target.entry) fail(kFileNotFound);
  if (target.entry->kind != EntryKind::File) fail(kPathFileAccessError);

  std::unique_ptr<HostFile> file;
  check(statusOf(HostCall::OpeningInput, host_.open(target.hostPath, HostOpenMode::Read, HostOpening::Existing, file)));
  channels_.put(channel, channelFor(target, target.name, LineReader(std::move(file), inputBlockLength_, countPath_)));
}

void FileChannels::openForOutput(std::string_view name, int channel, std::size_t bufferLength, FoundFiles found) {
  if (bufferLength == 0 || bufferLength > kMaxTextLength) fail(kIllegalFunctionCall);
  CanonicalName canonical;
  Target target;
  beginOpening(name, channel, true, true, canonical, target);
  if (target.entry && target.entry->kind != EntryKind::File) fail(kPathFileAccessError);

  std::unique_ptr<HostFile> original;
  if (target.entry && found == FoundFiles::kept) {
    // The file is opened as if it were to be replaced at once and held until the new one
    // takes its place, so that another program's hold, which would refuse that, refuses
    // this opening too. Reading is all it needs: the replacing needs the right to write in
    // the directory, not in the file. One the account may not read is opened to be written.
    // Whether it is read-only is told by the file opened.
    HostOpenMode opened = HostOpenMode::ReadToReplace;
    original = openFound(target, {HostOpenMode::ReadToReplace, HostOpenMode::Write}, HostCall::OpeningOutput, opened);
    if (original && original->readOnly()) fail(kPathFileAccessError);
  }
  FileReplacement::Plan plan;
  check(planReplacement(canonical, target, found, plan));
  std::string finalName = plan.name;
  LineWriter writer(FileReplacement(host_, listings_, std::move(plan)), bufferLength);
  check(writer.start(std::move(original)));
  channels_.put(channel, channelFor(target, std::move(finalName), std::move(writer)));
}

void FileChannels::openRecordFile(std::string_view name, int channel, FoundFiles found) {
  CanonicalName canonical;
  Target target;
  beginOpening(name, channel, true, false, canonical, target);
  if (target.entry && target.entry->kind != EntryKind::File) fail(kPathFileAccessError);

  std::unique_ptr<HostFile> original;
  HostOpenMode opened = HostOpenMode::ReadWrite;  // a file made anew
  bool readOnly = false;
  if (target.entry && found == FoundFiles::kept) {
    // A file that is there is only read: its first write makes a new one that replaces it.
    // One the host refuses that way is taken read-only, then write-only, and the transfer
    // it then refuses fails on its own. A read-only file, as the file opened tells, is only
    // read.
    original = openFound(target, {HostOpenMode::ReadToReplace, HostOpenMode::Read, HostOpenMode::Write},
                         HostCall::OpeningRecord, opened);
    if (!original) opened = HostOpenMode::ReadWrite;
    readOnly = original && original->readOnly();
  }
  FileReplacement::Plan plan;
  check(planReplacement(canonical, target, found, plan));
  std::string finalName = plan.name;
  const bool lies = original != nullptr;
  RecordAccess records(FileReplacement(host_, listings_, std::move(plan)), std::move(original),
                       opened != HostOpenMode::Write, opened != HostOpenMode::Read && !readOnly);
  // Until its first write a file that is there is read where it lies; a new one, or one
  // made anew, starts empty at once, and closing it at once still makes it.
  if (!lies) check(records.start());
  channels_.put(channel, channelFor(target, std::move(finalName), std::move(records)));
}

FileStatus FileChannels::planReplacement(const CanonicalName& name, const Target& target, FoundFiles found,
                                         FileReplacement::Plan& plan) {
  plan.directory = target.directory;
  if (found == FoundFiles::kept || !target.entry) {
    plan.name = target.entry ? target.name : name.givenCaseName;
    plan.mayReplace = target.entry.has_value();
    return {};
  }
  plan.name = name.givenCaseName;
  std::vector<PlainFile> files;
  if (FileStatus status = search_.plainFiles(target.directory, name, &target, files); !status.ok()) return status;
  for (const PlainFile& file : files) {
    if (channels_.openOn(childPath(target.directory, file.name))) return FileStatus::failure(kFileAlreadyOpen);
    if (file.readOnly) return FileStatus::failure(kPathFileAccessError);
    // On a disk that ignores letter case the name as given leads to the old file whatever
    // its spelling, so any match is replaced.
    plan.mayReplace = true;
    if (file.name != plan.name) plan.superseded.push_back(file.name);
  }
  return {};
}

void FileChannels::closeChannel(int channel) {
  host_.forgetRefusedLink();
  std::unique_ptr<Channel> entry;
  check(channels_.take(channel, entry));
  if (entry) check(entry->close());
}

void FileChannels::closeAllQuietly() noexcept {
  channels_.forEachOpen([](std::unique_ptr<Channel>& slot) {
    (void)slot->close();
    slot.reset();
  });
}

// --- Lines -----------------------------------------------------------------------------------

std::string FileChannels::readLine(int channel) {
  std::string line;
  readInto(channel, &line);
  return line;
}

void FileChannels::readLine(int channel, std::string& line) { readInto(channel, &line); }

void FileChannels::skipLine(int channel) { readInto(channel, nullptr); }

// Reading a file open for output meets its end at once; any other wrong channel is the
// wrong mode.
LineReader& FileChannels::readerOn(int channel, SourcePlace where) {
  Channel& entry = channelOn(channel);
  auto* reader = std::get_if<LineReader>(&entry.use);
  if (reader == nullptr) fail(entry.mode() == ChannelMode::Output ? kInputPastEndOfFile : kBadFileMode, where);
  return *reader;
}

RecordAccess& FileChannels::recordsOn(int channel, SourcePlace where) {
  auto* records = std::get_if<RecordAccess>(&channelOn(channel).use);
  if (records == nullptr) fail(kBadFileMode, where);
  return *records;
}

void FileChannels::readInto(int channel, std::string* line) { check(readerOn(channel).read(line)); }

void FileChannels::skipLines(int channel, std::uint64_t count) {
  if (count == 0) return;
  check(readerOn(channel).skip(count));
}

void FileChannels::writeLine(int channel, std::string_view text) {
  static constexpr char kLineEnd[] = {kCr, kLf};
  writeText(channel, text, std::string_view(kLineEnd, sizeof kLineEnd));
}

void FileChannels::writeBytes(int channel, std::string_view bytes) { writeText(channel, bytes, {}); }

void FileChannels::writeText(int channel, std::string_view text, std::string_view lineEnd) {
  auto* writer = std::get_if<LineWriter>(&channelOn(channel).use);
  if (writer == nullptr) fail(kBadFileMode);
  if (text.size() > kMaxTextLength) fail(kIllegalFunctionCall);
  if (FileStatus status = writer->write(text, lineEnd); !status.ok()) {
    // The new file is thrown away with the channel and the old one stays; the run ends here.
    std::unique_ptr<Channel> entry;
    (void)channels_.take(channel, entry);
    (void)entry->close();
    raise(status);
  }
}

// --- Records ---------------------------------------------------------------------------------

void FileChannels::readRecord(int channel, std::int32_t record, void* destination, std::size_t length) {
  check(recordsOn(channel).read(record, destination, length));
}

void FileChannels::writeRecord(int channel, std::int32_t record, const void* source, std::size_t length) {
  check(recordsOn(channel).write(record, source, length));
}

void FileChannels::checkWritable(int channel) { check(recordsOn(channel).writable()); }

// --- Deleting and finding --------------------------------------------------------------------

void FileChannels::deleteFile(std::string_view nameOrPattern) {
  host_.forgetRefusedLink();
  CanonicalName canonical;
  check(canonicalName(nameOrPattern, listings_.currentDirectory(), canonical));
  if (!canonical.hasFileName()) fail(kBadFileName);
  std::string directory;
  check(search_.directoryOf(canonical, directory));
  std::vector<PlainFile> files;
  check(search_.plainFiles(directory, canonical, nullptr, files));
  if (files.empty()) fail(kFileNotFound);
  // Every match is checked before the first is deleted, so a refusal leaves all in place.
  for (const PlainFile& file : files) {
    if (channels_.openOn(childPath(directory, file.name))) fail(kFileAlreadyOpen);
    if (file.readOnly) fail(kPathFileAccessError);
  }
  for (const PlainFile& file : files) {
    HostStatus status = host_.remove(childPath(directory, file.name));
    if (status != HostStatus::Ok) {
      listings_.markStale(directory);
      raise(statusOf(HostCall::Removing, status));
    }
    listings_.noteRemoved(directory, file.name);
  }
}

std::string FileChannels::findFile(std::string_view nameOrPattern) {
  host_.forgetRefusedLink();
  CanonicalName canonical;
  check(canonicalName(nameOrPattern, listings_.currentDirectory(), canonical));
  if (!canonical.hasFileName()) {
    canonical.components.back() = "*.*";
    canonical.pattern = true;
  }
  std::string form;
  check(search_.firstPlainFile(canonical, form));
  return form;
}

void FileChannels::forgetListings() { listings_.forget(); }

}  // namespace vexlomar
