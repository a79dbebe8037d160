/*
 * Drives the spark system one spark at a time through sparkSpawn, sparkUpdate and sparkDraw, and
 * checks the exact state each leaves behind. Random values are predicted by an ExpectedRand given
 * the same seed as crtSrand, so both the values and the number of draws can be compared. The frame
 * time, the finished flag, the palette and the recorded vertices and texts are globals outside the
 * system; the fixture resets all of these except the palette before each test.
 */
#include <gtest/gtest.h>

#include <memory>

#include "assets/assets.h"
#include "effects/effects_report.h"
#include "effects/spark.h"
#include "platform/crt.h"
#include "tests/effects/support.h"

namespace {

// Builds a fresh system per test with known ranges. The frame time starts at zero, so sparks stay
// put unless a test sets it, while ageing, cooling and gravity still run.
class Sparks : public ::testing::Test {
protected:
    void SetUp() override {
        system = std::make_unique<SparkSystem>();
        *system = {};
        system->lifetimeBase = 30;
        system->lifetimeRange = 30;
        system->heatBase = 240;
        system->heatRange = 15;
        system->gravity = 3.0f;
        // Gives each emitter its own position on all three axes: (10, 60, 0), (20, 59, -5) and
        // (30, 58, -10). A spark that took the wrong emitter would therefore show in any
        // coordinate.
        for (int e = 0; e < 3; ++e) {
            system->emitterX[e] = 10.0f * (e + 1);
            system->emitterY[e] = 60.0f - e;
            system->emitterZ[e] = -5.0f * e;
        }
        sparksFinished = false;
        sparkFrameSeconds = 0.0f;
        drawnVertices.clear();
        debugTexts.clear();
        // Reports are limited to one, so without this reset a report made in an earlier test would
        // silence the one expected here.
        effectsReportsReset();
    }
    // A spark far from every emitter, still inside the box.
    Spark& placed(int index, float x, float y, float z) {
        Spark& s = system->sparks[index];
        // Starts at rest with age 0, lifetime 1000 and heat 200. The long lifetime keeps age from
        // causing a respawn, so a test sees only the effect it sets up.
        s = Spark{x, y, z, 0, 0, 0, 0, 1000, 200};
        return s;
    }
    std::unique_ptr<SparkSystem> system;
};

TEST_F(Sparks, SpawnDrawsVelocitiesLifetimeHeatInOrder) {
    crtSrand(555);
    // Runs in step with the code under test: each next() below must stand in the same order as the
    // draw it predicts, or every later value is off.
    ExpectedRand r(555);
    for (int i = 0; i < 7; ++i) {
        sparkSpawn(*system, i);
        const Spark& s = system->sparks[i];
        const int e = i % 3;
        EXPECT_EQ(s.posX, system->emitterX[e]);
        EXPECT_EQ(s.posY, system->emitterY[e]);
        EXPECT_EQ(s.posZ, system->emitterZ[e]);
        EXPECT_EQ(s.velX, static_cast<float>(r.next() % 200 - 100));
        EXPECT_EQ(s.velY, static_cast<float>(r.next() % 200 - 100));
        EXPECT_EQ(s.velZ, static_cast<float>(r.next() % 200 - 100));
        EXPECT_EQ(s.age, 0);
        EXPECT_EQ(s.lifetime, 30 + r.next() % 30);
        EXPECT_EQ(s.heat, 240 + r.next() % 15);
    }
}

TEST_F(Sparks, EveryThirdSparkBelongsToOneEmitter) {
    crtSrand(1);
    // Spawns from the last index down, so the emitter must follow from the index alone and not
    // from the order of the spawns.
    for (int i = 1999; i >= 0; --i) sparkSpawn(*system, i);
    for (int i = 0; i < sparkCount; ++i) {
        ASSERT_EQ(system->sparks[i].posX, system->emitterX[i % 3]) << i;
        ASSERT_GE(system->sparks[i].lifetime, 30);
        // The remainder is at most range - 1: 30 + 29 = 59 for the lifetime, 240 + 14 = 254 for
        // the heat and 199 - 100 = 99 for the velocity.
        ASSERT_LE(system->sparks[i].lifetime, 59);
        ASSERT_GE(system->sparks[i].heat, 240);
        ASSERT_LE(system->sparks[i].heat, 254);
        ASSERT_GE(system->sparks[i].velX, -100.0f);
        ASSERT_LE(system->sparks[i].velX, 99.0f);
    }
}

TEST_F(Sparks, RespawnsOnlyOnceAgePassesLifetimeAndMovesAtOnce) {
    sparkFrameSeconds = 0.5f;
    Spark& s = placed(4, 0, 0, 0);
    s.lifetime = 3;
    s.age = 2;
    sparkUpdate(*system, 4);  // age 3 = lifetime: lives on
    EXPECT_EQ(s.age, 3);
    EXPECT_EQ(s.posX, 0.0f);
    crtSrand(21);
    ExpectedRand r(21);
    sparkUpdate(*system, 4);  // age 4: born again at emitter 1
    const float vx = static_cast<float>(r.next() % 200 - 100);
    const float vy = static_cast<float>(r.next() % 200 - 100);
    const float vz = static_cast<float>(r.next() % 200 - 100);
    const int lifetime = 30 + r.next() % 30;
    const int heat = 240 + r.next() % 15;
    EXPECT_EQ(s.age, 0);
    EXPECT_EQ(s.lifetime, lifetime);
    // The update that respawns a spark also moves, cools and pulls it. Index 4 uses emitter 4 % 3
    // = 1, so x starts at 20 and gains half a second of the new velocity.
    EXPECT_EQ(s.posX, 20.0f + 0.5f * vx);
    EXPECT_EQ(s.posY, 59.0f + 0.5f * vy);
    EXPECT_EQ(s.posZ, -5.0f + 0.5f * vz);
    // Cooling multiplies by 0.93 and drops the fraction, so a new heat of 240 is already 223 here.
    EXPECT_EQ(s.heat, static_cast<int>(static_cast<float>(heat) * 0.93f));
    EXPECT_EQ(s.velY, vy - 3.0f);
}

struct BoundCase {
    const char* name;
    float x, y, z;
    bool respawned;
};

class SparkBounds : public Sparks, public ::testing::WithParamInterface<BoundCase> {};

// Checks both sides of each limit. Values exactly on a limit stay inside, and x and z share the
// range -150 to 150. For y only the lower limit respawns: 160 lives on.
TEST_P(SparkBounds, StrictBox) {
    const BoundCase& c = GetParam();
    Spark& s = placed(0, c.x, c.y, c.z);
    crtSrand(3);
    ExpectedRand r(3);
    sparkUpdate(*system, 0);
    if (c.respawned) {
        EXPECT_EQ(s.posX, system->emitterX[0]);
        EXPECT_EQ(s.posY, system->emitterY[0]);
        EXPECT_EQ(s.age, 0);
        for (int i = 0; i < 5; ++i) r.next();  // one spawn's draws
    } else {
        EXPECT_EQ(s.posX, c.x);
        EXPECT_EQ(s.posY, c.y);
        EXPECT_EQ(s.posZ, c.z);
        EXPECT_EQ(s.age, 1);
    }
    // Comparing the next number of both streams proves how many draws were made: none for a spark
    // that lives on, five for a respawn. XAndZOut also takes just five, because the first respawn
    // puts the spark at emitter 0, inside the box, before the next test looks at it.
    EXPECT_EQ(crtRand(), r.next());
}

INSTANTIATE_TEST_SUITE_P(
    Box, SparkBounds,
    ::testing::Values(BoundCase{"YAtMinus150", 0, -150.0f, 0, false}, BoundCase{"Y160", 0, 160.0f, 0, false},
                      BoundCase{"YBelow", 0, -150.01f, 0, true}, BoundCase{"ZAt150", 0, 0, 150.0f, false},
                      BoundCase{"ZAtMinus150", 0, 0, -150.0f, false}, BoundCase{"ZBeyond", 0, 0, 150.5f, true},
                      BoundCase{"ZBelow", 0, 0, -151.0f, true}, BoundCase{"XAt150", 150.0f, 0, 0, false},
                      BoundCase{"XBeyond", 151.0f, 0, 0, true}, BoundCase{"XBelow", -150.5f, 0, 0, true},
                      BoundCase{"XAndZOut", 200.0f, 0, 200.0f, true}),
    [](const ::testing::TestParamInfo<BoundCase>& info) { return std::string(info.param.name); });

TEST_F(Sparks, BornOutsideTheBoxIsSpawnedOncePerFailedTest) {
    // An emitter outside the box: the tests after the first failing one see
    // the new spark there too, and spawn again.
    system->emitterX[0] = 500.0f;
    placed(0, 0, 0, 200.0f);  // z beyond: spawn, then x beyond: spawn again
    crtSrand(11);
    ExpectedRand r(11);
    sparkUpdate(*system, 0);
    // Two spawns of five draws each.
    for (int i = 0; i < 10; ++i) r.next();
    EXPECT_EQ(crtRand(), r.next());
}

TEST_F(Sparks, CoolingSequence) {
    // Each entry is the one before times 0.93 without its fraction: 254 gives 236.22, so 236,
    // which gives 219.48, so 219. Entry 0 is the starting heat, so entry n is the heat after n
    // updates.
    const int from254[] = {254, 236, 219, 203, 188, 174, 161, 149, 138, 128};
    const int from240[] = {240, 223, 207, 192};
    for (int start : {254, 240}) {
        Spark& s = placed(1, 0, 0, 0);
        s.heat = static_cast<uint8_t>(start);
        const int* expected = start == 254 ? from254 : from240;
        const int known = start == 254 ? 10 : 4;
        for (int update = 1; update <= 48; ++update) {
            sparkUpdate(*system, 1);
            if (update < known) {
                ASSERT_EQ(s.heat, expected[update]) << "from " << start << " update " << update;
            }
            if (update == 30) {
                ASSERT_LE(s.heat, 22);
            }
            // Dropping the fraction is what lets the heat reach zero: from 14 down each update
            // takes off exactly one. Both starting heats are still above zero after 47 updates and
            // reach it at the 48th.
            if (update == 47) {
                ASSERT_GT(s.heat, 0) << "from " << start;
            }
        }
        EXPECT_EQ(s.heat, 0) << "from " << start;
    }
}

TEST_F(Sparks, LowHeatsAndGravity) {
    Spark& s = placed(2, 0, 0, 0);
    s.heat = 1;
    s.velY = 10.0f;
    sparkFrameSeconds = 0.0f;
    sparkUpdate(*system, 2);
    EXPECT_EQ(s.heat, 0);
    EXPECT_EQ(s.velY, 7.0f);
    sparkUpdate(*system, 2);
    // Zero stays zero and must not wrap round in the unsigned heat.
    EXPECT_EQ(s.heat, 0);
    EXPECT_EQ(s.velY, 4.0f);
    sparkFrameSeconds = 0.25f;
    sparkUpdate(*system, 2);
    // The velocity was 4 when the move was made, and 4 * 0.25 = 1; gravity then takes it down to
    // 1.
    EXPECT_EQ(s.posY, 1.0f);  // moved before the fall
    EXPECT_EQ(s.velY, 1.0f);
}

TEST_F(Sparks, DrawsAQuadInItsHeatColour) {
    // The two entries differ in their top byte, yet both quads must come out with alpha 128: only
    // the lower three bytes are used, as red, green and blue.
    firePalette[0] = 0x000A0B0C;
    firePalette[200] = 0xFF112233;
    placed(7, 5.0f, -2.0f, 40.0f);
    sparkDraw(*system, 7);
    system->sparks[7].heat = 0;
    sparkDraw(*system, 7);
    ASSERT_EQ(drawnVertices.size(), 8u);
    // Corners lie 3 units either side of the centre (5, -2), giving x 2 and 8 and y 1 and -5, all
    // at the spark's own z. Each row is x, y, z, u, v.
    const float expected[4][5] = {{2, 1, 40, 0, 0}, {8, 1, 40, 1, 0}, {2, -5, 40, 0, 1}, {8, -5, 40, 1, 1}};
    for (int i = 0; i < 8; ++i) {
        const DrawnVertex& v = drawnVertices[i];
        EXPECT_EQ(v.r, i < 4 ? 0x11 : 0x0A);
        EXPECT_EQ(v.g, i < 4 ? 0x22 : 0x0B);
        EXPECT_EQ(v.b, i < 4 ? 0x33 : 0x0C);
        EXPECT_EQ(v.a, 128);
        EXPECT_EQ(v.x, expected[i % 4][0]);
        EXPECT_EQ(v.y, expected[i % 4][1]);
        EXPECT_EQ(v.z, expected[i % 4][2]);
        EXPECT_EQ(v.u, expected[i % 4][3]);
        EXPECT_EQ(v.v, expected[i % 4][4]);
    }
}

TEST_F(Sparks, FinishedShowerNeitherSpawnsNorDraws) {
    sparksFinished = true;
    sparkFrameSeconds = 0.1f;
    Spark& s = placed(3, 0, 0, 0);
    s.lifetime = 2;
    s.velX = 10.0f;
    crtSrand(6);
    ExpectedRand r(6);
    sparkSpawn(*system, 3);
    EXPECT_EQ(s.posX, 0.0f);
    for (int i = 0; i < 5; ++i) sparkUpdate(*system, 3);
    EXPECT_EQ(s.age, 5);  // past its lifetime
    // Five moves of 10 * 0.1. Once the shower is finished, sparks still move, fall and cool, but
    // neither age nor the box brings them back.
    EXPECT_FLOAT_EQ(s.posX, 5.0f);
    EXPECT_EQ(s.velY, -15.0f);
    EXPECT_LT(s.heat, 200);
    placed(4, 0, 0, 999.0f);  // outside the box
    sparkUpdate(*system, 4);
    EXPECT_EQ(system->sparks[4].posZ, 999.0f);
    sparkDraw(*system, 3);
    EXPECT_TRUE(drawnVertices.empty());
    EXPECT_EQ(crtRand(), r.next());  // nothing drew a random number
}

TEST_F(Sparks, IndicesOutsideTheSetAreIgnored) {
    crtSrand(6);
    ExpectedRand r(6);
    // The first index past the end, a negative one and one far beyond it.
    sparkSpawn(*system, 2000);
    sparkUpdate(*system, -1);
    sparkDraw(*system, 123456);
    EXPECT_TRUE(drawnVertices.empty());
    EXPECT_EQ(crtRand(), r.next());
    // Three refused calls share one report.
    EXPECT_EQ(debugTexts.size(), 1u);
}

TEST_F(Sparks, EmptyRangesDoNotDivideByZero) {
    system->lifetimeRange = 0;
    system->heatRange = -3;
    crtSrand(6);
    ExpectedRand r(6);
    sparkSpawn(*system, 0);
    EXPECT_EQ(system->sparks[0].lifetime, 30);
    EXPECT_EQ(system->sparks[0].heat, 240);
    // An empty range still uses up its draw, so the random numbers that follow do not depend on
    // the settings.
    for (int i = 0; i < 5; ++i) r.next();
    EXPECT_EQ(crtRand(), r.next());
}

}  // namespace
