#include "text/FileChannels.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "app/RunError.h"
#include "text/Conversions.h"
#include "text/FileNames.h"

namespace vexlomar {

namespace {

// Raising is kept out of line, so the hot paths of reading stay small; the address the
// error shows is still the caller's.
[[noreturn, gnu::cold, gnu::noinline]] void fail(int number,
                                                 SourcePlace where = SourcePlace::current()) {
  throw RunError(number, where);
}

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kEndOfFileMark = '\x1A';
constexpr std::size_t kMaxChannel = 255;

std::string childPath(const std::string& directory, const std::string& name) {
  return directory + "/" + name;
}

// The first byte c in [begin, end), or end.
std::size_t findByte(const char* data, std::size_t begin, std::size_t end, char c) {
  const void* found = std::memchr(data + begin, c, end - begin);
  return found ? static_cast<std::size_t>(static_cast<const char*>(found) - data) : end;
}

// The first CR in [begin, end), or end. Lines are short and their lengths vary, so what
// a search costs is its start-up and the mispredicted exit, not the bytes it looks at; an
// inline scan of 16 bytes at a time keeps both small, where a library call per line costs
// about as much again as reading the list.
inline std::size_t findCarriageReturn(const char* data, std::size_t begin, std::size_t end) {
  std::size_t i = begin;
#if defined(__SSE2__)
  const __m128i crs = _mm_set1_epi8(kCr);
  for (; i + 16 <= end; i += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, crs)));
    if (hits != 0) return i + static_cast<std::size_t>(std::countr_zero(hits));
  }
#endif
  return findByte(data, i, end, kCr);
}

// The number of bits set, without the library call std::popcount becomes where the
// processor's own instruction is not assumed.
inline std::uint64_t bitCount64(std::uint64_t v) {
  v = v - ((v >> 1) & 0x5555555555555555u);
  v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
  v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return (v * 0x0101010101010101u) >> 56;
}

// Where the CRs and the LFs of 64 bytes are, one bit per byte.
struct LineEndMasks {
  std::uint64_t cr;
  std::uint64_t lf;
};

#if defined(__SSE2__)
[[gnu::always_inline]] inline LineEndMasks lineEndMasksSse2(const char* data) {
  const __m128i crs = _mm_set1_epi8(kCr);
  const __m128i lfs = _mm_set1_epi8(kLf);
  LineEndMasks masks{0, 0};
  for (int part = 0; part < 4; ++part) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * part));
    auto shift = 16 * part;
    masks.cr |= std::uint64_t(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, crs)))) << shift;
    masks.lf |= std::uint64_t(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lfs)))) << shift;
  }
  return masks;
}

[[gnu::target("avx2")]] inline LineEndMasks lineEndMasksAvx2(const char* data) {
  const __m256i crs = _mm256_set1_epi8(kCr);
  const __m256i lfs = _mm256_set1_epi8(kLf);
  __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
  __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32));
  auto bits = [](int mask) { return std::uint64_t(static_cast<std::uint32_t>(mask)); };
  std::uint64_t cr = bits(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, crs))) |
                     bits(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, crs))) << 32;
  std::uint64_t lf = bits(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, lfs))) |
                     bits(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, lfs))) << 32;
  return LineEndMasks{cr, lf};
}
#endif

// Counts up to count whole plain lines in [begin, limit): no NUL or end-of-file mark in
// there (the block knows where its first ones are) and no LF other than one right after a
// CR. There every CR ends a line and the LF after it belongs to that line end, so the
// lines are the CRs, and 64 bytes cost a few instructions and no branch per line. Stops at
// the first chunk that is not plain, before the last byte (the LF after a CR there is
// unknown), or where a line grows long; lineStart is then the first line not counted.
template <LineEndMasks (*masksOf)(const char*)>
inline std::uint64_t countPlainLinesWith(const char* data, std::size_t begin,
                                                                std::size_t limit, std::uint64_t count,
                                                                std::size_t& lineStart) {
  std::uint64_t skipped = 0;
  std::uint64_t carry = 0;  // a CR in the last byte of the chunk before
  for (std::size_t i = begin; i + 65 <= limit; i += 64) {
    auto [cr, lf] = masksOf(data + i);
    if ((lf & ~((cr << 1) | carry)) != 0) break;
    std::uint64_t lines = bitCount64(cr);
    if (lines >= count - skipped) {
      // The last line to skip ends in this chunk: keep only its CR.
      lines = count - skipped;
      for (std::uint64_t drop = lines - 1; drop > 0; --drop) cr &= cr - 1;
      std::size_t lastCr = i + static_cast<std::size_t>(std::countr_zero(cr));
      lineStart = lastCr + 1 + (data[lastCr + 1] == kLf ? 1 : 0);
      return skipped + lines;
    }
    skipped += lines;
    if (cr != 0) {
      std::size_t lastCr = i + static_cast<std::size_t>(63 - std::countl_zero(cr));
      lineStart = lastCr + 1 + (data[lastCr + 1] == kLf ? 1 : 0);
    } else if (i + 64 - lineStart > kMaxLineLength / 2) {
      break;
    }
    carry = cr >> 63;
  }
  return skipped;
}

#if defined(__SSE2__)
[[gnu::flatten]] std::uint64_t countPlainLinesSse2(const char* data, std::size_t begin, std::size_t limit, std::uint64_t count,
                                  std::size_t& lineStart) {
  return countPlainLinesWith<lineEndMasksSse2>(data, begin, limit, count, lineStart);
}

// Flattened, so the loop and its masks are compiled together with the wider instructions.
[[gnu::target("avx2"), gnu::flatten]] std::uint64_t countPlainLinesAvx2(const char* data, std::size_t begin, std::size_t limit,
                                                          std::uint64_t count, std::size_t& lineStart) {
  return countPlainLinesWith<lineEndMasksAvx2>(data, begin, limit, count, lineStart);
}
#endif

std::uint64_t countPlainLines(const char* data, std::size_t begin, std::size_t limit, std::uint64_t count,
                              std::size_t& lineStart) {
#if defined(__SSE2__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2 ? countPlainLinesAvx2(data, begin, limit, count, lineStart)
              : countPlainLinesSse2(data, begin, limit, count, lineStart);
#else
  // Without vector compares the exact reader takes every line.
  (void)data, (void)begin, (void)limit, (void)count, (void)lineStart;
  return 0;
#endif
}

bool isHidden(const HostEntry& entry) { return !entry.name.empty() && entry.name.front() == '.'; }

// The run's error for a host answer; the operation decides what a plain refusal means.
int errorForOpen(HostStatus status, int otherwise) {
  switch (status) {
    case HostStatus::NotFound:
    case HostStatus::PathNotFound: return kPathNotFound;
    case HostStatus::AccessDenied: return kPathFileAccessError;
    case HostStatus::Busy: return kPermissionDenied;
    case HostStatus::TooManyFiles: return kTooManyFiles;
    case HostStatus::DiskFull: return kTooManyFiles;  // no room for a new directory entry
    default: return otherwise;
  }
}

int errorForTransfer(HostStatus status) {
  switch (status) {
    case HostStatus::Busy: return kPermissionDenied;
    case HostStatus::DiskFull: return kDiskFull;
    default: return kPathFileAccessError;
  }
}

int errorForListing(HostStatus status) {
  switch (status) {
    case HostStatus::AccessDenied: return kPathFileAccessError;
    case HostStatus::Busy: return kPermissionDenied;
    case HostStatus::TooManyFiles: return kTooManyFiles;
    default: return kPathNotFound;
  }
}

}  // namespace

enum class ChannelMode { Input, Output, Record };

struct FileChannels::Channel {
  ChannelMode mode = ChannelMode::Input;
  std::string hostPath;
  std::unique_ptr<HostFile> file;
  HostOpenMode access = HostOpenMode::Read;
  std::vector<char> buffer;
  std::size_t position = 0;      // input: next byte in the buffer; output: bytes held
  std::size_t valid = 0;         // input: bytes in the buffer
  std::uint64_t fileOffset = 0;  // input: next byte to fetch; output: next byte to write
  bool endOfData = false;
  bool pendingTruncation = false;
  // Input: where the first end-of-file mark is in the buffer (valid if none) and the next
  // NUL before it (nextMark if none). Both are rare, so finding them once a block leaves
  // a single search for CR per line.
  std::size_t nextNul = 0;
  std::size_t nextMark = 0;

  // Output only. Each returns 0 or the run's error number, so that the quiet close at the
  // end of a run can use them without raising.
  int handOff(const char* bytes, std::size_t length) {
    if (pendingTruncation) {
      if (HostStatus status = file->truncate(0); status != HostStatus::Ok) return errorForTransfer(status);
      pendingTruncation = false;
      fileOffset = 0;
    }
    if (length == 0) return 0;
    std::size_t written = 0;
    HostStatus status = file->writeAt(fileOffset, bytes, length, written);
    fileOffset += written;
    if (written > 0 && written < length) return kDiskFull;
    if (status != HostStatus::Ok) return errorForTransfer(status);
    return written < length ? kDiskFull : 0;
  }

  int flush() {
    if (position == 0) return 0;
    int error = handOff(buffer.data(), position);
    position = 0;
    return error;
  }

  int append(const char* bytes, std::size_t length) {
    const std::size_t capacity = buffer.size();
    while (length > 0) {
      if (position == 0 && length >= capacity) return handOff(bytes, length);
      std::size_t part = std::min(capacity - position, length);
      std::memcpy(buffer.data() + position, bytes, part);
      position += part;
      bytes += part;
      length -= part;
      if (position == capacity) {
        if (int error = flush()) return error;
      }
    }
    return 0;
  }

  int finish() {
    if (mode != ChannelMode::Output) return 0;
    if (int error = flush()) return error;
    return handOff(nullptr, 0);  // the pending truncation of a channel nothing was written to
  }

  // Input only: false at the end of the data.
  bool refill() {
    if (endOfData) return false;
    std::size_t got = 0;
    HostStatus status = file->readAt(fileOffset, buffer.data(), buffer.size(), got);
    if (status != HostStatus::Ok) fail(errorForTransfer(status));
    fileOffset += got;
    position = 0;
    valid = got;
    nextMark = findByte(buffer.data(), 0, valid, kEndOfFileMark);
    nextNul = findByte(buffer.data(), 0, nextMark, '\0');
    if (got == 0) endOfData = true;
    return got > 0;
  }
};

// Where a name for opening leads on the host.
struct FileChannels::Target {
  std::string directory;  // host path of the directory, "" for the root
  std::optional<HostEntry> entry;
  std::string hostPath;   // the matching entry, or the file to create
};

namespace {

// The directory a canonical name's file name part lives in, each 8.3 component matched
// case-insensitively; the first host name in byte order wins among several.
std::string resolveDirectory(HostFileSystem& host, const CanonicalName& name,
                             std::vector<HostEntry>& entries) {
  std::string directory;
  for (const auto& component : name.hostBase) directory = childPath(directory, component);
  auto listing = [&](const std::string& path) {
    entries.clear();
    HostStatus status = host.list(path.empty() ? "/" : path, entries);
    if (status != HostStatus::Ok) fail(errorForListing(status));
    std::sort(entries.begin(), entries.end(),
              [](const HostEntry& a, const HostEntry& b) { return a.name < b.name; });
  };
  listing(directory);
  for (std::size_t i = 0; i + 1 < name.components.size(); ++i) {
    auto found = std::find_if(entries.begin(), entries.end(), [&](const HostEntry& entry) {
      if (!entry.directory || isHidden(entry)) return false;
      auto form = hostNameForm(entry.name);
      return form && *form == name.components[i];
    });
    if (found == entries.end()) fail(kPathNotFound);
    directory = childPath(directory, found->name);
    listing(directory);
  }
  return directory;
}

// Plain, visible files of a directory listing that a name or pattern matches, in byte order.
std::vector<const HostEntry*> plainMatches(const std::vector<HostEntry>& entries, std::string_view filePart,
                                           bool pattern) {
  std::vector<const HostEntry*> matches;
  for (const auto& entry : entries) {
    if (!entry.regularFile || isHidden(entry)) continue;
    auto form = hostNameForm(entry.name);
    if (!form) continue;
    if (pattern ? matchesPattern(filePart, *form) : *form == filePart) matches.push_back(&entry);
  }
  return matches;
}

void checkChannelNumber(int channel) {
  if (channel < 1 || channel > static_cast<int>(kMaxChannel)) fail(kBadFileNameOrNumber);
}

CanonicalName nameForOpening(HostFileSystem& host, std::string_view name) {
  if (name.empty()) fail(kBadFileNameOrNumber);
  CanonicalName canonical = canonicalName(name, host.currentDirectory());
  if (canonical.pattern || !canonical.hasFileName()) fail(kBadFileName);
  return canonical;
}

}  // namespace

FileChannels::FileChannels(HostFileSystem& host) : FileChannels(host, kInputBlockLength) {}

FileChannels::FileChannels(HostFileSystem& host, std::size_t inputBlockLength)
    : host_(host), inputBlockLength_(std::max<std::size_t>(inputBlockLength, 1)) {}

FileChannels::~FileChannels() { closeAllQuietly(); }

bool FileChannels::isOpen(int channel) const {
  return channel >= 1 && channel <= static_cast<int>(kMaxChannel) && channels_[channel] != nullptr;
}

FileChannels::Channel& FileChannels::openChannel(int channel) {
  checkChannelNumber(channel);
  if (!channels_[channel]) fail(kBadFileNameOrNumber);
  return *channels_[channel];
}

void FileChannels::checkNewChannel(int channel) const {
  checkChannelNumber(channel);
  if (channels_[channel]) fail(kFileAlreadyOpen);
}

bool FileChannels::openOn(const std::string& hostPath) const {
  return std::any_of(channels_.begin(), channels_.end(),
                     [&](const auto& entry) { return entry && entry->hostPath == hostPath; });
}

void FileChannels::checkConflicts(const std::string& hostPath, bool forOutput) const {
  for (const auto& entry : channels_) {
    if (entry && entry->hostPath == hostPath && (forOutput || entry->mode == ChannelMode::Output)) {
      fail(kFileAlreadyOpen);
    }
  }
}

FileChannels::Target FileChannels::locate(const CanonicalName& name) {
  Target target;
  std::vector<HostEntry> entries;
  target.directory = resolveDirectory(host_, name, entries);
  const std::string& filePart = name.components.back();
  // A plain file wins over a directory or device of the same 8.3 name.
  const HostEntry* best = nullptr;
  for (const auto& entry : entries) {
    if (isHidden(entry)) continue;
    auto form = hostNameForm(entry.name);
    if (!form || *form != filePart) continue;
    if (entry.regularFile) {
      best = &entry;
      break;
    }
    if (!best) best = &entry;
  }
  if (best) {
    target.entry = *best;
    target.hostPath = childPath(target.directory, best->name);
  } else {
    target.hostPath = childPath(target.directory, name.givenCaseName);
  }
  return target;
}

void FileChannels::openForInput(std::string_view name, int channel) {
  CanonicalName canonical = nameForOpening(host_, name);
  checkNewChannel(channel);
  Target target = locate(canonical);
  if (!target.entry) fail(kFileNotFound);
  checkConflicts(target.hostPath, false);
  if (!target.entry->regularFile) fail(kPathFileAccessError);

  auto entry = std::make_unique<Channel>();
  HostStatus status = host_.open(target.hostPath, HostOpenMode::Read, false, entry->file);
  if (status == HostStatus::NotFound) fail(kFileNotFound);
  if (status != HostStatus::Ok) fail(errorForOpen(status, kFileNotFound));
  entry->mode = ChannelMode::Input;
  entry->hostPath = target.hostPath;
  entry->access = HostOpenMode::Read;
  entry->buffer.resize(inputBlockLength_);
  channels_[channel] = std::move(entry);
}

void FileChannels::openForOutput(std::string_view name, int channel, std::size_t bufferLength) {
  if (bufferLength == 0 || bufferLength > kMaxTextLength) fail(kIllegalFunctionCall);
  CanonicalName canonical = nameForOpening(host_, name);
  checkNewChannel(channel);
  Target target = locate(canonical);
  checkConflicts(target.hostPath, true);
  if (target.entry && (!target.entry->regularFile || target.entry->readOnly)) {
    fail(kPathFileAccessError);
  }

  auto entry = std::make_unique<Channel>();
  HostStatus status = host_.open(target.hostPath, HostOpenMode::Write, true, entry->file);
  if (status != HostStatus::Ok) fail(errorForOpen(status, kTooManyFiles));
  entry->mode = ChannelMode::Output;
  entry->hostPath = target.hostPath;
  entry->access = HostOpenMode::Write;
  entry->buffer.resize(bufferLength);
  entry->pendingTruncation = true;
  channels_[channel] = std::move(entry);
}

void FileChannels::openRecordFile(std::string_view name, int channel) {
  CanonicalName canonical = nameForOpening(host_, name);
  checkNewChannel(channel);
  Target target = locate(canonical);
  checkConflicts(target.hostPath, false);
  if (target.entry && !target.entry->regularFile) fail(kPathFileAccessError);

  auto entry = std::make_unique<Channel>();
  // A file that refuses reading and writing is taken write-only, then read-only; the
  // transfer it then refuses fails on its own. A read-only file is not even asked.
  std::vector<HostOpenMode> modes = {HostOpenMode::ReadWrite, HostOpenMode::Write, HostOpenMode::Read};
  if (target.entry && target.entry->readOnly) modes = {HostOpenMode::Read};
  HostStatus status = HostStatus::Other;
  for (HostOpenMode mode : modes) {
    status = host_.open(target.hostPath, mode, true, entry->file);
    entry->access = mode;
    if (status != HostStatus::AccessDenied) break;
  }
  if (status != HostStatus::Ok) fail(errorForOpen(status, kPathFileAccessError));
  entry->mode = ChannelMode::Record;
  entry->hostPath = target.hostPath;
  channels_[channel] = std::move(entry);
}

void FileChannels::closeChannel(int channel) {
  checkChannelNumber(channel);
  if (!channels_[channel]) return;
  std::unique_ptr<Channel> entry = std::move(channels_[channel]);
  if (int error = entry->finish()) fail(error);
}

void FileChannels::closeAllQuietly() noexcept {
  for (auto& slot : channels_) {
    if (!slot) continue;
    std::unique_ptr<Channel> entry = std::move(slot);
    entry->finish();
  }
}

std::string FileChannels::readLine(int channel) {
  std::string line;
  readLine(channel, line);
  return line;
}

void FileChannels::readLine(int channel, std::string& line) { takeLine(channel, &line); }

void FileChannels::skipLine(int channel) { takeLine(channel, nullptr); }

void FileChannels::skipLines(int channel, std::uint64_t count) {
  while (count > 0) {
    Channel& entry = openChannel(channel);
    if (entry.mode == ChannelMode::Input) count -= skipPlainLines(entry, count);
    if (count == 0) return;
    // Whatever the fast count cannot vouch for goes through the reader itself: block ends,
    // NULs, end-of-file marks, an LF inside a line, an over-long line, every error.
    takeLine(channel, nullptr);
    --count;
  }
}

// Counts whole lines from the position onwards, 16 bytes at a time and without a branch per
// line, as long as the bytes are plain: no NUL or end-of-file mark (the block knows where
// its first ones are) and no LF other than one right after a CR. There every CR ends a line
// and the LF after it belongs to that line end, so the lines are the CRs. Stops at the first
// chunk that is not plain, before the block's last byte, or at a line that grows long, and
// leaves the position at the start of the first line not counted.
std::uint64_t FileChannels::skipPlainLines(Channel& entry, std::uint64_t count) {
  std::size_t lineStart = entry.position;
  std::uint64_t skipped = countPlainLines(entry.buffer.data(), entry.position,
                                          std::min(entry.nextNul, entry.nextMark), count, lineStart);
  entry.position = lineStart;
  return skipped;
}

// One reader for both: a skipped line goes through every rule a read one does, only its
// bytes are not kept.
void FileChannels::takeLine(int channel, std::string* line) {
  Channel& entry = openChannel(channel);
  if (entry.mode == ChannelMode::Output) fail(kInputPastEndOfFile);
  if (entry.mode == ChannelMode::Record) fail(kBadFileMode);

  if (entry.endOfData || (entry.position == entry.valid && !entry.refill())) {
    fail(kInputPastEndOfFile);
  }
  if (entry.buffer[entry.position] == kEndOfFileMark) {
    entry.endOfData = true;
    fail(kInputPastEndOfFile);
  }

  try {
    {
      // The common case: the whole line and its CR LF lie in the buffer before any NUL or mark.
      const char* data = entry.buffer.data();
      std::size_t start = entry.position;
      std::size_t special = std::min(entry.nextNul, entry.nextMark);
      std::size_t end = findCarriageReturn(data, start, special);
      if (end + 1 < special && data[end + 1] == kLf && end - start <= kMaxLineLength &&
          (end == start || data[end - 1] != kLf)) {
        if (line) line->assign(data + start, data + end);
        entry.position = end + 2;
        return;
      }
    }
    if (line) line->clear();
    std::size_t length = 0;
    char last = '\0';  // the last byte kept, read from the buffer rather than the fresh line
    auto keep = [line, &length, &last](const char* begin, const char* end) {
      if (begin == end) return;
      length += static_cast<std::size_t>(end - begin);
      if (length > kMaxLineLength) fail(kIllegalFunctionCall);
      if (line) line->append(begin, end);
      last = end[-1];
    };
    for (;;) {
      if (entry.position == entry.valid && !entry.refill()) return;
      const char* data = entry.buffer.data();
      // Only a CR can come before the next NUL or mark.
      std::size_t special = std::min(entry.nextNul, entry.nextMark);
      std::size_t end = findCarriageReturn(data, entry.position, special);
      keep(data + entry.position, data + end);
      entry.position = end;
      if (end == entry.valid) continue;
      if (end == entry.nextMark) {
        // The mark stays where it is; nothing at or behind it is ever read.
        entry.endOfData = true;
        return;
      }
      ++entry.position;
      if (end == entry.nextNul) {
        // Dropped: a NUL never appears in a line, nor counts towards its length.
        entry.nextNul = findByte(data, entry.position, entry.nextMark, '\0');
        continue;
      }
      if (last == kLf) {
        // LF CR does not end a line: the CR is text.
        keep(data + end, data + end + 1);
        continue;
      }
      if (entry.position == entry.valid && !entry.refill()) return;
      char next = entry.buffer[entry.position];
      if (next == kLf) {
        ++entry.position;
      } else if (next == kEndOfFileMark) {
        entry.endOfData = true;
      }
      return;
    }
  } catch (const std::bad_alloc&) {
    fail(kOutOfStringSpace);
  }
}

void FileChannels::writeLine(int channel, std::string_view text) {
  static constexpr char kLineEnd[] = {kCr, kLf};
  writeText(channel, text, std::string_view(kLineEnd, sizeof kLineEnd));
}

void FileChannels::writeBytes(int channel, std::string_view bytes) { writeText(channel, bytes, {}); }

void FileChannels::writeText(int channel, std::string_view text, std::string_view lineEnd) {
  Channel& entry = openChannel(channel);
  if (entry.mode != ChannelMode::Output) fail(kBadFileMode);
  if (text.size() > kMaxTextLength) fail(kIllegalFunctionCall);
  int error = entry.append(text.data(), text.size());
  if (!error && !lineEnd.empty()) error = entry.append(lineEnd.data(), lineEnd.size());
  if (error) {
    // What was not written is lost with the channel; the run ends here anyway.
    channels_[channel].reset();
    fail(error);
  }
}

namespace {

std::uint64_t recordOffset(std::int32_t record, std::size_t length) {
  if (record <= 0) fail(kBadRecordNumber);
  if (length > kRecordLength) fail(kBadRecordLength);
  return static_cast<std::uint64_t>(record - 1) * kRecordLength;
}

}  // namespace

void FileChannels::readRecord(int channel, std::int32_t record, void* destination, std::size_t length) {
  Channel& entry = openChannel(channel);
  if (entry.mode != ChannelMode::Record) fail(kBadFileMode);
  std::uint64_t offset = recordOffset(record, length);
  if (entry.access == HostOpenMode::Write) fail(kPathFileAccessError);
  std::size_t got = 0;
  HostStatus status = entry.file->readAt(offset, destination, length, got);
  if (status != HostStatus::Ok) fail(errorForTransfer(status));
  // A file that ends inside the record reads as zeros there.
  std::memset(static_cast<char*>(destination) + got, 0, length - got);
}

void FileChannels::writeRecord(int channel, std::int32_t record, const void* source, std::size_t length) {
  Channel& entry = openChannel(channel);
  if (entry.mode != ChannelMode::Record) fail(kBadFileMode);
  std::uint64_t offset = recordOffset(record, length);
  if (entry.access == HostOpenMode::Read) fail(kPathFileAccessError);
  if (length == 0) return;
  std::size_t written = 0;
  HostStatus status = entry.file->writeAt(offset, source, length, written);
  if (written > 0 && written < length) fail(kDiskFull);
  if (status != HostStatus::Ok) fail(errorForTransfer(status));
  if (written < length) fail(kDiskFull);
}

void FileChannels::deleteFile(std::string_view nameOrPattern) {
  CanonicalName canonical = canonicalName(nameOrPattern, host_.currentDirectory());
  if (!canonical.hasFileName()) fail(kBadFileName);
  std::vector<HostEntry> entries;
  std::string directory = resolveDirectory(host_, canonical, entries);
  auto matches = plainMatches(entries, canonical.components.back(), canonical.pattern);
  if (matches.empty()) fail(kFileNotFound);
  // Every match is checked before the first is deleted, so a refusal leaves all in place.
  for (const HostEntry* match : matches) {
    if (openOn(childPath(directory, match->name))) fail(kFileAlreadyOpen);
    if (match->readOnly) fail(kPathFileAccessError);
  }
  for (const HostEntry* match : matches) {
    switch (host_.remove(childPath(directory, match->name))) {
      case HostStatus::Ok: break;
      case HostStatus::AccessDenied: fail(kPathFileAccessError);
      case HostStatus::PathNotFound: fail(kPathNotFound);
      default: fail(kFileNotFound);
    }
  }
}

std::string FileChannels::findFile(std::string_view nameOrPattern) {
  CanonicalName canonical = canonicalName(nameOrPattern, host_.currentDirectory());
  if (!canonical.hasFileName()) {
    canonical.components.back() = "*.*";
    canonical.pattern = true;
  }
  std::vector<HostEntry> entries;
  resolveDirectory(host_, canonical, entries);
  auto matches = plainMatches(entries, canonical.components.back(), canonical.pattern);
  if (matches.empty()) return "";
  return *hostNameForm(matches.front()->name);
}

}  // namespace vexlomar
