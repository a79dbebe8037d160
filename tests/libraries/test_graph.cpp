// Which library uses which, read with nm from the static libraries: a library
// uses another when a symbol it leaves undefined is defined there.
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Library {
    std::string group;  // "saver" or "fixture"
    std::string name;
    std::string path;
    std::vector<std::string> links;  // its own target_link_libraries
};

// user -> provider -> one symbol that makes the use
typedef std::map<std::string, std::map<std::string, std::string>> Graph;

// Each line holds group, name, path and then any number of links, separated by whitespace. A blank
// line leaves the group empty and is filtered out. If the table cannot be opened the list is
// empty, which the tests notice through their minimum counts or the expected text.
std::vector<Library> readLibraries(const std::string& group) {
    std::vector<Library> libraries;
    std::ifstream table(VELTRANE_LIBRARY_TABLE);
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        Library library;
        fields >> library.group >> library.name >> library.path;
        for (std::string link; fields >> link;) library.links.push_back(link);
        if (library.group == group) libraries.push_back(library);
    }
    return libraries;
}

struct Symbols {
    std::set<std::string> defined;
    std::set<std::string> undefined;
    bool read = false;  // nm ran and succeeded
};

// Asks nm for external symbols only (-g) in the portable format (-P), where each line starts with
// the name and the type.
Symbols librarySymbols(const std::string& path) {
    Symbols symbols;
    const std::string command = std::string("'") + VELTRANE_NM + "' -P -g '" + path + "' 2>/dev/null";
    FILE* nm = popen(command.c_str(), "r");
    if (nm == nullptr) return symbols;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, nm) != nullptr) {
        std::istringstream fields(buffer);
        std::string name, type;
        if (!(fields >> name >> type) || name.back() == ':') continue;  // an archive member's heading
        // "U" has to be tested first, as it also lies between 'A' and 'Z'. The other capitals are
        // global definitions, weak ones included, and 'u' is a unique global one. A lower-case
        // 'w', a weak symbol without a definition, is ignored because it does not have to be
        // resolved.
        if (type == "U") {
            symbols.undefined.insert(name);
        } else if (type.size() == 1 && ((type[0] >= 'A' && type[0] <= 'Z') || type[0] == 'u')) {
            symbols.defined.insert(name);
        }
    }
    // pclose gives the exit status of nm, so a failed run is told apart from a library without
    // symbols.
    symbols.read = pclose(nm) == 0;
    return symbols;
}

Graph useGraph(const std::vector<Library>& libraries) {
    std::map<std::string, Symbols> symbols;
    for (const Library& library : libraries) symbols[library.name] = librarySymbols(library.path);
    Graph graph;
    for (const Library& user : libraries) {
        // Creates the entry even for a library that uses nothing, so that graph.at() finds every
        // library later.
        graph[user.name];
        for (const std::string& symbol : symbols[user.name].undefined) {
            for (const Library& provider : libraries) {
                if (provider.name != user.name && symbols[provider.name].defined.count(symbol) != 0) {
                    // emplace keeps the first symbol for a pair. The set is sorted, so the example
                    // shown in messages is the same on each run.
                    graph[user.name].emplace(provider.name, symbol);
                }
            }
        }
    }
    // Without these checks a failed nm would yield a graph without edges, and the test for cycles
    // would pass for nothing.
    for (const Library& library : libraries) {
        EXPECT_TRUE(symbols[library.name].read) << "nm could not read " << library.path;
        EXPECT_FALSE(symbols[library.name].defined.empty()) << library.path << " defines nothing";
    }
    return graph;
}

// The first cycle met, as its libraries with the first repeated at the end;
// empty when there is none.
std::vector<std::string> findCycle(const Graph& graph) {
    std::map<std::string, int> state;  // 0 unseen, 1 on the path, 2 done
    std::vector<std::string> path;
    std::vector<std::string> cycle;
    // A lambda cannot name itself, so it receives itself as the first argument in order to
    // recurse.
    auto visit = [&](auto&& self, const std::string& node) -> bool {
        state[node] = 1;
        path.push_back(node);
        const auto uses = graph.find(node);
        if (uses != graph.end()) {
            for (const auto& [next, symbol] : uses->second) {
                if (state[next] == 1) {
                    cycle.assign(std::find(path.begin(), path.end(), next), path.end());
                    cycle.push_back(next);
                    return true;
                }
                if (state[next] == 0 && self(self, next)) return true;
            }
        }
        path.pop_back();
        // All that can be reached from this node has been searched without finding a cycle, so
        // later visits may skip it.
        state[node] = 2;
        return false;
    };
    for (const auto& [node, uses] : graph) {
        if (state[node] == 0 && visit(visit, node)) break;
    }
    return cycle;
}

// A name that is not a mangled C++ symbol gives a non-zero status and is returned as it is. The
// demangled text is allocated with malloc and must be freed here; free accepts null.
std::string readable(const std::string& symbol) {
    int status = 0;
    char* name = abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status);
    std::string text = status == 0 && name != nullptr ? name : symbol;
    std::free(name);
    return text;
}

// "a -> b (symbol) -> a (symbol)"
std::string describeCycle(const std::vector<std::string>& cycle, const Graph& graph) {
    std::string text = cycle.empty() ? "" : cycle[0];
    for (size_t i = 1; i < cycle.size(); ++i) {
        // Each neighbouring pair in the cycle is an edge of the graph, so at() finds it. The
        // symbol shown is one the left library needs from the right one.
        text += " -> " + cycle[i] + " (" + readable(graph.at(cycle[i - 1]).at(cycle[i])) + ")";
    }
    return text;
}

std::string describeGraph(const Graph& graph) {
    std::string text;
    for (const auto& [user, uses] : graph) {
        text += user + " uses";
        for (const auto& [provider, symbol] : uses) text += " " + provider;
        text += "\n";
    }
    return text;
}

TEST(LibraryGraph, SaverLibrariesFormNoCycle) {
    const std::vector<Library> libraries = readLibraries("saver");
    // Guards against an empty or shortened table, in which no cycle could be found.
    ASSERT_GE(libraries.size(), 8u);
    const Graph graph = useGraph(libraries);
    const std::vector<std::string> cycle = findCycle(graph);
    EXPECT_TRUE(cycle.empty()) << "cycle: " << describeCycle(cycle, graph);
    std::cout << describeGraph(graph);
}

TEST(LibraryGraph, EveryLibraryUsedIsAmongTheUsersLinks) {
    const std::vector<Library> libraries = readLibraries("saver");
    const Graph graph = useGraph(libraries);
    size_t uses = 0;
    for (const Library& user : libraries) {
        for (const auto& [provider, symbol] : graph.at(user.name)) {
            ++uses;
            // Only the library's own links count; one that it gets through another library is
            // reported as missing.
            EXPECT_NE(std::find(user.links.begin(), user.links.end(), provider), user.links.end())
                << user.name << " uses " << provider << " (" << readable(symbol) << ") without linking it";
        }
    }
    // The shell alone starts the scenes, the device and the settings.
    EXPECT_GE(uses, 3u);
}

// Checks the search itself against a known cycle. The text starts with the "down" library because
// its name sorts before "up".
TEST(LibraryGraph, TwoLibrariesThatNeedEachOtherAreACycle) {
    const Graph graph = useGraph(readLibraries("fixture"));
    const std::string text = describeCycle(findCycle(graph), graph);
    EXPECT_EQ(text,
              "veltrane_graph_fixture_down -> veltrane_graph_fixture_up (graphFixtureUp(int)) -> "
              "veltrane_graph_fixture_down (graphFixtureDown(int))");
}

}  // namespace
