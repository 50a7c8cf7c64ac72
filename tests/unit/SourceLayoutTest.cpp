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
