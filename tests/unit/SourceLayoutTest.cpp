// The folders of src/ depend on one another one way only: shared types at the bottom, the
// run driver and main() at the top, host code only where main() picks it. These tests read
// the quoted includes of every source file, so a change that bends the layout fails here
// and names the files that do it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Include {
  std::string file;    // the including file, relative to src/
  std::string target;  // the included path, as written
};

// The folder a path below src/ lives in ("files", "platform/posix"); "" for src/ itself.
std::string folderOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::vector<Include> quotedIncludes() {
  std::vector<Include> found;
  const fs::path src = fs::path(VEXLOMAR_SOURCE_DIR) / "src";
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    auto extension = entry.path().extension();
    if (extension != ".h" && extension != ".cpp") continue;
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      const std::string directive = "#include \"";
      if (line.rfind(directive, 0) != 0) continue;
      auto end = line.find('"', directive.size());
      if (end == std::string::npos) continue;
      found.push_back({fs::relative(entry.path(), src).generic_string(),
                       line.substr(directive.size(), end - directive.size())});
    }
  }
  return found;
}

// Folder -> folders it includes, with one file that does it for each edge.
using Graph = std::map<std::string, std::map<std::string, std::string>>;

Graph folderGraph(const std::vector<Include>& includes) {
  Graph graph;
  for (const auto& include : includes) {
    std::string from = folderOf(include.file);
    std::string to = folderOf(include.target);
    graph[from];
    if (from != to) graph[from].emplace(to, include.file + " includes " + include.target);
  }
  return graph;
}

// A cycle as the edges that make it, or an empty list.
std::vector<std::string> findCycle(const Graph& graph) {
  std::map<std::string, int> state;  // 0 unseen, 1 on the path, 2 done
  std::vector<std::string> path;
  std::vector<std::string> cycle;
  auto visit = [&](auto&& self, const std::string& node) -> bool {
    state[node] = 1;
    path.push_back(node);
    auto edges = graph.find(node);
    if (edges != graph.end()) {
      for (const auto& [next, why] : edges->second) {
        if (state[next] == 1) {
          auto start = std::find(path.begin(), path.end(), next);
          for (auto it = start; it != path.end(); ++it) {
            const std::string& to = (it + 1 == path.end()) ? next : *(it + 1);
            cycle.push_back(graph.at(*it).at(to));
          }
          return true;
        }
        if (state[next] == 0 && self(self, next)) return true;
      }
    }
    path.pop_back();
    state[node] = 2;
    return false;
  };
  for (const auto& [node, edges] : graph) {
    if (state[node] == 0 && visit(visit, node)) return cycle;
  }
  return {};
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += "  " + line + "\n";
  return out;
}

TEST(SourceLayout, FolderIncludesFormNoCycle) {
  auto includes = quotedIncludes();
  ASSERT_FALSE(includes.empty()) << "no sources found under " << VEXLOMAR_SOURCE_DIR;
  auto cycle = findCycle(folderGraph(includes));
  EXPECT_TRUE(cycle.empty()) << "the folders include each other in a circle:\n" << joined(cycle);
}

TEST(SourceLayout, OnlyTheTopReachesTheRunDriverAndTheHosts) {
  std::vector<std::string> wrong;
  for (const auto& include : quotedIncludes()) {
    std::string from = folderOf(include.file);
    std::string to = folderOf(include.target);
    if (from == to || from.empty()) continue;
    // The run driver is the top of the logic; a host folder is picked by main() alone and
    // never reaches into another host.
    bool intoApp = to == "app";
    bool intoHost = to.rfind("platform/", 0) == 0;
    if (intoApp || intoHost) wrong.push_back(include.file + " includes " + include.target);
  }
  EXPECT_TRUE(wrong.empty()) << joined(wrong);
}

// The README's table of folders: for each folder (relative to src/, "" for main.cpp), the
// folders it may include, its own row's and what those may include in turn.
using Allowed = std::map<std::string, std::set<std::string>>;

std::string trimmed(std::string text) {
  auto first = text.find_first_not_of(' ');
  auto last = text.find_last_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// "`src/config/`, `src/rotation/`" -> {"config", "rotation"}; "`src/main.cpp`" -> {""}.
std::vector<std::string> foldersNamed(const std::string& cell) {
  std::vector<std::string> folders;
  for (std::size_t at = cell.find("`src/"); at != std::string::npos; at = cell.find("`src/", at + 1)) {
    auto end = cell.find('`', at + 1);
    std::string path = cell.substr(at + 5, end - at - 5);
    if (!path.empty() && path.back() == '/') {
      folders.push_back(path.substr(0, path.size() - 1));
    } else {
      folders.push_back(folderOf(path));
    }
  }
  return folders;
}

// Reads the table that follows the header "| folder | what it holds | includes |".
Allowed layoutTable(std::istream& readme, std::string& problem) {
  Allowed allowed;
  std::vector<std::string> above;
  std::string line;
  bool inTable = false;
  while (std::getline(readme, line)) {
    if (!inTable) {
      inTable = line.rfind("| folder | what it holds | includes |", 0) == 0;
      continue;
    }
    if (line.rfind("|-", 0) == 0) continue;
    if (line.empty() || line[0] != '|') break;
    auto second = line.find('|', 1);
    auto last = line.rfind('|', line.size() - 2);
    std::vector<std::string> rowFolders = foldersNamed(line.substr(1, second - 1));
    std::string cell = line.substr(last + 1);
    cell = cell.substr(0, cell.rfind('|'));
    auto parenthesis = cell.find('(');
    if (parenthesis != std::string::npos) cell = cell.substr(0, parenthesis);
    std::set<std::string> reach;
    // "files, console and terminal" is a list of three.
    for (auto word = cell.find(" and "); word != std::string::npos; word = cell.find(" and ")) cell.replace(word, 5, ",");
    std::size_t start = 0;
    while (start <= cell.size()) {
      auto comma = cell.find(',', start);
      std::string word = trimmed(cell.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      start = comma == std::string::npos ? cell.size() + 1 : comma + 1;
      if (word.empty() || word == "nothing") continue;
      if (word == "everything") {
        reach.insert("*");
      } else if (word == "the above") {
        for (const auto& folder : above) {
          reach.insert(folder);
          reach.insert(allowed[folder].begin(), allowed[folder].end());
        }
      } else {
        std::string named;
        for (const auto& folder : above) {
          if (folder == word || folder.substr(folder.rfind('/') + 1) == word) named = folder;
        }
        if (named.empty()) {
          problem += "the table's word '" + word + "' names no folder listed above it\n";
          continue;
        }
        reach.insert(named);
        reach.insert(allowed[named].begin(), allowed[named].end());
      }
    }
    for (const auto& folder : rowFolders) allowed[folder] = reach;
    above.insert(above.end(), rowFolders.begin(), rowFolders.end());
  }
  if (allowed.empty()) problem += "no table of folders found\n";
  return allowed;
}

// Each include that the table does not allow, and each folder it does not list.
std::vector<std::string> breaches(const std::vector<Include>& includes, const Allowed& allowed) {
  std::vector<std::string> wrong;
  for (const auto& include : includes) {
    std::string from = folderOf(include.file);
    std::string to = folderOf(include.target);
    auto row = allowed.find(from);
    if (row == allowed.end()) {
      wrong.push_back(include.file + ": its folder is not in the README's table");
      continue;
    }
    if (from == to || row->second.count("*") || row->second.count(to)) continue;
    wrong.push_back(include.file + " includes " + include.target + ", which the README's table does not allow");
  }
  return wrong;
}

Allowed readmeTable() {
  std::ifstream readme(fs::path(VEXLOMAR_SOURCE_DIR) / "README.md");
  std::string problem;
  Allowed allowed = layoutTable(readme, problem);
  EXPECT_EQ(problem, "");
  return allowed;
}

TEST(SourceLayout, EveryIncludeIsOneTheReadmeTableAllows) {
  Allowed allowed = readmeTable();
  ASSERT_FALSE(allowed.empty());
  EXPECT_EQ(allowed["terminal"], (std::set<std::string>{"console", "base"}));
  auto wrong = breaches(quotedIncludes(), allowed);
  EXPECT_TRUE(wrong.empty()) << joined(wrong);
}

TEST(SourceLayout, APlantedIncludeBreaksTheTable) {
  Allowed allowed = readmeTable();
  std::vector<Include> planted = {{"files/FileNames.cpp", "console/Screen.h"},
                                  {"terminal/KeyDecoder.cpp", "base/RunError.h"},
                                  {"main.cpp", "platform/posix/PosixSession.h"},
                                  {"gadgets/Gadget.cpp", "base/RunError.h"}};
  auto wrong = breaches(planted, allowed);
  ASSERT_EQ(wrong.size(), 2u) << joined(wrong);
  EXPECT_EQ(wrong[0], "files/FileNames.cpp includes console/Screen.h, which the README's table does not allow");
  EXPECT_EQ(wrong[1], "gadgets/Gadget.cpp: its folder is not in the README's table");
}

TEST(SourceLayout, FindsACycleWhereThereIsOne) {
  std::vector<Include> bent = {{"files/A.cpp", "console/B.h"},
                               {"console/B.cpp", "conversions/C.h"},
                               {"conversions/C.cpp", "files/D.h"},
                               {"config/E.cpp", "files/A.h"}};
  auto cycle = findCycle(folderGraph(bent));
  EXPECT_EQ(cycle.size(), 3u) << joined(cycle);
  bent.pop_back();
  bent.erase(bent.begin() + 2);
  EXPECT_TRUE(findCycle(folderGraph(bent)).empty());
}

}  // namespace
