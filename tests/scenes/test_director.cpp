// The director with scenes made for the test and a recorder in place of the
// graphics layer's colour.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/debug_output.h"
#include "platform/win32.h"
#include "scenes/scene.h"

namespace {

// Components are int, wider than the uint8_t arguments, so levels computed as ints in the tests
// compare directly. The defaulted equality lets EXPECT_EQ compare whole vectors.
struct Colour {
    int r, g, b, a;
    bool operator==(const Colour&) const = default;
};

// All scenes write to this one list, which is how tests check the order of calls across scenes.
std::vector<std::string> events;
std::vector<Colour> colours;        // every gfxSetColor, in order
// Runs parallel to colours: index i in both describes the same call, so the two must be filled and
// cleared together.
std::vector<int> colourSteps;       // the step of each of them
std::vector<std::string> debugLines;
// Counts from 0 and moves on only in runSteps, after sceneStep returns; a direct sceneStep call
// would leave it standing.
int step = 0;                       // the sceneStep now running

std::ostream& operator<<(std::ostream& out, const Colour& c) {
    return out << "(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")";
}

// A scene that logs its calls under its name and lets each test script its behaviour through
// onFrame.
class TestScene : public Scene {
public:
    explicit TestScene(const char* name) : name_(name) {}
    void start() override { events.push_back(name_ + ".start"); }
    void frame() override {
        events.push_back(name_ + ".frame@" + std::to_string(step));
        // The level this frame is drawn at: the last one set.
        drawnAt.push_back(colours.empty() ? 255 : colours.back().r);
        // onFrame gets the count from before this frame, so the first frame passes 0, while
        // framesSeen already includes it.
        const int n = framesSeen++;
        if (onFrame) onFrame(n);
    }
    void stop() override { events.push_back(name_ + ".stop"); }

    std::function<void(int)> onFrame;  // gets this scene's frame count
    int framesSeen = 0;
    std::vector<int> drawnAt;

private:
    std::string name_;
};

TestScene logo("logo"), clockScene("clock"), pool("pool");

}  // namespace

// Scene 4 has no entry: selecting it must behave as no scene.
Scene* const directorScenes[5] = {nullptr, &logo, &clockScene, &pool, nullptr};

// Defined outside the unnamed namespace so that the director's calls link to this recorder.
void gfxSetColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    colours.push_back({r, g, b, a});
    colourSteps.push_back(step);
}

namespace {

void recordDebugText(const char* text) {
    debugLines.push_back(text);
}
// Debug output reaches the recorder through the host layer's hook.
struct DebugOutputRecorder {
    // The constructor installs the hook during static initialisation. debugLines is defined
    // earlier in the file, so it already exists by then.
    DebugOutputRecorder() { debugOutputSetHook(recordDebugText); }
} debugOutputRecorder;

class Director : public ::testing::Test {
protected:
    // The director's state and the three scenes are globals that outlive a test, so each test
    // resets them. A callback left in onFrame would otherwise fire in the next test.
    void SetUp() override {
        events.clear();
        colours.clear();
        colourSteps.clear();
        debugLines.clear();
        step = 0;
        currentScene = nullptr;
        pendingSceneId = 0;
        fadeState = FADE_NONE;
        fadeFrame = 0;
        for (TestScene* s : {&logo, &clockScene, &pool}) {
            s->onFrame = nullptr;
            s->framesSeen = 0;
            s->drawnAt.clear();
        }
    }

    // Everything recorded during the first sceneStep of a test carries step 0. Later calls go on
    // counting from where the last one ended.
    void runSteps(int count) {
        for (int i = 0; i < count; ++i) {
            sceneStep();
            ++step;
        }
    }

    // The colours set during one step.
    std::vector<Colour> coloursOfStep(int s) const {
        std::vector<Colour> out;
        for (size_t i = 0; i < colours.size(); ++i)
            if (colourSteps[i] == s) out.push_back(colours[i]);
        return out;
    }

    // An event that never happened gives events.size(), so callers must check the result before
    // using it as an index.
    size_t indexOf(const std::string& event) const {
        for (size_t i = 0; i < events.size(); ++i)
            if (events[i] == event) return i;
        return events.size();
    }

    int count(const std::string& event) const {
        int n = 0;
        for (const auto& e : events) n += e == event;
        return n;
    }

    static Colour grey(int level) { return {level, level, level, 255}; }
};

TEST_F(Director, InitLeavesNoSceneAndSelectStartsTheFirstWithoutFading) {
    // A scene is put in place first, so the empty event list shows that directorInit drops it
    // without calling its stop.
    currentScene = &pool;
    directorInit();
    EXPECT_EQ(currentScene, nullptr);
    EXPECT_TRUE(events.empty());

    sceneSelect(SCENE_LOGO);
    EXPECT_EQ(currentScene, &logo);
    EXPECT_EQ(events, std::vector<std::string>{"logo.start"});
    EXPECT_EQ(fadeState, FADE_NONE);

    runSteps(3);
    EXPECT_TRUE(colours.empty()) << "no fade, the colour is not touched";
    EXPECT_EQ(logo.framesSeen, 3);
}

TEST_F(Director, FadeOutFallsByFourToFifteenAndFadeInRisesBackTo255) {
    sceneSelect(SCENE_LOGO);
    logo.onFrame = [](int n) { if (n == 0) sceneRequest(SCENE_CLOCK); };

    // The fade takes steps 0 to 121: 61 steps down from 255 to 15, then 61 up again. The remaining
    // 8 steps must set no colour.
    runSteps(130);

    for (int k = 0; k <= 60; ++k) {
        EXPECT_EQ(coloursOfStep(k), std::vector<Colour>{grey(255 - 4 * k)}) << "fade-out step " << k;
    }
    for (int k = 0; k < 60; ++k) {
        EXPECT_EQ(coloursOfStep(61 + k), std::vector<Colour>{grey(15 + 4 * k)}) << "fade-in step " << k;
    }
    // The last fade-in step reaches 255 and sets full white once more.
    EXPECT_EQ(coloursOfStep(121), (std::vector<Colour>{grey(255), grey(255)}));
    EXPECT_EQ(colours.size(), 61u + 61u + 1u) << "nothing after the fade";
    EXPECT_EQ(fadeState, FADE_NONE);
    EXPECT_EQ(fadeFrame, 0);
}

TEST_F(Director, RequestInStepNSwitchesAtTheEndOfStepNPlus60) {
    // A const int with a constant initialiser, so the lambda below can read it without capturing
    // it.
    const int n = 7;
    sceneSelect(SCENE_LOGO);
    logo.onFrame = [](int frame) { if (frame == n) sceneRequest(SCENE_CLOCK); };

    // 71 steps, 0 to 70: the request falls in step 7, the switch at the end of step 67, and the
    // clock draws in steps 68, 69 and 70.
    runSteps(n + 64);

    const std::vector<std::string> around = {
        "logo.frame@" + std::to_string(n + 60), "logo.stop", "clock.start", "clock.frame@" + std::to_string(n + 61)};
    const size_t at = indexOf(around[0]);
    ASSERT_LT(at + 3, events.size());
    EXPECT_EQ(std::vector<std::string>(events.begin() + at, events.begin() + at + 4), around);
    EXPECT_EQ(logo.framesSeen, n + 61);
    EXPECT_EQ(count("logo.stop"), 1);
    EXPECT_EQ(count("clock.start"), 1);
    // The new scene's first two frames are drawn at the darkest level.
    ASSERT_GE(clockScene.drawnAt.size(), 3u);
    // A scene draws before its step sets the colour. Step 67 leaves 15, step 68 sets 15 again and
    // step 69 sets 19, which first shows in the third frame.
    EXPECT_EQ(clockScene.drawnAt[0], 15);
    EXPECT_EQ(clockScene.drawnAt[1], 15);
    EXPECT_EQ(clockScene.drawnAt[2], 19);
    // The old scene's frame in the request's step is still drawn undimmed.
    EXPECT_EQ(logo.drawnAt[n], 255);
    EXPECT_EQ(logo.drawnAt[n + 1], 255);
    EXPECT_EQ(logo.drawnAt[n + 2], 251);
}

TEST_F(Director, RequestsRepeatedOnEveryFrameNeitherRestartNorLengthenTheFade) {
    sceneSelect(SCENE_LOGO);
    // From frame 3 on, every frame asks; the last ones ask for the pool.
    logo.onFrame = [](int frame) {
        if (frame >= 3) sceneRequest(frame < 40 ? SCENE_CLOCK : SCENE_POOL);
    };

    // Logo frames 0 to 63 use the first 64 steps: three before any request, then 61 of fade. The
    // last 5 steps belong to the pool.
    runSteps(3 + 61 + 5);

    EXPECT_EQ(logo.framesSeen, 3 + 61) << "the switch comes 61 frames after the first request";
    EXPECT_EQ(count("logo.stop"), 1);
    EXPECT_EQ(count("pool.start"), 1) << "the id of the last request wins";
    EXPECT_EQ(count("clock.start"), 0);
    EXPECT_EQ(currentScene, &pool);
}

TEST_F(Director, RequestDuringFadeInTurnsBackFromTheCurrentLevel) {
    sceneSelect(SCENE_LOGO);
    logo.onFrame = [](int frame) { if (frame == 0) sceneRequest(SCENE_CLOCK); };
    // Steps 0..60 fade out, 61.. fade in; the clock asks in its 21st frame,
    // when the fade-in has done 20 frames and 95 would come next.
    clockScene.onFrame = [](int frame) { if (frame == 20) sceneRequest(SCENE_POOL); };

    // The fade's frame count carries over when it turns. Step 80 sets 91, step 81 sets 255 - 4 x
    // 20 = 175, and 41 steps later the count is used up at 15. The last two steps begin the pool's
    // fade-in.
    runSteps(61 + 20 + 41 + 2);

    for (int k = 0; k < 20; ++k) EXPECT_EQ(coloursOfStep(61 + k), std::vector<Colour>{grey(15 + 4 * k)});
    for (int k = 20; k <= 60; ++k) {
        EXPECT_EQ(coloursOfStep(61 + k), std::vector<Colour>{grey(255 - 4 * k)}) << "fade-out again, frame " << k;
    }
    EXPECT_EQ(clockScene.framesSeen, 20 + 41);
    EXPECT_EQ(count("clock.stop"), 1);
    EXPECT_EQ(count("pool.start"), 1);
    EXPECT_EQ(currentScene, &pool);
    EXPECT_EQ(fadeState, FADE_IN);
}

TEST_F(Director, SelectingAnUnknownIdChangesNothing) {
    sceneSelect(SCENE_LOGO);
    logo.onFrame = [](int frame) { if (frame == 0) sceneRequest(SCENE_CLOCK); };
    // Ten steps put a fade in progress, so the checks below can show that a rejected id leaves the
    // fade and the pending request alone too.
    runSteps(10);
    events.clear();

    for (int32_t id : {5, 6, 1000, INT32_MAX, -1, INT32_MIN}) {
        sceneSelect(id);
        EXPECT_EQ(currentScene, &logo) << id;
        EXPECT_EQ(fadeState, FADE_OUT) << id;
        EXPECT_EQ(fadeFrame, 10) << id;
        EXPECT_EQ(pendingSceneId, SCENE_CLOCK) << id;
    }
    EXPECT_TRUE(events.empty()) << "no start ran";
    // One line for each of the six rejected ids, and none from the steps before them.
    EXPECT_EQ(debugLines.size(), 6u);
}

TEST_F(Director, SceneWithoutAnInstanceActsAsNoScene) {
    sceneSelect(SCENE_LOGO);
    logo.onFrame = [](int frame) { if (frame == 0) sceneRequest(SCENE_SPARK); };

    // The logo is stopped at the end of step 60, and the fade-in then runs through steps 61 to 121
    // without a scene. Three more steps follow the fade.
    runSteps(61 + 61 + 3);

    EXPECT_EQ(currentScene, nullptr);
    EXPECT_EQ(count("logo.stop"), 1);
    EXPECT_EQ(logo.framesSeen, 61);
    // The fade still runs to its end with nothing to draw.
    EXPECT_EQ(coloursOfStep(121), (std::vector<Colour>{grey(255), grey(255)}));
    EXPECT_EQ(fadeState, FADE_NONE);
    EXPECT_FALSE(debugLines.empty());
    // With no current scene this must do nothing, so the logo's stop count stays at 1.
    sceneStopCurrent();
    EXPECT_EQ(count("logo.stop"), 1);
}

TEST_F(Director, StepWithoutASceneOnlyAdvancesTheFade) {
    sceneRequest(SCENE_CLOCK);
    // Exactly the length of a fade-out: the clock starts at the end of the last step and has not
    // drawn yet. No stop is logged, as there was no scene to leave.
    runSteps(61);
    EXPECT_EQ(events, std::vector<std::string>{"clock.start"});
    EXPECT_EQ(colours.size(), 61u);
    EXPECT_EQ(colours.back(), grey(15));
}

TEST_F(Director, StopCurrentRunsTheSceneStopAndKeepsTheScene) {
    sceneStopCurrent();
    EXPECT_TRUE(events.empty());

    sceneSelect(SCENE_POOL);
    sceneStopCurrent();
    // Nothing remembers that the scene was stopped, so a second call runs its stop again.
    sceneStopCurrent();
    EXPECT_EQ(events, (std::vector<std::string>{"pool.start", "pool.stop", "pool.stop"}));
    EXPECT_EQ(currentScene, &pool);
}

// Selecting only starts the new scene. The stop seen in the fade tests belongs to the switch at
// the end of a fade-out.
TEST_F(Director, SelectDoesNotStopTheSceneItReplaces) {
    sceneSelect(SCENE_LOGO);
    sceneSelect(SCENE_POOL);
    EXPECT_EQ(events, (std::vector<std::string>{"logo.start", "pool.start"}));
}

TEST_F(Director, UnknownFadeStateIsTreatedAsNoFade) {
    sceneSelect(SCENE_LOGO);
    // A value outside the known states, with a leftover frame count: the step must clear the
    // count, set no colour and still draw the scene.
    fadeState = 7;
    fadeFrame = 33;
    runSteps(2);
    EXPECT_TRUE(colours.empty());
    EXPECT_EQ(fadeFrame, 0);
    EXPECT_EQ(logo.framesSeen, 2);
}

}  // namespace
