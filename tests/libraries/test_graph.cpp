// Which library uses which, read with nm from the static libraries: a library
// uses another when a symbol it leaves undefined is defined there. The
// README's layer order is checked against those uses and the links, and the
// sources' includes against the order.
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One row of the library table. The name keeps its veltrane_ prefix, as do the entries of links,
// so the two compare directly; names taken from the README do not have it.
struct Library {
    std::string group;  // "saver" or "fixture"
    std::string name;
    std::string path;
    std::vector<std::string> links;  // its own target_link_libraries
};

// user -> provider -> one symbol that makes the use
typedef std::map<std::string, std::map<std::string, std::string>> Graph;

// Turns "veltrane_low" into "low", the form the README and the source folders use. A name without
// the prefix comes back unchanged.
std::string withoutPrefix(const std::string& name) {
    const std::string prefix = "veltrane_";
    return name.compare(0, prefix.size(), prefix) == 0 ? name.substr(prefix.size()) : name;
}

// A row is split at white space into group, name, path and then any number of links, so none of
// these may hold a space. A table that cannot be opened gives an empty list, not an error.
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

// The symbols are gathered over the whole archive, so one name can be in both sets: one object
// needs it and another defines it.
struct Symbols {
    std::set<std::string> defined;
    std::set<std::string> undefined;
    bool read = false;  // nm ran and succeeded
};

// Runs nm with -g for external symbols and -P for the portable format, where a line starts with
// the name and then the type. Its messages are discarded, so the exit status kept in read is what
// tells of a failure.
Symbols librarySymbols(const std::string& path) {
    Symbols symbols;
    const std::string command = std::string("'") + VELTRANE_NM + "' -P -g '" + path + "' 2>/dev/null";
    FILE* nm = popen(command.c_str(), "r");
    if (nm == nullptr) return symbols;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, nm) != nullptr) {
        std::istringstream fields(buffer);
        std::string name, type;
        // The extraction is tested first, so back() is not reached with an empty name.
        if (!(fields >> name >> type) || name.back() == ':') continue;  // an archive member's heading
        // U has to be tested before the range below, since it also lies between A and Z.
        if (type == "U") {
            symbols.undefined.insert(name);
        } else if (type.size() == 1 && ((type[0] >= 'A' && type[0] <= 'Z') || type[0] == 'u')) {
            // Capitals include W, a weak definition such as an inline function, so several
            // libraries may define the same symbol. The u is GNU's unique global. A lower-case w,
            // a weak reference left undefined, goes into neither set and makes no use.
            symbols.defined.insert(name);
        }
    }
    // pclose waits for nm and gives its status, so a run that fails after printing some lines
    // still counts as unread.
    symbols.read = pclose(nm) == 0;
    return symbols;
}

// Reads each library once, then looks up every undefined symbol of a user among the other
// libraries. A symbol that two of them define makes a use of both.
Graph useGraph(const std::vector<Library>& libraries) {
    std::map<std::string, Symbols> symbols;
    for (const Library& library : libraries) symbols[library.name] = librarySymbols(library.path);
    Graph graph;
    for (const Library& user : libraries) {
        // Makes an entry even for a library that uses nothing, so that callers can look up each
        // library with at().
        graph[user.name];
        for (const std::string& symbol : symbols[user.name].undefined) {
            for (const Library& provider : libraries) {
                // The user itself is passed over because its objects need each other's symbols;
                // otherwise it would form a cycle of one.
                if (provider.name != user.name && symbols[provider.name].defined.count(symbol) != 0) {
                    // emplace keeps the first symbol found for a pair, and later ones change
                    // nothing.
                    graph[user.name].emplace(provider.name, symbol);
                }
            }
        }
    }
    // A library that could not be read has empty sets and would look like one without uses, which
    // passes the graph tests. These expectations make the running test fail instead, while the
    // graph is still returned.
    for (const Library& library : libraries) {
        EXPECT_TRUE(symbols[library.name].read) << "nm could not read " << library.path;
        EXPECT_FALSE(symbols[library.name].defined.empty()) << library.path << " defines nothing";
    }
    return graph;
}

// The first cycle met, as its libraries with the first repeated at the end;
// empty when there is none.
std::vector<std::string> findCycle(const Graph& graph) {
    // A library missing from the map reads as 0, since operator[] inserts a zero. State 1 holds
    // exactly while the library is in path.
    std::map<std::string, int> state;  // 0 unseen, 1 on the path, 2 done
    std::vector<std::string> path;
    std::vector<std::string> cycle;
    // Depth-first search that returns true once a cycle is stored. The lambda receives itself as
    // self because it has no name of its own to call.
    auto visit = [&](auto&& self, const std::string& node) -> bool {
        state[node] = 1;
        path.push_back(node);
        const auto uses = graph.find(node);
        if (uses != graph.end()) {
            for (const auto& [next, symbol] : uses->second) {
                if (state[next] == 1) {
                    // The cycle starts where next stands in the path, not at the path's start:
                    // with path a, b, c and a use of b by c, the result is b, c, b.
                    cycle.assign(std::find(path.begin(), path.end(), next), path.end());
                    cycle.push_back(next);
                    return true;
                }
                if (state[next] == 0 && self(self, next)) return true;
            }
        }
        // Leaving a library takes it off the path and marks it done. Two users sharing one
        // provider are therefore no cycle, and the provider is not searched twice.
        path.pop_back();
        state[node] = 2;
        return false;
    };
    // Starts from each library not yet seen, as a cycle need not be reachable from the first one.
    for (const auto& [node, uses] : graph) {
        if (state[node] == 0 && visit(visit, node)) break;
    }
    return cycle;
}

// Turns "_Z14graphFixtureUpi" into "graphFixtureUp(int)". A name that does not demangle, such as a
// plain C function's, is returned as it is. The demangler allocates its result with malloc, so it
// is copied into text before being freed; freeing null does nothing.
std::string readable(const std::string& symbol) {
    int status = 0;
    char* name = abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status);
    std::string text = status == 0 && name != nullptr ? name : symbol;
    std::free(name);
    return text;
}

// "a -> b (symbol) -> a (symbol)"
std::string describeCycle(const std::vector<std::string>& cycle, const Graph& graph) {
    // An empty cycle gives an empty text. Otherwise each neighbouring pair must be a use in this
    // graph, or at() throws.
    std::string text = cycle.empty() ? "" : cycle[0];
    for (size_t i = 1; i < cycle.size(); ++i) {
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

// --- The README's layer order ---------------------------------------------

// library -> the libraries drawn right below it
typedef std::map<std::string, std::set<std::string>> Order;

// "The libraries depend one way: `a` → `b` → `c`, and `b` → `d` (...)."
// Each chain between commas gives its neighbours as arrows.
Order readOrder(const std::string& readme) {
    // The file is read whole because the sentence may run over several lines. An unreadable file,
    // like one without the sentence, ends in an empty order.
    std::ifstream file(readme);
    std::stringstream text;
    text << file.rdbuf();
    std::string all = text.str();
    const std::string opening = "The libraries depend one way:";
    const size_t start = all.find(opening);
    Order order;
    if (start == std::string::npos) return order;
    std::string sentence = all.substr(start + opening.size());
    // It ends at its first full stop or parenthesis.
    size_t end = sentence.find(" (");
    // Only a full stop before white space or at the end counts, so one inside a file name does not
    // cut the sentence. With no parenthesis, end is npos, the largest size_t, and every stop lies
    // before it. Once end moves to a stop, the next one fails dot < end and the loop finishes.
    for (size_t dot = sentence.find('.'); dot != std::string::npos && dot < end; dot = sentence.find('.', dot + 1)) {
        if (dot + 1 == sentence.size() || std::isspace(static_cast<unsigned char>(sentence[dot + 1]))) end = dot;
    }
    sentence = sentence.substr(0, end);
    std::replace(sentence.begin(), sentence.end(), '\n', ' ');
    std::istringstream chains(sentence);
    // Only the names in backticks are read; the arrows and words between them are skipped. The
    // sentence quoted above gives a: {b}, b: {c, d}, c: {} and d: {}. Because above starts empty
    // in each chain, the comma leaves c and b unjoined.
    for (std::string chain; std::getline(chains, chain, ',');) {
        std::string above;
        for (size_t open = chain.find('`'); open != std::string::npos; open = chain.find('`', open)) {
            const size_t close = chain.find('`', open + 1);
            if (close == std::string::npos) break;
            const std::string name = chain.substr(open + 1, close - open - 1);
            // Enters the name even when nothing is drawn below it, so the lowest libraries are
            // keys too.
            order[name];
            if (!above.empty()) order[above].insert(name);
            above = name;
            // Continues after the closing backtick, which would otherwise be taken for the next
            // opening one.
            open = close + 1;
        }
    }
    return order;
}

// Whether `lower` is reached from `upper` by going down the arrows.
bool isBelow(const Order& order, const std::string& upper, const std::string& lower) {
    // With a → b → c, asking for c below a takes a, queues b, then finds c under b. The comparison
    // is made on the libraries below, so one is not below itself unless the arrows lead back to
    // it.
    std::vector<std::string> todo = {upper};
    std::set<std::string> seen;
    while (!todo.empty()) {
        const std::string name = todo.back();
        todo.pop_back();
        const auto next = order.find(name);
        // A library already seen is not expanded again, which ends the walk even if the arrows
        // form a circle.
        if (next == order.end() || !seen.insert(name).second) continue;
        for (const std::string& below : next->second) {
            if (below == lower) return true;
            todo.push_back(below);
        }
    }
    return false;
}

// --- Includes ----------------------------------------------------------------

// A source tree's files by library: a file belongs to the library that
// compiles a source of its stem (so platform/linux/registry.h goes with
// registry.cpp), else to the library named by its first folder.
struct SourceTree {
    std::filesystem::path root;
    std::map<std::string, std::string> folders;  // first folder -> library
    // Looked up before folders, so a source compiled by another library than its folder's goes to
    // the one compiling it.
    std::map<std::string, std::string> stems;    // "platform/linux/registry" -> library
};

// Takes a path with forward slashes, relative to the tree's root. Without a matching stem,
// "low/low.h" is looked up by its folder "low". The result is empty when neither map knows the
// path.
std::string ownerOf(const SourceTree& tree, const std::string& path) {
    const std::string stem = path.substr(0, path.rfind('.'));
    const auto byStem = tree.stems.find(stem);
    if (byStem != tree.stems.end()) return byStem->second;
    const auto byFolder = tree.folders.find(path.substr(0, path.find('/')));
    return byFolder == tree.folders.end() ? "" : byFolder->second;
}

struct IncludeScan {
    std::vector<std::string> wrong;  // "file:line includes header (library), not below library"
    size_t files = 0;
    size_t acrossLibraries = 0;  // includes of another library's header
};

// Collects the files under the known folders, then checks each quoted include against the order. A
// folder in the tree must exist, as the directory iterator throws otherwise.
IncludeScan scanIncludes(const SourceTree& tree, const Order& order) {
    IncludeScan scan;
    std::vector<std::string> paths;
    for (const auto& [folder, library] : tree.folders) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(tree.root / folder)) {
            const std::string extension = entry.path().extension().string();
            if (entry.is_regular_file() && (extension == ".h" || extension == ".cpp" || extension == ".c")) {
                // Made relative to the root with forward slashes, the same spelling as the stems
                // and the include lines.
                paths.push_back(entry.path().lexically_relative(tree.root).generic_string());
            }
        }
    }
    // Directory iteration has no fixed order; sorting keeps the report the same from run to run.
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths) {
        const std::string library = ownerOf(tree, path);
        std::ifstream file(tree.root / path);
        ++scan.files;
        int number = 0;
        for (std::string line; std::getline(file, line);) {
            ++number;
            const size_t hash = line.find_first_not_of(" \t");
            if (hash == std::string::npos || line[hash] != '#') continue;
            // Splitting after the hash also accepts "# include". Names in angle brackets fail the
            // quote test below and are skipped.
            std::istringstream fields(line.substr(hash + 1));
            std::string directive, quoted;
            if (!(fields >> directive >> quoted) || directive != "include" || quoted.size() < 2 || quoted[0] != '"')
                continue;
            // For "low/low.h" with its quotes, the closing one is at 10, so 9 characters are taken
            // from position 1.
            const std::string header = quoted.substr(1, quoted.find('"', 1) - 1);
            const std::string provider = ownerOf(tree, header);
            // Headers without an owner in the tree and the library's own headers say nothing about
            // the order.
            if (provider.empty() || provider == library) continue;
            ++scan.acrossLibraries;
            if (!isBelow(order, library, provider)) {
                scan.wrong.push_back(path + ":" + std::to_string(number) + " includes " + header + " (" + provider +
                                     "), not below " + library);
            }
        }
    }
    return scan;
}

// The saver's sources: the folders named by the libraries, and the stems of
// each library's own sources (as its target lists them).
SourceTree saverTree(const std::vector<Library>& libraries) {
    SourceTree tree;
    tree.root = VELTRANE_SOURCE_ROOT;
    for (const Library& library : libraries) {
        const std::string name = withoutPrefix(library.name);
        // A library without a folder of its name is left out here, since the scan would throw on
        // it; it can still own files through the stems.
        if (std::filesystem::is_directory(tree.root / name)) tree.folders[name] = name;
    }
    std::ifstream table(VELTRANE_SOURCE_TABLE);
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string name, folder;
        fields >> name >> folder;
        for (std::string source; fields >> source;) {
            std::filesystem::path path = source;
            // A relative source is given from its target's folder. An absolute one is used as it
            // stands.
            if (path.is_relative()) path = std::filesystem::path(folder) / path;
            const std::string relative = path.lexically_normal().lexically_relative(tree.root).generic_string();
            // Leaves out what lies outside the source root, and object files, which have no source
            // line to scan.
            if (relative.compare(0, 2, "..") == 0 || path.extension() == ".o" || path.extension() == ".obj") continue;
            // When two libraries list the same source, emplace leaves it with the first.
            tree.stems.emplace(relative.substr(0, relative.rfind('.')), withoutPrefix(name));
        }
    }
    return tree;
}

// Checks the arrows against the links: each one drawn needs a direct link in the upper library's
// own list. The names are compared with the prefix put back. ASSERT_NE comes first because at()
// would throw for a library the README omits.
TEST(LibraryOrder, ReadmeNamesEveryLibraryAndEachArrowIsALink) {
    const Order order = readOrder(VELTRANE_README);
    ASSERT_FALSE(order.empty()) << "no \"The libraries depend one way:\" sentence in " << VELTRANE_README;
    for (const Library& library : readLibraries("saver")) {
        const std::string name = withoutPrefix(library.name);
        ASSERT_NE(order.find(name), order.end()) << "the README's order leaves out " << name;
        for (const std::string& below : order.at(name)) {
            EXPECT_NE(std::find(library.links.begin(), library.links.end(), "veltrane_" + below), library.links.end())
                << "the README draws " << name << " -> " << below << ", but " << library.name << " does not link it";
        }
    }
}

// The opposite check to the one above: here a link or use may skip layers, as isBelow follows the
// arrows all the way down.
TEST(LibraryOrder, EveryLinkAndUseGoesDownTheReadmeOrder) {
    const Order order = readOrder(VELTRANE_README);
    const std::vector<Library> libraries = readLibraries("saver");
    const Graph graph = useGraph(libraries);
    size_t checked = 0;
    for (const Library& user : libraries) {
        const std::string name = withoutPrefix(user.name);
        for (const Library& other : libraries) {
            const std::string below = withoutPrefix(other.name);
            // Links to anything outside the saver group match no other library and so are not
            // checked.
            const bool links = std::find(user.links.begin(), user.links.end(), other.name) != user.links.end();
            const bool uses = graph.at(user.name).count(other.name) != 0;
            if (!links && !uses) continue;
            ++checked;
            EXPECT_TRUE(isBelow(order, name, below))
                << name << (uses ? " uses " : " links ") << below << ", which the README does not draw below it";
        }
    }
    // With an empty table the loops would check nothing and pass; the floor makes that fail.
    EXPECT_GE(checked, 10u);
}

TEST(LibraryOrder, NoLibraryIncludesAHeaderOfOneNotBelowIt) {
    const std::vector<Library> libraries = readLibraries("saver");
    const IncludeScan scan = scanIncludes(saverTree(libraries), readOrder(VELTRANE_README));
    std::string wrong;
    for (const std::string& line : scan.wrong) wrong += line + "\n";
    EXPECT_TRUE(scan.wrong.empty()) << wrong;
    // Guards against a scan that finds no wrong include because it met hardly any files or
    // includes.
    EXPECT_GE(scan.files, 100u);
    EXPECT_GE(scan.acrossLibraries, 50u);
}

// A lower library of the fixture includes a header of the upper one.
TEST(LibraryOrder, AnIncludeOfAHigherLibraryIsFound) {
    const std::filesystem::path fixture =
        std::filesystem::path(VELTRANE_SOURCE_ROOT) / "tests/libraries/include_fixture";
    const Order order = readOrder((fixture / "README.md").string());
    // The whole order is compared, including the empty entry for low, which has nothing below it.
    EXPECT_EQ(order, (Order{{"high", {"low"}}, {"low", {}}}));
    SourceTree tree;
    tree.root = fixture;
    // No stems are given, so ownership here rests on the folders alone.
    tree.folders = {{"high", "high"}, {"low", "low"}};
    const IncludeScan scan = scanIncludes(tree, order);
    // The 4 is the include's line in low.cpp counted from the top, comment included, so adding a
    // line above it there changes this text.
    EXPECT_EQ(scan.wrong, std::vector<std::string>{"low/low.cpp:4 includes high/high.h (high), not below low"});
    EXPECT_EQ(scan.acrossLibraries, 2u);  // high.h's include of low.h is the right way
}

TEST(LibraryGraph, SaverLibrariesFormNoCycle) {
    const std::vector<Library> libraries = readLibraries("saver");
    // Stops here if the table gave too few libraries, since a small or empty graph could be free
    // of cycles for that reason alone.
    ASSERT_GE(libraries.size(), 8u);
    const Graph graph = useGraph(libraries);
    const std::vector<std::string> cycle = findCycle(graph);
    EXPECT_TRUE(cycle.empty()) << "cycle: " << describeCycle(cycle, graph);
    std::cout << describeGraph(graph);
}

// Asks for a direct link: a provider that arrives through another library's links does not count.
TEST(LibraryGraph, EveryLibraryUsedIsAmongTheUsersLinks) {
    const std::vector<Library> libraries = readLibraries("saver");
    const Graph graph = useGraph(libraries);
    size_t uses = 0;
    for (const Library& user : libraries) {
        for (const auto& [provider, symbol] : graph.at(user.name)) {
            ++uses;
            EXPECT_NE(std::find(user.links.begin(), user.links.end(), provider), user.links.end())
                << user.name << " uses " << provider << " (" << readable(symbol) << ") without linking it";
        }
    }
    // The shell alone starts the scenes, the device and the settings.
    EXPECT_GE(uses, 3u);
}

// Shows that the search does find a cycle when there is one. The graph is sorted by name, so the
// search starts at down, goes to up and meets down again. Each symbol in brackets is the one the
// library before the arrow needs.
TEST(LibraryGraph, TwoLibrariesThatNeedEachOtherAreACycle) {
    const Graph graph = useGraph(readLibraries("fixture"));
    const std::string text = describeCycle(findCycle(graph), graph);
    EXPECT_EQ(text,
              "veltrane_graph_fixture_down -> veltrane_graph_fixture_up (graphFixtureUp(int)) -> "
              "veltrane_graph_fixture_down (graphFixtureDown(int))");
}

}  // namespace
