/*
 * Feeds numbered vertices to the gfx layer and compares the Glide draw calls that come out: which
 * vertices are sent, grouped how, in what order and at what moment. Vertices go in through an open
 * run or as a whole mesh, and the recorder's copies are read back as vertex numbers. The render
 * state, the open run and the recorders are global, so the fixture resets them before each test.
 * The parameterised suites vary the primitive size and the mesh length, while the single tests
 * cover the order of calls and the state changes around them.
 */
#include <gtest/gtest.h>

#include "tests/gfx/fake_glide.h"
#include "tests/param_names.h"

namespace {

// View distance 256 and centre 0: window x equals scene x, so a vertex
// is recognised by its x.
class Batcher : public ::testing::Test {
protected:
    void SetUp() override {
        // Some tests, such as NextRunStartsClean, finish with a run still open; it must not reach
        // the next test.
        gfxEnd();
        renderState = {};
        gfxSetColor(255, 255, 255, 255);
        gfxSetViewDistance(256.0f);
        // Emptied after the setters above, so a device call they might cause is not counted as the
        // test's own.
        fakeGlide.reset();
        debugTexts.clear();
        gfxReportsReset();
    }
    static void vertex(int i) { gfxVertex(static_cast<float>(i), 0.0f, 0.0f, 0.0f, 0.0f); }

    // The vertex numbers of every primitive sent, in order.
    static std::vector<std::vector<int>> sent() {
        // One entry per recorded call, whatever its kind. A call without vertices gives an empty
        // list, so an unexpected state call also makes a comparison fail.
        std::vector<std::vector<int>> out;
        for (const GlideCall& call : fakeGlide.calls) {
            std::vector<int> ids;
            for (const ScreenVertex& v : call.vertices) ids.push_back(static_cast<int>(v.x));
            out.push_back(ids);
        }
        return out;
    }
    static std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const GlideCall& call : fakeGlide.calls) out.push_back(call.text);
        return out;
    }
};

using Prims = std::vector<std::vector<int>>;

struct RunCase {
    const char* name;
    int32_t size;
    int vertices;
    Prims expected;
    // Text required of each recorded call; not looked at when nothing is sent, hence "-" for
    // pairs.
    const char* primitive;
};

class BatcherRuns : public Batcher, public ::testing::WithParamInterface<RunCase> {};

TEST_P(BatcherRuns, SendsCompletedPrimitivesOnly) {
    const RunCase& c = GetParam();
    gfxBegin(c.size);
    for (int i = 0; i < c.vertices; ++i) vertex(i);
    gfxEnd();
    EXPECT_EQ(sent(), c.expected);
    for (const std::string& name : names()) EXPECT_EQ(name, c.primitive);
}

// A quad of vertices 0 to 3 goes out as triangles 0 1 2 and 1 2 3. In QuadAndAHalf, vertices 4 and
// 5 are still waiting at gfxEnd and are dropped.
INSTANTIATE_TEST_SUITE_P(
    Sizes, BatcherRuns,
    ::testing::Values(RunCase{"QuadsInStripOrder", 4, 8, Prims{{0, 1, 2}, {1, 2, 3}, {4, 5, 6}, {5, 6, 7}},
                              "grDrawTriangle()"},
                      RunCase{"UnfinishedQuadDropped", 4, 3, Prims{}, "grDrawTriangle()"},
                      RunCase{"QuadAndAHalf", 4, 6, Prims{{0, 1, 2}, {1, 2, 3}}, "grDrawTriangle()"},
                      RunCase{"TrianglesSeventhDropped", 3, 7, Prims{{0, 1, 2}, {3, 4, 5}}, "grDrawTriangle()"},
                      RunCase{"PointsAtOnce", 1, 3, Prims{{0}, {1}, {2}}, "grDrawPoint()"},
                      RunCase{"PairsSendNothing", 2, 6, Prims{}, "-"}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

TEST_F(Batcher, EachQuadIsSentAtItsLastVertex) {
    gfxBegin(4);
    for (int i = 0; i < 3; ++i) vertex(i);
    EXPECT_TRUE(fakeGlide.calls.empty());
    vertex(3);
    EXPECT_EQ(sent(), (Prims{{0, 1, 2}, {1, 2, 3}}));
}

// The run between the two strays has size 1, where a vertex is sent at once, so a size left in
// force after gfxEnd would show up with vertex 2.
TEST_F(Batcher, VertexWithoutARunDoesNothing) {
    vertex(1);
    gfxBegin(1);
    gfxEnd();
    vertex(2);
    EXPECT_TRUE(fakeGlide.calls.empty());
}

// Were the three leftovers kept, vertex 10 would complete a quad and send 0 1 2 and 1 2 10.
TEST_F(Batcher, NextRunStartsClean) {
    gfxBegin(4);
    for (int i = 0; i < 3; ++i) vertex(i);
    gfxEnd();
    gfxBegin(4);
    for (int i = 10; i < 14; ++i) vertex(i);
    EXPECT_EQ(sent(), (Prims{{10, 11, 12}, {11, 12, 13}}));
}

// With 0 and 1 still pending, vertex 5 would complete a triangle 0 1 5.
TEST_F(Batcher, BeginInsideARunDropsPendingVertices) {
    gfxBegin(4);
    vertex(0);
    vertex(1);
    gfxBegin(3);
    for (int i = 5; i < 8; ++i) vertex(i);
    EXPECT_EQ(sent(), (Prims{{5, 6, 7}}));
}

TEST_F(Batcher, VerticesKeepTheStateOfTheirArrival) {
    gfxBegin(4);
    gfxSetColor(10, 0, 0, 255);
    vertex(0);
    vertex(1);
    gfxSetColor(0, 20, 0, 128);
    gfxSetShiftX(100.0f);
    vertex(2);
    vertex(3);
    ASSERT_EQ(fakeGlide.calls.size(), 2u);
    const std::vector<ScreenVertex>& first = fakeGlide.calls[0].vertices;
    EXPECT_EQ(first[0].r, 10.0f);
    EXPECT_EQ(first[1].r, 10.0f);
    // Sent after the shift was set but received before it, so its x stays 1; vertex 2 becomes 2 +
    // 100.
    EXPECT_EQ(first[1].x, 1.0f);
    EXPECT_EQ(first[2].r, 0.0f);
    EXPECT_EQ(first[2].g, 20.0f);
    EXPECT_EQ(first[2].a, 128.0f);
    EXPECT_EQ(first[2].x, 102.0f);
    // The second triangle is 1 2 3, so its last corner is vertex 3, at 3 + 100.
    EXPECT_EQ(fakeGlide.calls[1].vertices[2].x, 103.0f);
}

TEST_F(Batcher, TextureChangeBetweenQuadsOfOneRun) {
    static uint8_t texelsA[128 * 128], texelsB[128 * 128];
    gfxResetTextureMemory();
    gfxDefineSquareTexture(30, GFX_TEX_P8, texelsA);
    gfxDefineSquareTexture(31, GFX_TEX_P8, texelsB);
    // Drops whatever defining the textures recorded, leaving only the calls of the run.
    fakeGlide.calls.clear();
    gfxBegin(4);
    gfxUseTexture(30);
    for (int i = 0; i < 4; ++i) vertex(i);
    gfxUseTexture(31);
    for (int i = 4; i < 8; ++i) vertex(i);
    gfxEnd();
    std::vector<std::string> order;
    for (const GlideCall& call : fakeGlide.calls) {
        if (call.text.rfind("grTexSource", 0) == 0) {
            order.push_back(call.data == texelsA ? "A" : "B");
        } else if (call.text == "grDrawTriangle()") {
            // Labelled by its first vertex: the quad 4 to 7 gives tri4 and tri5. Calls of other
            // kinds are left out of the order.
            order.push_back("tri" + std::to_string(static_cast<int>(call.vertices[0].x)));
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"A", "tri0", "tri1", "B", "tri4", "tri5"}));
}


// The good run's two pending vertices show that a refused size also ends the run before it;
// otherwise the vertices that follow would complete its quad. Only the first refusal, size 5, is
// reported.
TEST_F(Batcher, SizesOutsideOneToFourAreRefusedAndReportedOnce) {
    gfxBegin(4);
    vertex(0);
    vertex(1);
    for (int32_t size : {5, 0, -1, 1000}) {
        gfxBegin(size);
        for (int i = 0; i < 8; ++i) vertex(i);
    }
    gfxEnd();
    EXPECT_TRUE(fakeGlide.calls.empty());
    ASSERT_EQ(debugTexts.size(), 1u);
    EXPECT_NE(debugTexts[0].find("gfxBegin: primitive size 5 refused"), std::string::npos);
    // A good run afterwards works as ever.
    gfxBegin(3);
    for (int i = 0; i < 3; ++i) vertex(i);
    EXPECT_EQ(sent(), (Prims{{0, 1, 2}}));
}

// The vertex number goes in the third field, the one that comes out as window x.
std::vector<MeshVertex> meshOf(int count, int firstId) {
    std::vector<MeshVertex> vertices;
    for (int i = 0; i < count; ++i) vertices.push_back(MeshVertex{0, 0, static_cast<float>(firstId + i), 0, 0});
    return vertices;
}

struct MeshCase {
    int count;
    Prims expected;
};

class MeshDrawing : public Batcher, public ::testing::WithParamInterface<MeshCase> {};

TEST_P(MeshDrawing, OneTrianglePerThreeVertices) {
    const std::vector<MeshVertex> mesh = meshOf(GetParam().count, 0);
    // For count 0 the vector is empty and data() may be null.
    gfxDrawMesh(mesh.data(), GetParam().count);
    EXPECT_EQ(sent(), GetParam().expected);
}

// A trailing partial triangle cannot come from a mesh file; it is dropped.
INSTANTIATE_TEST_SUITE_P(Counts, MeshDrawing,
                         ::testing::Values(MeshCase{6, Prims{{0, 1, 2}, {3, 4, 5}}}, MeshCase{0, Prims{}},
                                           MeshCase{3, Prims{{0, 1, 2}}}, MeshCase{7, Prims{{0, 1, 2}, {3, 4, 5}}},
                                           MeshCase{8, Prims{{0, 1, 2}, {3, 4, 5}}}, MeshCase{2, Prims{}}),
                         [](const ::testing::TestParamInfo<MeshCase>& info) {
                             return "Vertices" + paramNumber(info.param.count);
                         });

TEST_F(Batcher, MeshWithNegativeCountOrNoArrayDrawsNothing) {
    const std::vector<MeshVertex> mesh = meshOf(6, 0);
    gfxDrawMesh(mesh.data(), -3);
    gfxDrawMesh(nullptr, 6);  // count without an array
    EXPECT_TRUE(fakeGlide.calls.empty());
}

// The mesh is sent at once, ahead of the unfinished quad, whose vertices 0 and 1 stay pending
// until 2 and 3 arrive. Numbers from 50 keep the two apart.
TEST_F(Batcher, MeshInsideAQuadLeavesItIntact) {
    const std::vector<MeshVertex> mesh = meshOf(3, 50);
    gfxBegin(4);
    vertex(0);
    vertex(1);
    gfxDrawMesh(mesh.data(), 3);
    vertex(2);
    vertex(3);
    gfxEnd();
    EXPECT_EQ(sent(), (Prims{{50, 51, 52}, {0, 1, 2}, {1, 2, 3}}));
}

TEST_F(Batcher, MeshUsesTheRenderStateInForce) {
    const std::vector<MeshVertex> mesh = meshOf(3, 1);
    gfxSetColor(7, 8, 9, 10);
    gfxSetShiftY(16.0f);
    gfxDrawMesh(mesh.data(), 3);
    ASSERT_EQ(fakeGlide.calls.size(), 1u);
    for (const ScreenVertex& v : fakeGlide.calls[0].vertices) {
        EXPECT_EQ(v.r, 7.0f);
        EXPECT_EQ(v.a, 10.0f);
        // The mesh's own y is 0, so this is the shift alone.
        EXPECT_EQ(v.y, 16.0f);
    }
}

}  // namespace
