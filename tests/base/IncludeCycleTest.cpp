// Base is the floor every folder stands on: no two of its file pairs may
// include each other, directly or through others, or neither can be taken,
// read or tested on its own. The check reads the sources as they stand, so
// anyone can rerun it after an edit.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "TestFiles.h"

namespace {

namespace fs = std::filesystem;

// For each file pair of a folder (Name.h with Name.cpp), the other pairs of
// that folder it includes, as "Name.h" or "folder/Name.h".
using IncludeGraph = std::map<std::string, std::set<std::string>>;

IncludeGraph includeGraph(const fs::path& folder)
{
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".h" || entry.path().extension() == ".cpp")
            files.push_back(entry.path());
    }
    IncludeGraph graph;
    for (const fs::path& file : files)
        graph[file.stem().string()];
    static const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
    for (const fs::path& file : files) {
        const std::string from = file.stem().string();
        std::ifstream in(file);
        std::string line;
        std::smatch match;
        while (std::getline(in, line)) {
            if (!std::regex_search(line, match, include))
                continue;
            const fs::path target(match[1].str());
            if (target.has_parent_path() && target.parent_path() != folder.filename())
                continue;
            const std::string to = target.stem().string();
            if (to != from && graph.contains(to))
                graph[from].insert(to);
        }
    }
    return graph;
}

// A circle of pairs, its first pair repeated at its end; empty when there
// is none.
std::vector<std::string> findCycle(const IncludeGraph& graph)
{
    enum class Mark { Unseen, OnPath, Done };
    std::map<std::string, Mark> marks;
    std::vector<std::string> path;
    std::vector<std::string> cycle;
    const auto visit = [&](const auto& self, const std::string& pair) -> bool {
        marks[pair] = Mark::OnPath;
        path.push_back(pair);
        for (const std::string& next : graph.at(pair)) {
            if (marks[next] == Mark::OnPath) {
                cycle.assign(std::find(path.begin(), path.end(), next), path.end());
                cycle.push_back(next);
                return true;
            }
            if (marks[next] == Mark::Unseen && self(self, next))
                return true;
        }
        path.pop_back();
        marks[pair] = Mark::Done;
        return false;
    };
    for (const auto& [pair, includes] : graph) {
        if (marks[pair] == Mark::Unseen && visit(visit, pair))
            break;
    }
    return cycle;
}

std::string joined(const std::vector<std::string>& pairs)
{
    std::string out;
    for (const std::string& pair : pairs)
        out += (out.empty() ? "" : " -> ") + pair;
    return out;
}

TEST(IncludeCycles, NoneInBase)
{
    const IncludeGraph graph = includeGraph(fs::path(QUAVIX_SOURCE_DIR) / "src" / "base");
    ASSERT_TRUE(graph.contains("PathRules")) << "base was not found";
    EXPECT_EQ(joined(findCycle(graph)), "") << "base includes itself in a circle";
}

// The check itself finds a circle through a pair's .cpp, and none where
// the includes only point down.
TEST(IncludeCycles, FoundThroughAnyFileOfAPair)
{
    testing_support::TempDir dir;
    testing_support::writeFile(dir.file("A.h"), "#include <QString>\n");
    testing_support::writeFile(dir.file("A.cpp"), "#include \"A.h\"\n#include \"B.h\"\n");
    testing_support::writeFile(dir.file("B.h"), "#pragma once\n");
    testing_support::writeFile(dir.file("B.cpp"), "#include \"B.h\"\n#include \"engine/C.h\"\n");
    testing_support::writeFile(dir.file("C.h"), "#pragma once\n");
    EXPECT_EQ(joined(findCycle(includeGraph(dir.path()))), "");

    const std::string folder = dir.path().filename().string();
    testing_support::writeFile(dir.file("C.cpp"), "#include \"" + folder + "/A.h\"\n");
    testing_support::writeFile(dir.file("B.cpp"), "#include \"B.h\"\n#include \"C.h\"\n");
    EXPECT_EQ(joined(findCycle(includeGraph(dir.path()))), "A -> B -> C -> A");
}

}  // namespace
