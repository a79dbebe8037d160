/*
 * Checks how gfx lays out textures in device memory, sends and selects them, and handles palettes,
 * again through the fake's log. Defining a texture fills a slot, asks the device for its size,
 * places it at textureNext and moves that on, then downloads if texels were given. Uploading later
 * reuses the slot's layout and address, and using it sends the alpha combine and the source.
 * textureSlots, palettes and textureNext are shared globals, and gfxResetTextureMemory has to run
 * before the first definition to set the starting address.
 */
#include <gtest/gtest.h>

#include "tests/gfx/fake_glide.h"
#include "tests/param_names.h"

namespace {

class Textures : public ::testing::Test {
protected:
    // The order matters: the start address is set after the fake's reset and before
    // gfxResetTextureMemory, which copies it to textureNext. The last clear removes the call that
    // logged, so tests see their own calls alone.
    void SetUp() override {
        for (TextureSlot& slot : textureSlots) slot = {};
        for (const uint32_t*& p : palettes) p = nullptr;
        fakeGlide.reset();
        // Not zero, so an address counted from 0 would fail the checks.
        fakeGlide.texMinAddress = 0x2000;
        debugTexts.clear();
        gfxResetTextureMemory();
        fakeGlide.calls.clear();
    }
    static std::vector<std::string> downloads() {
        std::vector<std::string> out;
        for (const GlideCall* call : fakeGlide.named("grTexDownload")) out.push_back(call->text);
        return out;
    }
};

// Room for 256 x 128 texels of two bytes. The tests compare addresses and not contents, and two
// arrays let them tell old texels from new.
uint8_t texelsA[256 * 128 * 2];
uint8_t texelsB[256 * 128 * 2];

TEST_F(Textures, ResetStartsAtTheLowestAddress) {
    fakeGlide.texMinAddress = 0x12340;
    gfxResetTextureMemory();
    EXPECT_EQ(textureNext, 0x12340u);
    EXPECT_EQ(fakeGlide.texts(), std::vector<std::string>{"grTexMinAddress(0)"});
}

// Addresses follow the order of definition and not the slot number. A square texture has 128 x 128
// texels and a wide one 256 x 128; AP88 takes two bytes a texel and the others one, so the five
// sizes are 16384, 16384, 32768, 32768 and 16384, together 114688.
TEST_F(Textures, SlotsArePackedAtTheReportedSizes) {
    gfxDefineSquareTexture(5, GFX_TEX_P8, nullptr);
    gfxDefineSquareTexture(2, GFX_TEX_P8, nullptr);
    gfxDefineWideTexture(40, GFX_TEX_P8, nullptr);
    gfxDefineSquareTexture(21, GFX_TEX_AP88, nullptr);
    gfxDefineSquareTexture(0, GFX_TEX_A8, nullptr);
    EXPECT_EQ(textureSlots[5].startAddress, 0x2000u);
    EXPECT_EQ(textureSlots[2].startAddress, 0x2000u + 16384u);
    EXPECT_EQ(textureSlots[40].startAddress, 0x2000u + 32768u);
    EXPECT_EQ(textureSlots[21].startAddress, 0x2000u + 65536u);
    EXPECT_EQ(textureSlots[0].startAddress, 0x2000u + 98304u);
    EXPECT_EQ(textureNext, 0x2000u + 114688u);
    EXPECT_TRUE(downloads().empty());  // no texels, nothing downloaded
}

// The step has to come from the device's answer, 16384 + 100 = 16484, and not from a size computed
// out of width and height.
TEST_F(Textures, PackingFollowsWhatTheDeviceReports) {
    fakeGlide.texMemPadding = 100;  // a board with extra alignment
    gfxDefineSquareTexture(1, GFX_TEX_P8, nullptr);
    gfxDefineSquareTexture(2, GFX_TEX_P8, nullptr);
    EXPECT_EQ(textureSlots[2].startAddress, 0x2000u + 16484u);
    EXPECT_EQ(textureNext, 0x2000u + 2u * 16484u);
}

// lod is the log2 of the longer side, 7 for 128 and 8 for 256; aspect is the log2 of width over
// height, so 1 means twice as wide as high. bytes is how far textureNext should move.
struct KindCase {
    const char* name;
    bool wide;
    uint8_t kind;
    int format;
    int lod;
    int aspect;
    unsigned bytes;
};

class TextureKinds : public Textures, public ::testing::WithParamInterface<KindCase> {};

TEST_P(TextureKinds, LayoutAndDownload) {
    const KindCase& c = GetParam();
    if (c.wide) {
        gfxDefineWideTexture(7, c.kind, texelsA);
    } else {
        gfxDefineSquareTexture(7, c.kind, texelsA);
    }
    const TextureSlot& slot = textureSlots[7];
    // Both ends of the level range are the same, so a texture has a single mip level.
    EXPECT_EQ(slot.info.smallLodLog2, c.lod);
    EXPECT_EQ(slot.info.largeLodLog2, c.lod);
    EXPECT_EQ(slot.info.aspectRatioLog2, c.aspect);
    EXPECT_EQ(slot.info.format, c.format);
    EXPECT_EQ(slot.info.data, texelsA);
    EXPECT_EQ(slot.startAddress, 0x2000u);
    EXPECT_EQ(textureNext, 0x2000u + c.bytes);
    // The size is asked for before anything is sent. The final 3 in both calls is the mask for
    // even and odd levels together.
    EXPECT_EQ(fakeGlide.texts(), (std::vector<std::string>{"grTexTextureMemRequired(3)",
                                                           "grTexDownloadMipMap(0," + std::to_string(0x2000) + ",3)"}));
    // The log text leaves out the texture info, so the layout and texel pointer that reached the
    // device are checked here.
    const GlideCall& download = fakeGlide.calls[1];
    EXPECT_EQ(download.data, texelsA);
    EXPECT_EQ(download.info.format, c.format);
    EXPECT_EQ(download.info.largeLodLog2, c.lod);
    EXPECT_TRUE(debugTexts.empty());
}

// P8 and P8B expect the same format and size, so the slot's info cannot tell the two apart. Wide
// AP88 is absent because that pairing is refused.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TextureKinds,
    ::testing::Values(KindCase{"SquareP8", false, GFX_TEX_P8, 5, 7, 0, 16384},
                      KindCase{"SquareP8B", false, GFX_TEX_P8B, 5, 7, 0, 16384},
                      KindCase{"SquareA8", false, GFX_TEX_A8, 2, 7, 0, 16384},
                      KindCase{"SquareAP88", false, GFX_TEX_AP88, 14, 7, 0, 32768},
                      KindCase{"WideP8", true, GFX_TEX_P8, 5, 8, 1, 32768},
                      KindCase{"WideP8B", true, GFX_TEX_P8B, 5, 8, 1, 32768},
                      KindCase{"WideA8", true, GFX_TEX_A8, 2, 8, 1, 32768}),
    [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    bool wide;
    uint8_t kind;
};

class RefusedKinds : public Textures, public ::testing::WithParamInterface<RefusedCase> {};

// No format is defined for these: nothing is laid out, reserved or sent.
TEST_P(RefusedKinds, LeaveTheSlotAndMemoryUntouched) {
    const RefusedCase& c = GetParam();
    // Fills the slot with a valid texture first, using the other texel array, so that any
    // overwriting by the refused call shows against the saved copy.
    gfxDefineSquareTexture(9, GFX_TEX_A8, texelsB);
    const TextureSlot before = textureSlots[9];
    const FxU32 next = textureNext;
    fakeGlide.calls.clear();
    if (c.wide) {
        gfxDefineWideTexture(9, c.kind, texelsA);
    } else {
        gfxDefineSquareTexture(9, c.kind, texelsA);
    }
    EXPECT_TRUE(fakeGlide.calls.empty());
    EXPECT_EQ(textureNext, next);
    EXPECT_EQ(textureSlots[9].info.format, before.info.format);
    EXPECT_EQ(textureSlots[9].info.largeLodLog2, before.info.largeLodLog2);
    EXPECT_EQ(textureSlots[9].info.aspectRatioLog2, before.info.aspectRatioLog2);
    EXPECT_EQ(textureSlots[9].info.data, before.info.data);
    EXPECT_EQ(textureSlots[9].startAddress, before.startAddress);
    ASSERT_EQ(debugTexts.size(), 1u);
    EXPECT_NE(debugTexts[0].find("texture kind " + std::to_string(c.kind) + " refused"), std::string::npos);
}

// AP88 is refused only in the wide shape; the numbers 0, 19, 24 and 255 name no kind that either
// function accepts.
INSTANTIATE_TEST_SUITE_P(Kinds, RefusedKinds,
                         ::testing::Values(RefusedCase{"WideAP88", true, GFX_TEX_AP88},
                                           RefusedCase{"Square19", false, 19}, RefusedCase{"Square24", false, 24},
                                           RefusedCase{"Wide0", true, 0}, RefusedCase{"Square255", false, 255}),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) {
                             return std::string(info.param.name);
                         });

struct UseCase {
    uint8_t kind;
    const char* alphaCombine;
};

class TextureUse : public Textures, public ::testing::WithParamInterface<UseCase> {};

// A8 expects the same alpha combine as additive drawing and the other three kinds the one for
// opaque drawing. It goes out before the source is selected, and no blend function is sent.
TEST_P(TextureUse, AlphaCombineByFormatThenSource) {
    // Pushes the texture under test to 0x2000 + 16384, so a source address stuck at the start of
    // memory would fail.
    gfxDefineSquareTexture(3, GFX_TEX_P8, nullptr);  // something before it
    gfxDefineSquareTexture(4, GetParam().kind, texelsA);
    fakeGlide.calls.clear();
    gfxUseTexture(4);
    EXPECT_EQ(fakeGlide.texts(), (std::vector<std::string>{GetParam().alphaCombine,
                                                           "grTexSource(0," + std::to_string(0x2000 + 16384) + ",3)"}));
    EXPECT_EQ(fakeGlide.calls[1].data, texelsA);
    EXPECT_EQ(fakeGlide.calls[1].info.format, textureSlots[4].info.format);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TextureUse,
                         ::testing::Values(UseCase{GFX_TEX_A8, "grAlphaCombine(3,8,1,1,0)"},
                                           UseCase{GFX_TEX_P8, "grAlphaCombine(3,8,1,2,0)"},
                                           UseCase{GFX_TEX_P8B, "grAlphaCombine(3,8,1,2,0)"},
                                           UseCase{GFX_TEX_AP88, "grAlphaCombine(3,8,1,2,0)"}),
                         [](const ::testing::TestParamInfo<UseCase>& info) {
                             switch (info.param.kind) {
                             case GFX_TEX_A8: return std::string("A8");
                             case GFX_TEX_P8: return std::string("P8");
                             case GFX_TEX_P8B: return std::string("P8B");
                             case GFX_TEX_AP88: return std::string("AP88");
                             // Gives a kind added later a valid test name without a case of its
                             // own.
                             default: return "Kind" + paramNumber(info.param.kind);
                             }
                         });

// Both functions send grAlphaCombine, so the last one called wins. To draw a P8 texture with the
// additive combine, gfxSetAdditive(1) has to come after gfxUseTexture, and again after each later
// selection.
TEST_F(Textures, TheLaterOfAdditiveAndUseDecidesTheAlpha) {
    gfxDefineSquareTexture(1, GFX_TEX_P8, nullptr);
    fakeGlide.calls.clear();
    gfxSetAdditive(1);
    gfxUseTexture(1);
    EXPECT_EQ(fakeGlide.named("grAlphaCombine").back()->text, "grAlphaCombine(3,8,1,2,0)");
    gfxSetAdditive(1);
    EXPECT_EQ(fakeGlide.named("grAlphaCombine").back()->text, "grAlphaCombine(3,8,1,1,0)");
}

// An upload asks for no size and leaves textureNext alone; it replaces the texels in place.
TEST_F(Textures, UploadKeepsLayoutAndAddress) {
    gfxDefineSquareTexture(0, GFX_TEX_P8, nullptr);
    gfxDefineSquareTexture(11, GFX_TEX_P8, texelsA);
    const TextureSlot before = textureSlots[11];
    fakeGlide.calls.clear();
    gfxUploadTexture(11, texelsB);
    gfxUseTexture(11);
    EXPECT_EQ(fakeGlide.texts(),
              (std::vector<std::string>{"grTexDownloadMipMap(0," + std::to_string(0x2000 + 16384) + ",3)",
                                        "grAlphaCombine(3,8,1,2,0)",
                                        "grTexSource(0," + std::to_string(0x2000 + 16384) + ",3)"}));
    EXPECT_EQ(fakeGlide.calls[0].data, texelsB);
    // The selection passes on the new pointer too. The slot refers to the caller's array and holds
    // no copy of it.
    EXPECT_EQ(fakeGlide.calls[2].data, texelsB);
    EXPECT_EQ(textureSlots[11].startAddress, before.startAddress);
    EXPECT_EQ(textureSlots[11].info.format, before.info.format);
    EXPECT_EQ(textureSlots[11].info.data, texelsB);
    EXPECT_EQ(textureNext, 0x2000u + 32768u);
}

// Null texels mean "reserve only" when defining, but an upload has nothing to do with them: it
// sends nothing, keeps the old pointer and writes one debug line.
TEST_F(Textures, UploadWithoutTexelsIsRefused) {
    gfxDefineSquareTexture(11, GFX_TEX_P8, texelsA);
    fakeGlide.calls.clear();
    gfxUploadTexture(11, nullptr);
    EXPECT_TRUE(fakeGlide.calls.empty());
    EXPECT_EQ(textureSlots[11].info.data, texelsA);
    EXPECT_EQ(debugTexts.size(), 1u);
}

// Registering a palette sends nothing; the download happens on selection and is repeated even when
// the same palette is chosen twice in a row. Selecting a number with no palette sends nothing.
TEST_F(Textures, PalettesDownloadOnEverySelection) {
    static const uint32_t palette[256] = {0x00FF0000};
    gfxUsePalette(6);  // never registered
    EXPECT_TRUE(fakeGlide.calls.empty());
    gfxSetPalette(6, palette);
    EXPECT_TRUE(fakeGlide.calls.empty());
    gfxUsePalette(6);
    gfxUsePalette(6);
    EXPECT_EQ(fakeGlide.texts(), (std::vector<std::string>{"grTexDownloadTable(2)", "grTexDownloadTable(2)"}));
    EXPECT_EQ(fakeGlide.calls[0].data, palette);
    // Null takes the registration back, so the next selection adds no third download.
    gfxSetPalette(6, nullptr);
    gfxUsePalette(6);
    EXPECT_EQ(fakeGlide.calls.size(), 2u);
}

// Slots run from 0 to 63, and each of the six calls is refused with a debug line of its own.
// Wrapping a number into range would be wrong: 64 would hit slot 0 and 1000 slot 40.
TEST_F(Textures, SlotNumbersAbove63AreRefused) {
    static const uint32_t palette[256] = {};
    gfxDefineSquareTexture(64, GFX_TEX_P8, texelsA);
    gfxDefineWideTexture(1000, GFX_TEX_P8, texelsA);
    gfxUploadTexture(64, texelsA);
    gfxUseTexture(65535);
    gfxSetPalette(64, palette);
    gfxUsePalette(64);
    EXPECT_TRUE(fakeGlide.calls.empty());
    EXPECT_EQ(textureNext, 0x2000u);
    EXPECT_EQ(debugTexts.size(), 6u);
}

// The slot's first 16384 bytes are not given back, so repeated definitions use up memory until
// gfxResetTextureMemory starts over. To change only the texels, gfxUploadTexture keeps the
// address.
TEST_F(Textures, RedefiningReservesFreshMemory) {
    gfxDefineSquareTexture(3, GFX_TEX_P8, nullptr);
    gfxDefineSquareTexture(3, GFX_TEX_P8, nullptr);
    EXPECT_EQ(textureSlots[3].startAddress, 0x2000u + 16384u);
    EXPECT_EQ(textureNext, 0x2000u + 32768u);
}

}  // namespace
