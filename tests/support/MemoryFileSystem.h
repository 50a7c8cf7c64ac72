#pragma once

// A disk in memory with case-sensitive names, as on a POSIX host, and faults to order.
// Header-only so that the fuzz targets, which link the core library alone, can use it.

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "files/HostFileSystem.h"

namespace vexlomar {

class MemoryFileSystem : public HostFileSystem {
 public:
  enum class Kind { Directory, File, Link, Other };

  MemoryFileSystem() : state_(std::make_shared<State>()) {}

  // --- Setting up -----------------------------------------------------------------------
  // Paths are absolute, "/" separated. Missing parent directories are made on the way.
  void setCurrentDirectory(const std::string& path) {
    makeDirectory(path);
    current_ = split(path);
  }
  void makeDirectory(const std::string& path) { (void)walk(split(path), true, Kind::Directory); }
  void writeFile(const std::string& path, std::string_view bytes) {
    Node& node = *walk(split(path), true, Kind::File);
    if (node.kind != Kind::File) throw std::logic_error("not a file: " + path);
    node.bytes->assign(bytes);
  }
  // An entry that is neither a plain file nor a directory (a device, a FIFO).
  void makeOther(const std::string& path) { (void)walk(split(path), true, Kind::Other); }
  // A symbolic link to an absolute path, which need not exist.
  void makeLink(const std::string& path, const std::string& target) {
    walk(split(path), true, Kind::Link)->linkTarget = target;
  }
  void setReadOnly(const std::string& path, bool readOnly = true) { node(path).readOnly = readOnly; }
  // The host itself refuses to open, list or delete the path with this answer ("Busy" for a
  // file another program locks, "AccessDenied" for missing permissions); a listing of a
  // directory with a fault stops part way with it. Ok clears it.
  void setFault(const std::string& path, HostStatus status) { node(path).fault = status; }
  // The host refuses to open the existing file in this mode (AccessDenied).
  void refuseOpenMode(const std::string& path, HostOpenMode mode) { node(path).refusedModes.push_back(mode); }
  // Reads, writes and cuts through handles on this path fail with this answer.
  void setTransferFault(const std::string& path, HostStatus status) { node(path).transferFault = status; }
  // The same for every file made from now on: the new files a layer writes before they take
  // their names.
  void setNewFileTransferFault(HostStatus status) { newFileTransferFault_ = status; }
  // Every flush to the disk, close of a file open for writing, or replacing of one file by
  // another fails with this answer (a write-back that fails on a network disk, say). Ok clears it.
  void setSyncFault(HostStatus status) { state_->syncFault = status; }
  void setCloseFault(HostStatus status) { state_->closeFault = status; }
  void setReplaceFault(HostStatus status) { replaceFault_ = status; }
  // The replacing is done, then the directory's flush after it fails with this answer.
  void setFolderFlushFault(HostStatus status) { folderFlushFault_ = status; }
  // Called with both paths at each replacing, before the host does it.
  void setBeforeReplace(std::function<void(const std::string&, const std::string&)> hook) {
    beforeReplace_ = std::move(hook);
  }
  // The disk holds this many more bytes; a write beyond stops part way with DiskFull.
  void setSpaceLeft(std::size_t bytes) { state_->spaceLeft = bytes; }
  // Opening fails with TooManyFiles while this many handles are open.
  void setOpenFileLimit(std::size_t handles) { state_->handleLimit = handles; }
  // A host that refuses to write read-only files, as for an ordinary account; by default
  // it writes them anyway, as for root.
  void setHostHonoursReadOnly(bool honours) { honoursReadOnly_ = honours; }
  // Listings tell the kind of plain files and directories, as most POSIX file systems do;
  // off, they tell nothing and every kind has to be asked for.
  void setListingTellsKinds(bool tells) { listingTellsKinds_ = tells; }

  // --- Looking at the result ------------------------------------------------------------
  bool exists(const std::string& path) const { return find(split(path)) != nullptr; }
  bool isFile(const std::string& path) const {
    const Node* n = find(split(path));
    return n && n->kind == Kind::File;
  }
  std::string readFile(const std::string& path) const {
    const Node* n = find(split(path));
    if (!n || n->kind != Kind::File) throw std::logic_error("no such file: " + path);
    return *n->bytes;
  }
  // Names in a directory, in byte order.
  std::vector<std::string> names(const std::string& directory) const {
    const Node* n = find(split(directory));
    std::vector<std::string> out;
    if (n) {
      for (const auto& [name, child] : n->children) out.push_back(name);
    }
    return out;
  }
  std::size_t openHandles() const { return state_->handles; }
  std::size_t writeCalls() const { return state_->writeCalls; }
  std::size_t readCalls() const { return state_->readCalls; }
  std::size_t syncCalls() const { return state_->syncCalls; }
  std::size_t replaceCalls() const { return replaceCalls_; }
  std::size_t listCalls() const { return listCalls_; }
  std::size_t inspectCalls() const { return inspectCalls_; }

  // --- HostFileSystem -------------------------------------------------------------------
  std::vector<std::string> currentDirectory() override { return current_; }

  // Entries come in reverse byte order, so a caller that leans on directory order shows.
  // A directory with a fault fails part way: the caller gets some entries with the failure.
  HostStatus list(const std::string& directory, std::vector<HostEntry>& entries) override {
    ++listCalls_;
    entries.clear();
    const Node* n = find(split(directory));
    if (!n || n->kind != Kind::Directory) return HostStatus::PathNotFound;
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) {
      if (n->fault != HostStatus::Ok && entries.size() * 2 >= n->children.size()) break;
      EntryKind kind = EntryKind::Unknown;
      if (listingTellsKinds_) {
        switch (it->second->kind) {
          case Kind::File: kind = EntryKind::File; break;
          case Kind::Directory: kind = EntryKind::Directory; break;
          case Kind::Other: kind = EntryKind::Other; break;
          case Kind::Link: break;  // the target decides
        }
      }
      entries.push_back({it->first, kind});
    }
    return n->fault;
  }

  HostStatus inspect(const std::string& path, EntryDetails& details) override {
    ++inspectCalls_;
    details = {};
    std::vector<std::string> parts = split(path);
    const Node* parent = find(std::vector<std::string>(parts.begin(), parts.end() - (parts.empty() ? 0 : 1)));
    if (!parent || parent->kind != Kind::Directory) return HostStatus::PathNotFound;
    const Node* n = find(parts);
    if (!n) return HostStatus::NotFound;
    const Node* target = followed(n);
    if (!target) {
      details.kind = EntryKind::Other;  // a link to nowhere
      return HostStatus::Ok;
    }
    details.kind = target->kind == Kind::File        ? EntryKind::File
                   : target->kind == Kind::Directory ? EntryKind::Directory
                                                     : EntryKind::Other;
    details.readOnly = target->readOnly;
    return HostStatus::Ok;
  }

  HostStatus open(const std::string& path, HostOpenMode mode, HostOpening opening,
                  std::unique_ptr<HostFile>& file) override {
    file.reset();
    std::vector<std::string> parts = split(path);
    if (parts.empty()) return HostStatus::AccessDenied;
    Node* parent = find(std::vector<std::string>(parts.begin(), parts.end() - 1));
    if (!parent || parent->kind != Kind::Directory) return HostStatus::PathNotFound;
    auto it = parent->children.find(parts.back());
    Node* node = nullptr;
    if (opening == HostOpening::CreateNew) {
      if (it != parent->children.end()) return HostStatus::AlreadyExists;
      if (parent->fault != HostStatus::Ok) return parent->fault;
    } else {
      if (it == parent->children.end()) return HostStatus::NotFound;
      node = const_cast<Node*>(followed(it->second.get()));
      if (!node) return HostStatus::NotFound;
      if (node->fault != HostStatus::Ok) return node->fault;
      if (node->kind != Kind::File) return HostStatus::AccessDenied;
      const auto& refused = node->refusedModes;
      if (std::find(refused.begin(), refused.end(), mode) != refused.end()) return HostStatus::AccessDenied;
      if (honoursReadOnly_ && node->readOnly && writes(mode)) return HostStatus::AccessDenied;
    }
    if (state_->handles >= state_->handleLimit) return HostStatus::TooManyFiles;
    if (!node) {
      node = parent->children.emplace(parts.back(), std::make_unique<Node>(Kind::File)).first->second.get();
      node->transferFault = newFileTransferFault_;
    }
    file = std::make_unique<Handle>(state_, *node, mode);
    return HostStatus::Ok;
  }

  HostStatus replace(const std::string& from, const std::string& to, bool mayReplace, bool& inPlace) override {
    inPlace = false;
    ++replaceCalls_;
    if (beforeReplace_) beforeReplace_(from, to);
    if (replaceFault_ != HostStatus::Ok) return replaceFault_;
    std::vector<std::string> source = split(from), target = split(to);
    if (source.empty() || target.empty()) return HostStatus::AccessDenied;
    Node* fromParent = find(std::vector<std::string>(source.begin(), source.end() - 1));
    Node* toParent = find(std::vector<std::string>(target.begin(), target.end() - 1));
    if (!fromParent || !toParent || fromParent->kind != Kind::Directory || toParent->kind != Kind::Directory) {
      return HostStatus::PathNotFound;
    }
    if (fromParent != toParent) throw std::logic_error("replacing across directories: " + from + " " + to);
    auto moving = fromParent->children.find(source.back());
    if (moving == fromParent->children.end()) return HostStatus::NotFound;
    auto taken = toParent->children.find(target.back());
    if (taken != toParent->children.end()) {
      if (!mayReplace) return HostStatus::AlreadyExists;
      if (taken->second->kind == Kind::Directory) return HostStatus::AccessDenied;
      if (taken->second->fault != HostStatus::Ok) return taken->second->fault;
    }
    std::unique_ptr<Node> node = std::move(moving->second);
    fromParent->children.erase(moving);
    toParent->children[target.back()] = std::move(node);  // a link there is replaced, not followed
    inPlace = true;
    return folderFlushFault_;
  }

  std::string newFileTag() override { return "4242"; }
  // A killed run's new file: no live run here writes one.
  HostStatus removeLeftover(const std::string& path) override { return remove(path); }
  // Every entry is the run's own and may be written by its owner alone, unless a test says
  // otherwise for its path.
  HostStatus describe(const std::string& path, EntryFacts& facts) override {
    auto given = facts_.find(path);
    facts = given != facts_.end() ? given->second
                                  : EntryFacts{EntryFacts::Kind::Directory, runner_, runner_, 0755, {}, false};
    return HostStatus::Ok;
  }
  std::uint32_t runner() override { return runner_; }
  void setFacts(const std::string& path, const EntryFacts& facts) { facts_[path] = facts; }
  void setRunner(std::uint32_t runner) { runner_ = runner; }

  HostStatus remove(const std::string& path) override {
    std::vector<std::string> parts = split(path);
    if (parts.empty()) return HostStatus::AccessDenied;
    Node* parent = find(std::vector<std::string>(parts.begin(), parts.end() - 1));
    if (!parent || parent->kind != Kind::Directory) return HostStatus::PathNotFound;
    auto it = parent->children.find(parts.back());
    if (it == parent->children.end()) return HostStatus::NotFound;
    if (it->second->fault != HostStatus::Ok) return it->second->fault;
    if (it->second->kind == Kind::Directory) return HostStatus::AccessDenied;
    if (honoursReadOnly_ && it->second->readOnly) return HostStatus::AccessDenied;
    parent->children.erase(it);  // open handles keep the bytes, as after unlink(2)
    return HostStatus::Ok;
  }

 private:
  struct State {
    std::size_t spaceLeft = std::numeric_limits<std::size_t>::max();
    std::size_t handleLimit = std::numeric_limits<std::size_t>::max();
    std::size_t handles = 0;
    std::size_t writeCalls = 0;
    std::size_t readCalls = 0;
    std::size_t syncCalls = 0;
    HostStatus syncFault = HostStatus::Ok;
    HostStatus closeFault = HostStatus::Ok;
  };

  struct Node {
    explicit Node(Kind k) : kind(k) {}
    Kind kind;
    std::shared_ptr<std::string> bytes = std::make_shared<std::string>();
    std::map<std::string, std::unique_ptr<Node>> children;
    bool readOnly = false;
    std::string linkTarget;
    HostStatus fault = HostStatus::Ok;
    HostStatus transferFault = HostStatus::Ok;
    std::vector<HostOpenMode> refusedModes;
  };

  class Handle : public HostFile {
   public:
    Handle(std::shared_ptr<State> state, const Node& node, HostOpenMode mode)
        : state_(std::move(state)),
          bytes_(node.bytes),
          transferFault_(node.transferFault),
          mode_(mode),
          sizeAtOpening_(node.bytes->size()),
          readOnly_(node.readOnly) {
      ++state_->handles;
    }
    ~Handle() override {
      if (open_) --state_->handles;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    std::uint64_t sizeAtOpening() const override { return sizeAtOpening_; }
    bool readOnly() const override { return readOnly_; }

    HostStatus readAt(std::uint64_t offset, void* destination, std::size_t length, std::size_t& got) override {
      got = 0;
      ++state_->readCalls;
      if (transferFault_ != HostStatus::Ok) return transferFault_;
      if (mode_ == HostOpenMode::Write) return HostStatus::AccessDenied;
      if (offset >= bytes_->size()) return HostStatus::Ok;
      got = std::min<std::size_t>(length, bytes_->size() - offset);
      std::memcpy(destination, bytes_->data() + offset, got);
      return HostStatus::Ok;
    }

    HostStatus writeAt(std::uint64_t offset, const void* source, std::size_t length, std::size_t& written) override {
      written = 0;
      ++state_->writeCalls;
      if (transferFault_ != HostStatus::Ok) return transferFault_;
      if (!writes(mode_)) return HostStatus::AccessDenied;
      std::size_t room = std::min(length, state_->spaceLeft);
      if (bytes_->size() < offset + room) bytes_->resize(offset + room, '\0');
      if (room > 0) std::memcpy(bytes_->data() + offset, source, room);
      state_->spaceLeft -= room;
      written = room;
      return room < length ? HostStatus::DiskFull : HostStatus::Ok;
    }

    HostStatus sync() override {
      ++state_->syncCalls;
      return writes(mode_) ? state_->syncFault : HostStatus::Ok;
    }

    HostStatus takeRightsOf(const HostFile&) override { return HostStatus::Ok; }

    HostStatus close() override {
      if (open_) --state_->handles;
      open_ = false;
      return writes(mode_) ? state_->closeFault : HostStatus::Ok;
    }

   private:
    bool open_ = true;
    std::shared_ptr<State> state_;
    std::shared_ptr<std::string> bytes_;
    HostStatus transferFault_;
    HostOpenMode mode_;
    std::uint64_t sizeAtOpening_;
    bool readOnly_;
  };

  static bool writes(HostOpenMode mode) { return mode == HostOpenMode::Write || mode == HostOpenMode::ReadWrite; }

  static std::vector<std::string> split(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
      std::size_t end = path.find('/', start);
      if (end == std::string::npos) end = path.size();
      if (end > start) parts.push_back(path.substr(start, end - start));
      start = end + 1;
    }
    return parts;
  }

  const Node* find(const std::vector<std::string>& parts) const {
    const Node* n = &root_;
    for (const auto& part : parts) {
      n = followed(n);  // a link on the way leads on to its target
      if (!n || n->kind != Kind::Directory) return nullptr;
      auto it = n->children.find(part);
      if (it == n->children.end()) return nullptr;
      n = it->second.get();
    }
    return n;
  }
  Node* find(const std::vector<std::string>& parts) {
    return const_cast<Node*>(static_cast<const MemoryFileSystem*>(this)->find(parts));
  }

  // The entry a link leads to, through any chain of links; null when it leads nowhere.
  const Node* followed(const Node* n) const {
    for (int hops = 0; n && n->kind == Kind::Link; ++hops) {
      n = hops < 8 ? find(split(n->linkTarget)) : nullptr;
    }
    return n;
  }

  Node& node(const std::string& path) {
    Node* n = find(split(path));
    if (!n) throw std::logic_error("no such entry: " + path);
    return *n;
  }

  // Finds or makes the entry; directories on the way are made, the last one has kind last.
  Node* walk(const std::vector<std::string>& parts, bool make, Kind last) {
    Node* n = &root_;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (n->kind != Kind::Directory) throw std::logic_error("not a directory on the way: " + parts[i]);
      auto it = n->children.find(parts[i]);
      if (it == n->children.end()) {
        if (!make) return nullptr;
        Kind kind = i + 1 == parts.size() ? last : Kind::Directory;
        it = n->children.emplace(parts[i], std::make_unique<Node>(kind)).first;
      }
      n = it->second.get();
    }
    return n;
  }

  std::shared_ptr<State> state_;
  Node root_{Kind::Directory};
  std::vector<std::string> current_;
  bool honoursReadOnly_ = false;
  bool listingTellsKinds_ = true;
  std::function<void(const std::string&, const std::string&)> beforeReplace_;
  HostStatus replaceFault_ = HostStatus::Ok;
  HostStatus folderFlushFault_ = HostStatus::Ok;
  HostStatus newFileTransferFault_ = HostStatus::Ok;
  std::map<std::string, EntryFacts> facts_;
  std::uint32_t runner_ = 1000;
  std::size_t replaceCalls_ = 0;
  std::size_t listCalls_ = 0;
  std::size_t inspectCalls_ = 0;
};

}  // namespace vexlomar
