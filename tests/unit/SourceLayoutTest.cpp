// The folders of src/ depend on one another one way only: shared types at the bottom, the
// run driver and main() at the top, host code only where main() picks it. The build refuses
// an include its libraries do not link; these tests read the quoted includes of every source
// file, those of the other host's folder and of folders no build makes too, so a change that
// bends the layout fails here and names the files that do it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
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
      found.push_back(
          {fs::relative(entry.path(), src).generic_string(), line.substr(directive.size(), end - directive.size())});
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

// src/layers.txt, the list the build makes its libraries from: for each folder (relative to
// src/, "" for main.cpp), the folders it may include, those its line names and what those may
// include in turn.
struct LayerList {
  std::vector<std::string> folders;                       // in the list's order, bottom first
  std::map<std::string, std::vector<std::string>> named;  // each folder's line, as written
  std::map<std::string, std::set<std::string>> allowed;
};

LayerList readLayers(std::istream& in, std::string& problem) {
  LayerList list;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line.substr(0, line.find('#')));
    std::string folder;
    if (!(words >> folder)) continue;
    if (folder == "main.cpp") folder.clear();
    if (list.allowed.count(folder)) {
      problem += "'" + folder + "' has two lines\n";
      continue;
    }
    std::set<std::string>& reach = list.allowed[folder];
    std::vector<std::string>& named = list.named[folder];
    for (std::string word; words >> word;) {
      auto below = list.allowed.find(word);
      if (below == list.allowed.end() || word == folder) {
        problem += "'" + folder + "' names '" + word + "', which is not a folder listed before it\n";
        continue;
      }
      named.push_back(word);
      reach.insert(word);
      reach.insert(below->second.begin(), below->second.end());
    }
    list.folders.push_back(folder);
  }
  if (list.folders.empty()) problem += "no folders listed\n";
  return list;
}

LayerList projectLayers() {
  std::ifstream in(fs::path(VEXLOMAR_SOURCE_DIR) / "src" / "layers.txt");
  std::string problem;
  LayerList list = readLayers(in, problem);
  EXPECT_EQ(problem, "");
  return list;
}

// Each include that the list does not allow, and each folder it does not list.
std::vector<std::string> breaches(const std::vector<Include>& includes, const LayerList& list) {
  std::vector<std::string> wrong;
  for (const auto& include : includes) {
    std::string from = folderOf(include.file);
    std::string to = folderOf(include.target);
    auto row = list.allowed.find(from);
    if (row == list.allowed.end()) {
      wrong.push_back(include.file + ": its folder is not in src/layers.txt");
      continue;
    }
    if (from == to || row->second.count(to)) continue;
    wrong.push_back(include.file + " includes " + include.target + ", which src/layers.txt does not allow");
  }
  return wrong;
}

TEST(SourceLayout, EveryIncludeIsOneTheLayerListAllows) {
  LayerList list = projectLayers();
  ASSERT_FALSE(list.folders.empty());
  EXPECT_EQ(list.allowed["terminal"], (std::set<std::string>{"console", "base"}));
  for (const auto& folder : list.folders) {
    fs::path path = fs::path(VEXLOMAR_SOURCE_DIR) / "src" / (folder.empty() ? "main.cpp" : folder);
    EXPECT_TRUE(fs::exists(path)) << "src/layers.txt lists " << path << ", which is not there";
  }
  auto wrong = breaches(quotedIncludes(), list);
  EXPECT_TRUE(wrong.empty()) << joined(wrong);
}

TEST(SourceLayout, APlantedIncludeBreaksTheList) {
  LayerList list = projectLayers();
  std::vector<Include> planted = {{"files/FileNames.cpp", "console/Screen.h"},
                                  {"terminal/KeyDecoder.cpp", "base/RunError.h"},
                                  {"main.cpp", "platform/posix/PosixSession.h"},
                                  {"main.cpp", "gadgets/Gadget.h"},
                                  {"platform/posix/PosixDisplay.cpp", "platform/windows/WindowsDisplay.h"},
                                  {"gadgets/Gadget.cpp", "base/RunError.h"}};
  auto wrong = breaches(planted, list);
  ASSERT_EQ(wrong.size(), 4u) << joined(wrong);
  EXPECT_EQ(wrong[0], "files/FileNames.cpp includes console/Screen.h, which src/layers.txt does not allow");
  EXPECT_EQ(wrong[1], "main.cpp includes gadgets/Gadget.h, which src/layers.txt does not allow");
  EXPECT_EQ(wrong[2],
            "platform/posix/PosixDisplay.cpp includes platform/windows/WindowsDisplay.h, which src/layers.txt does "
            "not allow");
  EXPECT_EQ(wrong[3], "gadgets/Gadget.cpp: its folder is not in src/layers.txt");
}

TEST(SourceLayout, ALayerListNamesOnlyFoldersListedBeforeIt) {
  struct Case {
    const char* text;
    const char* problem;
  };
  const Case cases[] = {
      {"# comment\nbase\nfiles base  # trailing\n\nmain.cpp files\n", ""},
      {"files base\nbase\n", "'files' names 'base', which is not a folder listed before it\n"},
      {"base\nbase base\n", "'base' has two lines\n"},
      {"base\nfiles files base\n", "'files' names 'files', which is not a folder listed before it\n"},
      {"# nothing\n", "no folders listed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::istringstream in(c.text);
    std::string problem;
    LayerList list = readLayers(in, problem);
    EXPECT_EQ(problem, c.problem);
  }
  std::istringstream in("base\nconversions base\nfiles base\nconfig conversions files\nmain.cpp config\n");
  std::string problem;
  LayerList list = readLayers(in, problem);
  EXPECT_EQ(problem, "");
  EXPECT_EQ(list.folders, (std::vector<std::string>{"base", "conversions", "files", "config", ""}));
  EXPECT_EQ(list.allowed[""], (std::set<std::string>{"config", "conversions", "files", "base"}));
  EXPECT_EQ(list.allowed["files"], (std::set<std::string>{"base"}));
}

std::string trimmed(const std::string& text) {
  auto first = text.find_first_not_of(' ');
  auto last = text.find_last_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The folder and includes cells of the README's table of folders, one line per row.
std::vector<std::string> readmeRows() {
  std::ifstream readme(fs::path(VEXLOMAR_SOURCE_DIR) / "README.md");
  std::vector<std::string> rows;
  std::string line;
  bool inTable = false;
  while (std::getline(readme, line)) {
    if (!inTable) {
      inTable = line.rfind("| folder | what it holds | includes |", 0) == 0;
      continue;
    }
    if (line.rfind("|-", 0) == 0) continue;
    if (line.size() < 2 || line[0] != '|') break;
    auto second = line.find('|', 1);
    auto last = line.rfind('|', line.size() - 2);
    rows.push_back(trimmed(line.substr(1, second - 1)) + " | " +
                   trimmed(line.substr(last + 1, line.rfind('|') - last - 1)));
  }
  return rows;
}

TEST(SourceLayout, TheReadmeTableIsTheLayerList) {
  LayerList list = projectLayers();
  std::vector<std::string> expected;
  for (const auto& folder : list.folders) {
    std::string includes;
    for (const auto& named : list.named[folder]) includes += (includes.empty() ? "" : ", ") + named;
    expected.push_back((folder.empty() ? "`src/main.cpp`" : "`src/" + folder + "/`") + " | " +
                       (includes.empty() ? "nothing" : includes));
  }
  std::vector<std::string> rows = readmeRows();
  std::vector<std::string> wrong;
  for (std::size_t row = 0; row < std::max(rows.size(), expected.size()); ++row) {
    std::string has = row < rows.size() ? rows[row] : "(no row)";
    std::string wants = row < expected.size() ? expected[row] : "(no row)";
    if (has != wants)
      wrong.push_back("row " + std::to_string(row + 1) + " is " + has + ", src/layers.txt has " + wants);
  }
  EXPECT_TRUE(wrong.empty()) << "the README's table of folders (folder | includes):\n" << joined(wrong);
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
