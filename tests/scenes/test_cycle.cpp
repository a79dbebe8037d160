// The whole cycle as veltrane-record plays it: every scene change of its
// --log over two full cycles and more, against the frames the scenes'
// timing rules give on the recorder's virtual clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// veltrane-record sits at the top of the build tree, three levels above
// this program (tests/scenes/); VELTRANE_RECORD names another one.
std::string recorderPath() {
    if (const char* chosen = std::getenv("VELTRANE_RECORD")) return chosen;
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return "veltrane-record";
    std::string path(self, static_cast<size_t>(length));
    for (int up = 0; up < 3; ++up) path = path.substr(0, path.rfind('/'));
    return path + "/veltrane-record";
}

std::string run(const std::string& command, int* status) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    *status = pclose(pipe);
    return out;
}

struct Change {
    int64_t frame;
    int scene;
    bool operator==(const Change&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Change& c) {
    return out << "frame " << c.frame << ": scene " << c.scene;
}

// The changes of a run of the given length at fps frames a second:
// - frame k (from 1) is drawn with the counter at round((k - 1) x 1e9 / fps)
//   of a 1 GHz clock; a reading is that count times the 32-bit float
//   1e-9, taken as a 32-bit float;
// - the logo counts its frames and asks for the clock from its 321st on;
// - the clock sums the differences of its readings and asks once, for the
//   pool and the sparks in turn, when the sum is above half the delay; the
//   pool asks in every frame whose sum is above the delay, the sparks once;
// - a request starts the fade-out, or turns a fade-in into one that goes on
//   from where it stands; the 61st frame of it switches, and the new scene
//   starts with that frame's reading;
// - a fade-in lasts 61 frames.
std::vector<Change> predictChanges(int64_t fps, float delaySeconds, int64_t frames) {
    const double secondsPerTick = static_cast<float>(1.0 / 1e9);
    auto reading = [&](int64_t frame) {
        const int64_t ns = ((frame - 1) * 1000000000 + fps / 2) / fps;
        return static_cast<float>(static_cast<double>(ns) * secondsPerTick);
    };
    std::vector<Change> changes{{1, 1}};
    int scene = 1, pending = 0, fade = 0, fadeFrames = 0, clockNext = 3;
    int logoFrames = 0;
    bool clockAsked = false;
    float elapsed = 0.0f, lastTime = 0.0f;
    for (int64_t k = 1; k <= frames; ++k) {
        int request = 0;
        if (scene == 1) {
            if (++logoFrames > 320) request = 2;
        } else {
            const float now = reading(k);
            elapsed += now - lastTime;
            lastTime = now;
            if (scene == 2 && !clockAsked && elapsed > delaySeconds * 0.5f) {
                request = clockNext;
                clockNext = clockNext == 3 ? 4 : 3;
                clockAsked = true;
            } else if (scene == 3 && elapsed > delaySeconds) {
                request = 2;
            } else if (scene == 4 && elapsed > delaySeconds) {
                request = 2;
                elapsed = -1000.0f;
            }
        }
        if (request != 0) pending = request, fade = 1;
        if (fade == 1 && ++fadeFrames > 60) {
            scene = pending;
            elapsed = 0.0f;
            lastTime = reading(k);
            clockAsked = false;
            fade = 2, fadeFrames = 0;
            changes.push_back({k, scene});
        } else if (fade == 2 && ++fadeFrames > 60) {
            fade = 0, fadeFrames = 0;
        }
    }
    return changes;
}

std::vector<Change> parseLog(const std::string& log) {
    std::vector<Change> changes;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        long long frame = 0;
        int scene = 0;
        if (std::sscanf(line.c_str(), "frame %lld: scene %d", &frame, &scene) == 2) changes.push_back({frame, scene});
    }
    return changes;
}

struct CycleCase {
    int delayPosition;
    float delaySeconds;
    int64_t fps;
    int64_t frames;
    const char* order;  // the scenes the run must pass through
};

TEST(Cycle, RecordedRunChangesScenesAtThePredictedFrames) {
    const CycleCase cases[] = {
        // The stored defaults: 35 s, the pool at ~1492, the sparks at ~4764.
        {5, 35.0f, 60, 8100, "1 2 3 2 4 2 3"},
        // The shortest delay, over two whole cycles and into the third.
        {0, 10.0f, 60, 5200, "1 2 3 2 4 2 3 2 4 2 3"},
    };
    const std::string config = testing::TempDir() + "/cycle-config";
    for (const CycleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "delay position " << c.delayPosition);
        const std::vector<Change> expected = predictChanges(c.fps, c.delaySeconds, c.frames);
        std::string order;
        for (const Change& change : expected) {
            if (!order.empty()) order += ' ';
            order += std::to_string(change.scene);
        }
        ASSERT_EQ(order, c.order) << "the run is long enough for the cycle";

        std::ostringstream command;
        command << "XDG_CONFIG_HOME='" << config << "' '" << recorderPath() << "' --log --mode 0 --delay "
                << c.delayPosition << " --wave-length 5 --wave-frequency 5 --pool-size 5 --fps " << c.fps
                << " --frames " << c.frames << " 2>&1";
        int status = -1;
        const std::string log = run(command.str(), &status);
        ASSERT_EQ(status, 0) << command.str() << "\n" << log;
        const std::vector<Change> seen = parseLog(log);
        ASSERT_EQ(seen.size(), expected.size()) << log;
        for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], expected[i]) << "change " << i;
    }
}

}  // namespace
