// veltrane-test-golden: renders one case of cases.txt with veltrane-record
// and compares the frame with its reviewed reference PNG.
//
//   veltrane-test-golden --recorder PATH --table cases.txt --case NAME
//       [--references DIR] [--artifacts DIR]
//   veltrane-test-golden --recorder PATH --table cases.txt --update
//       [--references DIR] [--review DIR]
//   veltrane-test-golden --recorder PATH --table cases.txt --case NAME
//       --threads 1,2,3,8 [--size WxH]
//
// With --threads the case is rendered once per thread count (at WxH when
// given) and the frames must be identical to the last bit: the hash of
// their pixels is compared, not the tolerance.
//
// A pixel counts as changed when one of its channels differs by more than
// channelTolerance; a frame matches while at most pixelTolerance pixels have
// changed. So a last-bit difference of the maths library, which moves an
// edge pixel or a texel by a unit, passes, and a hand one minute on does not.
// On a mismatch the frame and a picture of the changes are written to the
// artifacts folder ($VELTRANE_TEST_ARTIFACTS/golden unless given).
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The test is strictly greater than this, so a channel moved from 100 to 108 still counts as
// unchanged and one moved to 109 marks its pixel as changed.
constexpr int channelTolerance = 8;
// Inclusive limit: 120 changed pixels still count as the same frame, 121 do not. It is an absolute
// count, so it does not scale with the size of the frame.
constexpr long pixelTolerance = 120;  // of 307200 at 640 x 480

// One line of the table. A "differs" case passes only when its frame is visibly unlike the
// reference, which proves that the comparison can tell the two apart.
struct GoldenCase {
    std::string name, reference;
    bool expectSame = true;
    std::vector<std::string> options;
};

// The common options come from the "all:" line and are joined to a case's own options only in
// render(), so that line applies to cases above it as well as below.
struct Table {
    std::vector<std::string> common;
    std::vector<GoldenCase> cases;
};

// Pixels are packed RGB, three bytes each, rows from top to bottom without padding. Pixel i
// therefore starts at byte 3 * i, which compare() and update() rely on.
struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

// Splits at whitespace and knows no quoting, so an option in the table cannot contain a space.
std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Stops at the first malformed line and names it in the error. Lines before it may already have
// been added, so the table is only usable when this returns true.
bool readTable(const std::string& path, Table& table, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read the case table " + path;
        return false;
    }
    int lineNumber = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        std::vector<std::string> w = words(line);
        // The emptiness test has to come first, since w[0][0] needs a first word. A '#' starts a
        // comment only at the beginning of a line; later on it is an ordinary word.
        if (w.empty() || w[0][0] == '#') continue;
        if (w[0] == "all:") {
            // A second "all:" line replaces the options of the first instead of adding to them.
            table.common.assign(w.begin() + 1, w.end());
            continue;
        }
        // Three words are enough: a case without options of its own is valid, and the assign below
        // then copies an empty range.
        if (w.size() < 3 || (w[2] != "same" && w[2] != "differs")) {
            error = path + ":" + std::to_string(lineNumber) + ": expected 'name reference same|differs options...'";
            return false;
        }
        GoldenCase c;
        c.name = w[0];
        c.reference = w[1];
        c.expectSame = w[2] == "same";
        c.options.assign(w.begin() + 3, w.end());
        table.cases.push_back(c);
    }
    return true;
}

bool readPng(const std::string& path, Image& image, std::string& error) {
    png_image png;
    // The simplified libpng interface needs a zeroed structure with its version set before the
    // first call.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        error = "cannot read " + path + ": " + png.message;
        return false;
    }
    // Setting the format between begin and finish makes libpng convert whatever the file holds to
    // 8-bit RGB, so both images of a comparison have the same layout. PNG_IMAGE_SIZE depends on
    // this format too and must come after it.
    png.format = PNG_FORMAT_RGB;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb.assign(PNG_IMAGE_SIZE(png), 0);
    // A row stride of 0 selects tightly packed rows, as Image expects.
    if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
        error = "cannot decode " + path + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

// Expects rgb to hold width * height * 3 bytes; libpng gets only the pointer and cannot check the
// length.
bool writePng(const std::string& path, const Image& image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&png, path.c_str(), 0, image.rgb.data(), 0, nullptr) != 0;
}

// Makes every missing folder on the way. For "/tmp/a/b" it tries "/tmp", "/tmp/a" and "/tmp/a/b";
// starting at 1 keeps the leading slash from yielding an empty name. A name that exists already is
// no error, so repeated calls are fine.
bool makeFolders(const std::string& path) {
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        const std::string part = path.substr(0, i);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// Runs the recorder for one case into folder/frame.png, with an empty
// settings folder of its own and no display.
bool render(const std::string& recorder, const Table& table, const GoldenCase& c, const std::string& folder,
            std::string& framePath, std::string& error) {
    const std::string config = folder + "/config";
    if (!makeFolders(config)) {
        error = "cannot make " + config;
        return false;
    }
    framePath = folder + "/frame.png";
    const std::string logPath = folder + "/recorder.log";
    std::vector<std::string> args{recorder};
    // The order is common options, then the case's own, then the output path. The options that
    // runThreads() appends to its copy of the case land just before --out.
    args.insert(args.end(), table.common.begin(), table.common.end());
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("--out");
    args.push_back(framePath);
    std::fflush(stdout);  // or the child would write what is still buffered once more
    std::fflush(stderr);
    pid_t child = fork();
    if (child < 0) {
        error = "cannot start the recorder";
        return false;
    }
    if (child == 0) {
        // From here to execv only the child is affected: the changed environment and the
        // redirected streams never reach the test process itself.
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        // Failures in the child leave through _exit, which skips the exit handlers and stdio
        // buffers inherited from the parent. The codes 111 and 112 are non-zero, so the parent
        // reports them like any failed recorder.
        if (!freopen(logPath.c_str(), "w", stdout) || !freopen(logPath.c_str(), "a", stderr)) _exit(111);
        std::vector<char*> argv;
        // The pointers refer to the strings in args, which stay alive and unchanged until execv
        // replaces the process. The cast is needed because execv takes non-const char pointers.
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // execv does not search PATH, so a recorder given without a slash is looked for in the
        // current folder. It returns only on failure.
        execv(recorder.c_str(), argv.data());
        _exit(112);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A recorder killed by a signal has no exit status and fails the first half of this test, so a
    // crash is reported as well as a non-zero exit.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // The log is copied into the message here because the callers delete the folder, log
        // included, right after a failure.
        std::ifstream log(logPath);
        std::stringstream text;
        text << log.rdbuf();
        error = "veltrane-record failed for case " + c.name + ":\n" + text.str();
        return false;
    }
    return true;
}

struct Comparison {
    long changed = 0;
    int largest = 0;  // the largest channel difference
    Image picture;    // the frame in grey with the changed pixels in red
};

// Both images must have the same size: the loop takes its bounds from the actual frame and uses
// the same offsets in the reference. Callers check this first.
Comparison compare(const Image& reference, const Image& actual) {
    Comparison result;
    result.picture = actual;
    const size_t pixels = static_cast<size_t>(actual.width) * static_cast<size_t>(actual.height);
    for (size_t i = 0; i < pixels; ++i) {
        const unsigned char* a = &actual.rgb[3 * i];
        const unsigned char* r = &reference.rgb[3 * i];
        int difference = 0;
        // The largest of the three channel differences decides, not their sum. The conversion to
        // int keeps a negative difference from wrapping: 10 against 14 gives 4.
        for (int k = 0; k < 3; ++k) difference = std::max(difference, std::abs(int(a[k]) - int(r[k])));
        result.largest = std::max(result.largest, difference);
        unsigned char* p = &result.picture.rgb[3 * i];
        if (difference > channelTolerance) {
            ++result.changed;
            p[0] = 255, p[1] = 0, p[2] = 0;
        } else {
            // Dividing the sum by 6 instead of 3 gives half the average, so white becomes 127 and
            // the full red of changed pixels stands out even on a bright frame.
            const unsigned char grey = static_cast<unsigned char>((a[0] + a[1] + a[2]) / 6);
            p[0] = p[1] = p[2] = grey;
        }
    }
    return result;
}

// Returns a new folder that the caller must remove, or an empty string on failure. An unset and an
// empty TMPDIR both fall back to /tmp.
std::string temporaryFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/veltrane-golden-XXXXXX";
    // mkdtemp overwrites the six X characters in place, so it needs a writable, zero-terminated
    // copy of the pattern.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (!mkdtemp(buffer.data())) return std::string();
    return buffer.data();
}

void removeFolder(const std::string& folder) {
    // Callers may pass the empty result of a failed temporaryFolder(), which makes this a no-op.
    if (folder.empty()) return;
    const std::string command = "rm -rf '" + folder + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", folder.c_str());
}

bool copyFile(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    return in.good() && out.good();
}

// Returns the exit status of the process: 0 when the outcome is the one the table expects, 1
// otherwise.
int runCase(const std::string& recorder, const Table& table, const GoldenCase& c, const std::string& references,
            const std::string& artifacts) {
    const std::string folder = temporaryFolder();
    if (folder.empty()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    std::string framePath, error;
    Image reference, actual;
    const std::string referencePath = references + "/" + c.reference + ".png";
    // The three steps depend on each other and stop at the first failure, so error describes the
    // step that failed.
    if (!render(recorder, table, c, folder, framePath, error) || !readPng(framePath, actual, error) ||
        !readPng(referencePath, reference, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        removeFolder(folder);
        return 1;
    }
    // Must come before compare(), which would otherwise index outside the smaller image. A
    // different size fails a "differs" case too: only changed pixels count as the expected
    // difference.
    if (actual.width != reference.width || actual.height != reference.height) {
        std::fprintf(stderr, "%s: frame is %d x %d, reference %s is %d x %d\n", c.name.c_str(), actual.width,
                     actual.height, referencePath.c_str(), reference.width, reference.height);
        removeFolder(folder);
        return 1;
    }
    const Comparison result = compare(reference, actual);
    const bool same = result.changed <= pixelTolerance;
    std::printf("%s: %ld pixels changed by more than %d (at most %ld allowed), largest difference %d\n",
                c.name.c_str(), result.changed, channelTolerance, pixelTolerance, result.largest);
    // With 500 changed pixels same is false, so a "same" case fails and a "differs" case passes;
    // with 50 it is the other way round.
    const bool pass = same == c.expectSame;
    if (!pass) {
        if (c.expectSame) {
            std::printf("%s: the frame no longer matches %s\n", c.name.c_str(), referencePath.c_str());
        } else {
            std::printf("%s: expected a visible change from %s but the frames match\n", c.name.c_str(),
                        referencePath.c_str());
        }
        // The pictures only help to judge a failure. If they cannot be written, the message is
        // left out and the result stays the same.
        if (makeFolders(artifacts)) {
            const std::string actualOut = artifacts + "/" + c.name + "-actual.png";
            const std::string diffOut = artifacts + "/" + c.name + "-diff.png";
            if (copyFile(framePath, actualOut) && writePng(diffOut, result.picture)) {
                std::printf("%s: wrote %s and %s (changed pixels in red)\n", c.name.c_str(), actualOut.c_str(),
                            diffOut.c_str());
            }
        }
    }
    // Comes after the copy into the artifacts, since framePath lies inside this folder.
    removeFolder(folder);
    return pass ? 0 : 1;
}

// Renders every "same" case into the references; the review folder gets
// old | new | changes side by side for each reference that changed.
int update(const std::string& recorder, const Table& table, const std::string& references,
           const std::string& review) {
    int failures = 0;
    if (!makeFolders(review)) {
        std::fprintf(stderr, "cannot make %s\n", review.c_str());
        return 1;
    }
    for (const GoldenCase& c : table.cases) {
        // A "differs" case is meant to be unlike its reference, so its frame must never replace
        // it.
        if (!c.expectSame) continue;
        const std::string folder = temporaryFolder();
        std::string framePath, error;
        Image actual;
        if (folder.empty() || !render(recorder, table, c, folder, framePath, error) ||
            !readPng(framePath, actual, error)) {
            std::fprintf(stderr, "%s: %s\n", c.name.c_str(), error.c_str());
            removeFolder(folder);
            ++failures;
            continue;
        }
        const std::string referencePath = references + "/" + c.reference + ".png";
        Image old;
        std::string ignored;
        // The old reference has to be read before copyFile() overwrites it. One that is missing,
        // unreadable or of another size is treated as absent, because compare() needs equal sizes.
        const bool hadOld = readPng(referencePath, old, ignored) && old.width == actual.width &&
                            old.height == actual.height;
        // Stays -1 when there was nothing to compare with, which later selects the "new reference"
        // message; 0 means compared and unchanged.
        long changed = -1;
        if (hadOld) {
            const Comparison result = compare(old, actual);
            changed = result.changed;
            Image side;
            side.width = actual.width * 3;
            side.height = actual.height;
            side.rgb.resize(static_cast<size_t>(side.width) * side.height * 3);
            for (int y = 0; y < actual.height; ++y) {
                const size_t row = static_cast<size_t>(actual.width) * 3;
                // Here row is the byte length of one panel, and a row of the side-by-side picture
                // is three of them. At 640 pixels wide that is 1920 and 5760 bytes, with the
                // panels starting at bytes 0, 1920 and 3840.
                unsigned char* out = &side.rgb[static_cast<size_t>(y) * row * 3];
                std::memcpy(out, &old.rgb[y * row], row);
                std::memcpy(out + row, &actual.rgb[y * row], row);
                std::memcpy(out + 2 * row, &result.picture.rgb[y * row], row);
            }
            // One changed pixel is enough for a picture, although up to 120 would pass in
            // runCase(); the larger limit only adds the "(review it)" note.
            if (changed > 0) writePng(review + "/" + c.name + "-old-new-changes.png", side);
        }
        // Copies the recorder's file byte for byte instead of encoding it again. The references
        // folder must exist already, as only the review folder is made here.
        if (!copyFile(framePath, referencePath)) {
            std::fprintf(stderr, "%s: cannot write %s\n", c.name.c_str(), referencePath.c_str());
            ++failures;
        } else if (changed < 0) {
            std::printf("%s: new reference %s\n", c.name.c_str(), referencePath.c_str());
        } else {
            std::printf("%s: %ld pixels changed beyond %d%s\n", c.name.c_str(), changed, channelTolerance,
                        changed > pixelTolerance ? " (review it)" : "");
        }
        removeFolder(folder);
    }
    return failures == 0 ? 0 : 1;
}

// FNV-1a of the pixels: frames are equal exactly when their hashes are.
uint64_t pixelHash(const Image& image) {
    uint64_t h = 1469598103934665603ull;
    // Each byte is mixed in before the multiplication, so the result depends on the order of the
    // bytes. The product wraps modulo 2^64, which is well defined for unsigned integers.
    for (unsigned char b : image.rgb) h = (h ^ b) * 1099511628211ull;
    return h;
}

// Takes the case by value because it appends options to it. Neither the reference picture nor
// expectSame plays a part: the frames are compared only with each other.
int runThreads(const std::string& recorder, const Table& table, GoldenCase c, const std::string& counts,
               const std::string& size) {
    if (!size.empty()) {
        c.options.push_back("--size");
        c.options.push_back(size);
    }
    std::vector<std::string> threads;
    // Splits at commas: "1,2,8" gives "1", "2" and "8". After the last part comma equals the size
    // and at becomes one more, which ends the loop. Parts are passed on as text, unchecked.
    for (size_t at = 0; at <= counts.size();) {
        const size_t comma = std::min(counts.find(',', at), counts.size());
        threads.push_back(counts.substr(at, comma - at));
        at = comma + 1;
    }
    int failures = 0;
    uint64_t first = 0;
    for (size_t i = 0; i < threads.size(); ++i) {
        // A fresh copy for each run, or the --threads options of earlier runs would pile up.
        GoldenCase run = c;
        run.options.push_back("--threads");
        run.options.push_back(threads[i]);
        const std::string folder = temporaryFolder();
        std::string framePath, error;
        Image frame;
        if (folder.empty() || !render(recorder, table, run, folder, framePath, error) ||
            !readPng(framePath, frame, error)) {
            std::fprintf(stderr, "%s with %s threads: %s\n", c.name.c_str(), threads[i].c_str(), error.c_str());
            removeFolder(folder);
            // A failed render ends the test at once, as there is no frame to compare; a differing
            // frame is only counted, so the remaining thread counts are still tried.
            return 1;
        }
        removeFolder(folder);
        const uint64_t hash = pixelHash(frame);
        std::printf("%s: %d x %d with %s threads: pixels %016llx\n", c.name.c_str(), frame.width, frame.height,
                    threads[i].c_str(), static_cast<unsigned long long>(hash));
        // The first count in the list is the yardstick for the others. A list with one entry
        // therefore renders and prints a hash but has nothing to differ from.
        if (i == 0) {
            first = hash;
        } else if (hash != first) {
            std::printf("%s: %s threads draw a different frame than %s\n", c.name.c_str(), threads[i].c_str(),
                        threads[0].c_str());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

void usage() {
    std::fprintf(stderr,
                 "usage: veltrane-test-golden --recorder PATH --table FILE (--case NAME | --update)\n"
                 "       [--references DIR] [--artifacts DIR] [--review DIR] [--threads N,N... [--size WxH]]\n");
}

}  // namespace

// Exit status 2 stands for a wrong call, an unreadable table or an unknown case, 1 for a failed
// render or comparison, and 0 for success.
int main(int argc, char** argv) {
    std::string recorder, tablePath, caseName, references, artifacts, review, threads, size;
    bool updating = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The only option without a value, so it is handled before the check that another argument
        // follows.
        if (arg == "--update") {
            updating = true;
            continue;
        }
        if (i + 1 >= argc) {
            usage();
            return 2;
        }
        const std::string value = argv[++i];
        if (arg == "--recorder") recorder = value;
        else if (arg == "--table") tablePath = value;
        else if (arg == "--case") caseName = value;
        else if (arg == "--references") references = value;
        else if (arg == "--artifacts") artifacts = value;
        else if (arg == "--review") review = value;
        else if (arg == "--threads") threads = value;
        else if (arg == "--size") size = value;
        else {
            usage();
            return 2;
        }
    }
    // --case may be missing only with --update, which goes through the whole table and ignores a
    // case name.
    if (recorder.empty() || tablePath.empty() || (caseName.empty() && !updating)) {
        usage();
        return 2;
    }
    // Defaults to the folder of the table: "golden/cases.txt" gives "golden/.". Without a slash
    // find_last_of returns npos, adding 1 wraps it to 0, and the result is ".", the current
    // folder.
    if (references.empty()) references = tablePath.substr(0, tablePath.find_last_of('/') + 1) + ".";
    if (artifacts.empty()) {
        const char* base = std::getenv("VELTRANE_TEST_ARTIFACTS");
        artifacts = std::string(base && *base ? base : "/tmp") + "/golden";
    }
    // Must follow the default for artifacts, from which it is built.
    if (review.empty()) review = artifacts + "/review";

    Table table;
    std::string error;
    if (!readTable(tablePath, table, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    if (updating) return update(recorder, table, references, review);
    for (const GoldenCase& c : table.cases) {
        // The first case with the name is used; a later one with the same name is never reached
        // here.
        if (c.name != caseName) continue;
        if (!threads.empty()) return runThreads(recorder, table, c, threads, size);
        return runCase(recorder, table, c, references, artifacts);
    }
    std::fprintf(stderr, "no case '%s' in %s\n", caseName.c_str(), tablePath.c_str());
    return 2;
}
