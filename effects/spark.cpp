/*
 * Runs single sparks of a fixed pool through birth, flight, cooling and drawing. An update may
 * call the spawn several times, and the spawn reuses the spark's own slot, so nothing is
 * allocated. Drawing turns the heat left by the update into a palette colour and sends four
 * vertices. The scene's frame length and finished flag steer all of it.
 */
#include "effects/spark.h"

#include "assets/assets.h"
#include "effects/effects_report.h"
#include "gfx/gfx.h"
#include "platform/crt.h"

namespace {

constexpr float sparkBound = 150.0f;
constexpr float sparkHalfSize = 3.0f;

bool sparkIndexUsable(int32_t index) {
    if (index >= 0 && index < sparkCount) return true;
    effectsReportOnce(EFFECTS_REPORT_SPARK_INDEX, "spark: index outside 0 to 1999; ignored\n");
    return false;
}

// rand() % range with a range of zero or less would divide by zero; such
// a range adds nothing, and the rand() is drawn all the same.
int32_t sparkRandomIn(int32_t range) {
    const int32_t r = crtRand();
    if (range <= 0) {
        effectsReportOnce(EFFECTS_REPORT_SPARK_RANGE, "spark: lifetime or heat range not positive; using the base\n");
        return 0;
    }
    return r % range;
}

}  // namespace

void sparkSpawn(SparkSystem& system, int32_t index) {
    if (sparksFinished || !sparkIndexUsable(index)) return;
    Spark& spark = system.sparks[index];
    // Neighbouring indices go to different emitters, which splits the 2000 sparks 667, 667 and
    // 666.
    const int32_t e = index % 3;
    spark.posX = system.emitterX[e];
    spark.posY = system.emitterY[e];
    spark.posZ = system.emitterZ[e];
    // Each axis gets -100 to 99.
    spark.velX = static_cast<float>(crtRand() % 200 - 100);
    spark.velY = static_cast<float>(crtRand() % 200 - 100);
    spark.velZ = static_cast<float>(crtRand() % 200 - 100);
    spark.age = 0;
    spark.lifetime = system.lifetimeBase + sparkRandomIn(system.lifetimeRange);
    spark.heat = static_cast<uint8_t>(system.heatBase + sparkRandomIn(system.heatRange));
}

void sparkUpdate(SparkSystem& system, int32_t index) {
    if (!sparkIndexUsable(index)) return;
    Spark& spark = system.sparks[index];
    spark.age += 1;
    // A lifetime of 50 ends on the 51st update. A reborn spark still moves and cools below in the
    // same update; once sparksFinished is set the spawn does nothing and the old spark flies on.
    if (spark.age > spark.lifetime) sparkSpawn(system, index);

    spark.posX += sparkFrameSeconds * spark.velX;
    spark.posY += sparkFrameSeconds * spark.velY;
    spark.posZ += sparkFrameSeconds * spark.velZ;

    // No upper bound on y: sparks thrown up come down again.
    if (spark.posY < -sparkBound) sparkSpawn(system, index);
    if (spark.posZ < -sparkBound) sparkSpawn(system, index);
    if (spark.posZ > sparkBound) sparkSpawn(system, index);
    if (spark.posX < -sparkBound) sparkSpawn(system, index);
    if (spark.posX > sparkBound) sparkSpawn(system, index);

    // Truncation takes at least 1 off any heat above 0, so it does reach 0: 200 becomes 186, then
    // 172.
    spark.heat = static_cast<uint8_t>(static_cast<int32_t>(static_cast<float>(spark.heat) * 0.93f));
    // Once per update, not scaled by the frame length.
    spark.velY -= system.gravity;
}

void sparkDraw(SparkSystem& system, int32_t index) {
    if (sparksFinished || !sparkIndexUsable(index)) return;
    const Spark& spark = system.sparks[index];
    // The palette entry holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7.
    const uint32_t colour = firePalette[spark.heat];
    gfxSetColor(static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour),
                128);
    const float x = spark.posX, y = spark.posY, z = spark.posZ;
    // Zigzag order matters: gfxVertex draws a quad as vertices 0, 1, 2 and 1, 2, 3.
    gfxVertex(x - sparkHalfSize, y + sparkHalfSize, z, 0.0f, 0.0f);
    gfxVertex(x + sparkHalfSize, y + sparkHalfSize, z, 1.0f, 0.0f);
    gfxVertex(x - sparkHalfSize, y - sparkHalfSize, z, 0.0f, 1.0f);
    gfxVertex(x + sparkHalfSize, y - sparkHalfSize, z, 1.0f, 1.0f);
}
