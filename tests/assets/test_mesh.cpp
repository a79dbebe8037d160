/*
 * Writes small mesh files into a scratch directory, loads them with meshLoad and compares the
 * counts, the records and the exact debug text. The files hold an 8-byte header, whose second word
 * is the triangle count, then 20 bytes per record and three records per triangle. The second half
 * skips files: it fills a Mesh by hand, copies it into a MeshInstance and checks placing and
 * scrolling. An instance is computed from its source, its scale, its placement and its scroll
 * phase, so the scale has to be set before the init or place call that should use it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <unistd.h>

#include "assets/mesh.h"
#include "tests/assets/asset_test_support.h"
#include "tests/param_names.h"

namespace {

// Texture comes first and position second, the same order as the fields of MeshVertex.
MeshVertex vertex(float u, float v, float x, float y, float z) { return MeshVertex{u, v, x, y, z}; }

// Distinct values per field, so a swapped or shifted field shows: record 2 is u 0.2, v 2.2, x
// -1.5, y 4, z 98. The bend in y matters because meshLoad drops triangles whose corners lie on one
// line, which would upset the counts the tests expect.
std::vector<MeshVertex> sampleRecords(int count) {
    std::vector<MeshVertex> records;
    for (int i = 0; i < count; ++i) {
        float f = static_cast<float>(i);
        // y grows with the square: no three records in a row on one line.
        records.push_back(vertex(0.1f * f, 0.2f + f, f - 3.5f, f * f, 100.0f - f));
    }
    return records;
}

// Compares bits, not values: 0.0 and -0.0 differ here, while a NaN matches an identical NaN. A
// mismatch does not end the test, so the remaining records are still compared.
void expectSameVertex(const MeshVertex& a, const MeshVertex& b) {
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "u " << a.u << " / " << b.u << ", x " << a.x << " / " << b.x;
}

class MeshFiles : public ::testing::Test {
protected:
    ScratchDir dir;
    // Built from dir, so it has to stay declared after it: members are initialised in declaration
    // order.
    std::string path = dir.file("model.msh");
    // The tests compare debugOutput() with complete strings, so text left by an earlier test would
    // make them fail.
    void SetUp() override { resetRecorders(); }
};

class MeshHeaderWord : public MeshFiles, public ::testing::WithParamInterface<uint32_t> {};

// The first header word may hold anything: the load gives the same triangle and prints nothing.
TEST_P(MeshHeaderWord, IsNotRead) {
    std::vector<MeshVertex> records = sampleRecords(3);
    writeFile(path, meshFile(GetParam(), 1, records));
    Mesh mesh;
    meshLoad(mesh, path.c_str());
    // ASSERT rather than EXPECT for counts and pointer: the loop below indexes the array and must
    // not run if they are wrong.
    ASSERT_EQ(mesh.numTriangles, 1);
    ASSERT_EQ(mesh.numVertices, 3);
    ASSERT_NE(mesh.vertices, nullptr);
    for (int i = 0; i < 3; ++i) {
        expectSameVertex(mesh.vertices[i], records[i]);
    }
    EXPECT_EQ(debugOutput(), "");
}

INSTANTIATE_TEST_SUITE_P(Words, MeshHeaderWord, ::testing::Values(0u, 7u, 0xFFFFFFFFu),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return "Word" + paramNumber(info.param);
                         });

// The announced count decides how much is kept, not the file's length: 6 of the 9 records, 120 of
// their 180 bytes.
TEST_F(MeshFiles, BytesAfterTheRecordsAreIgnored) {
    std::vector<MeshVertex> records = sampleRecords(9);
    Bytes file = meshFile(0, 2, records);  // nine records, two triangles
    writeFile(path, file);
    Mesh mesh;
    meshLoad(mesh, path.c_str());
    ASSERT_EQ(mesh.numVertices, 6);
    for (int i = 0; i < 6; ++i) {
        expectSameVertex(mesh.vertices[i], records[i]);
    }
}

// A count of zero is valid even with records behind it. The instance functions must cope with the
// null vertex array that results, and the scroll phase still advances although there is no vertex
// to move.
TEST_F(MeshFiles, ZeroTrianglesGiveAnEmptyList) {
    writeFile(path, meshFile(0, 0, sampleRecords(3)));
    Mesh mesh;
    meshLoad(mesh, path.c_str());
    EXPECT_EQ(mesh.numTriangles, 0);
    EXPECT_EQ(mesh.numVertices, 0);
    MeshInstance instance;
    meshInstanceInit(instance, mesh);
    meshInstanceSetScale(instance, 2.0f);
    meshInstancePlace(instance, 45.0f, 1.0f, 2.0f, 3.0f);
    meshInstanceScroll(instance, 0.25f);
    EXPECT_EQ(instance.numVertices, 0);
    EXPECT_EQ(instance.numTriangles, 0);
    EXPECT_EQ(instance.vertices, nullptr);
    EXPECT_FLOAT_EQ(instance.scroll, 0.25f);
}

// The report takes two lines, the path and then the reason, and is compared whole.
TEST_F(MeshFiles, MissingFileIsReportedWithItsReasonAndLeavesTheMeshEmpty) {
    std::string missing = dir.file("geo.msh");
    Mesh mesh;
    meshLoad(mesh, missing.c_str());
    EXPECT_EQ(debugOutput(), "Couldn't read mesh file: " + missing + "\n  The file is missing.\n");
    EXPECT_EQ(mesh.numTriangles, 0);
    EXPECT_EQ(mesh.numVertices, 0);
    EXPECT_EQ(mesh.vertices, nullptr);
}

// A file meshLoad must refuse. The name ends up in the test's name, so it has to be unique and
// alphanumeric; why is only a part of the expected message.
struct RejectedMesh {
    const char* name;
    Bytes file;
    const char* why;
};

// GoogleTest calls this when it describes a parameter; without it a failure would dump the
// struct's raw bytes.
void PrintTo(const RejectedMesh& c, std::ostream* os) { *os << c.name; }

class MeshRejected : public MeshFiles, public ::testing::WithParamInterface<RejectedMesh> {};

// Refusal leaves no partial state: both counts are zero and the array is null. The message has to
// name the reason and the file, and to end its line.
TEST_P(MeshRejected, StaysEmptyAndSaysWhy) {
    writeFile(path, GetParam().file);
    Mesh mesh;
    meshLoad(mesh, path.c_str());
    EXPECT_EQ(mesh.numTriangles, 0);
    EXPECT_EQ(mesh.numVertices, 0);
    EXPECT_EQ(mesh.vertices, nullptr);
    std::string out = debugOutput();
    EXPECT_NE(out.find(GetParam().why), std::string::npos) << out;
    EXPECT_NE(out.find(path), std::string::npos) << out;
    EXPECT_EQ(out.back(), '\n');
}

// The count 0x2AAAAAAB is 715827883; three times that is 2147483649, which wraps to a negative
// number in 32 bits, so a limit tested only on the vertex count would miss it. The cut header has
// 6 of its 8 bytes and ends inside the count.
INSTANTIATE_TEST_SUITE_P(
    Files, MeshRejected,
    ::testing::Values(RejectedMesh{"negative", meshFile(0, -1, sampleRecords(3)), "negative triangle count"},
                      RejectedMesh{"mostNegative", meshFile(0, INT32_MIN, {}), "negative triangle count"},
                      RejectedMesh{"largest", meshFile(0, INT32_MAX, sampleRecords(3)), "more than the 4096"},
                      RejectedMesh{"overflowsVertexCount", meshFile(0, 0x2AAAAAAB, {}), "more than the 4096"},
                      RejectedMesh{"aMillion", meshFile(0, 1 << 20, sampleRecords(3)),
                                   "has 1048576 triangles, more than the 4096 a mesh may have"},
                      RejectedMesh{"justAboveTheLimit", meshFile(0, meshMaxTriangles + 1, sampleRecords(3)),
                                   "more than the 4096"},
                      RejectedMesh{"headerCut", Bytes{0, 0, 0, 0, 1, 0}, "too short"},
                      RejectedMesh{"emptyFile", Bytes{}, "too short"}),
    [](const ::testing::TestParamInfo<RejectedMesh>& info) { return std::string(info.param.name); });

// Four triangles announced, two and a half supplied: the two whole ones are
// kept, and the shortfall is noted.
TEST_F(MeshFiles, EndingEarlyKeepsTheWholeTrianglesRead) {
    std::vector<MeshVertex> records = sampleRecords(8);
    Bytes file = meshFile(0, 4, records);
    // Eight records are 160 bytes; less 10 leaves 150, and at 60 bytes a triangle that is two
    // whole ones and 30 bytes over.
    file.resize(file.size() - 10);
    writeFile(path, file);
    Mesh mesh;
    meshLoad(mesh, path.c_str());
    ASSERT_EQ(mesh.numTriangles, 2);
    ASSERT_EQ(mesh.numVertices, 6);
    for (int i = 0; i < 6; ++i) {
        expectSameVertex(mesh.vertices[i], records[i]);
    }
    EXPECT_EQ(debugOutput(), "Mesh file ends early, only its whole triangles are kept: " + path + "\n");
}

// Every file shorter than one whole triangle, cut from one that announces
// the largest count: nothing is kept, so nothing costs drawing time.
class MeshCut : public MeshFiles, public ::testing::WithParamInterface<size_t> {};

TEST_P(MeshCut, KeepsNoTriangle) {
    Bytes file = meshFile(0, meshMaxTriangles, sampleRecords(3));
    // The uncut file has 68 bytes, 8 of header and 60 of records.
    file.resize(GetParam());
    writeFile(path, file);
    Mesh mesh;
    meshLoad(mesh, path.c_str());
    EXPECT_EQ(mesh.numTriangles, 0);
    EXPECT_EQ(mesh.numVertices, 0);
    EXPECT_EQ(mesh.vertices, nullptr);
    // Below 8 bytes the count itself is incomplete. From 8 on the header is readable and announces
    // triangles that are not there, so the other message applies, even at exactly 8 with no record
    // at all.
    const char* why = GetParam() < 8 ? "Mesh file too short for its header, left empty: "
                                     : "Mesh file ends early, only its whole triangles are kept: ";
    EXPECT_EQ(debugOutput(), why + path + "\n");
    MeshInstance instance;
    meshInstanceInit(instance, mesh);
    EXPECT_EQ(instance.numTriangles, 0);
}

// Range leaves out its end value, so the lengths run from 0 to 40.
INSTANTIATE_TEST_SUITE_P(Lengths, MeshCut, ::testing::Range(size_t{0}, size_t{41}),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return std::to_string(info.param) + "Bytes";
                         });

// The largest file a mesh may be: every triangle kept, in its order.
TEST_F(MeshFiles, CountAtTheLimitIsLoadedWhole) {
    std::vector<MeshVertex> records;
    for (int t = 0; t < meshMaxTriangles; ++t) {
        const float f = static_cast<float>(t);
        // Corners (t, 0), (t + 1, 0) and (t, 1) in x and y always span an area, so none of these
        // triangles is dropped. The t in the coordinates makes them all different, which lets the
        // last record prove the order.
        records.push_back(vertex(0.0f, 0.1f, f, 0, 10));
        records.push_back(vertex(0.1f, 0.5f, f + 1, 0, 10));
        records.push_back(vertex(0.2f, 0.7f, f, 1, 10 + f));
    }
    writeFile(path, meshFile(0, meshMaxTriangles, records));
    Mesh mesh;
    meshLoad(mesh, path.c_str());
    ASSERT_EQ(mesh.numTriangles, meshMaxTriangles);
    EXPECT_EQ(mesh.numVertices, 3 * meshMaxTriangles);
    expectSameVertex(mesh.vertices[3 * meshMaxTriangles - 1], records.back());
    EXPECT_FLOAT_EQ(mesh.vertices[1].u, 0.1f);
    EXPECT_EQ(debugOutput(), "");
}

// Triangles that cover no pixel from any side, or have no place at all, are
// dropped at load with one line; the others keep their order.
TEST_F(MeshFiles, TrianglesThatDrawNothingAreDropped) {
    const float nan = std::nanf(""), inf = INFINITY;
    const MeshVertex a = vertex(0, 0, 0, 0, 0), b = vertex(1, 0, 1, 0, 0), c = vertex(0, 1, 0, 1, 0);
    const std::vector<std::vector<MeshVertex>> empty = {
        {a, a, a},                                                   // all zero, as in a sparse file
        {a, b, vertex(0, 0, 2, 0, 0)},                               // on one line
        {b, b, c},                                                   // a corner twice
        {a, b, vertex(0, 0, nan, 1, 0)},                             // not a number
        {a, vertex(0, 0, 1, inf, 0), c},                             // infinite
        {a, b, vertex(nan, 0, 0, 1, 0)},                             // texture not a number
        {vertex(0, 0, 1e30f, 0, 0), vertex(0, 0, 2e30f, 0, 0), vertex(0, 0, -3e38f, 0, 0)},  // far, on one line
    };
    const std::vector<MeshVertex> kept1 = {a, b, c};
    // A sliver with one edge of 0.001 and an area of about 0.0025: small, but not nothing, so it
    // must survive.
    const std::vector<MeshVertex> kept2 = {vertex(0.5f, 0.5f, 0, 0, 5), vertex(0, 0, 0, 1e-3f, 5), b};
    std::vector<MeshVertex> records;
    for (const auto& t : empty) records.insert(records.end(), t.begin(), t.end());
    // Six records in is after the second empty triangle, so kept1 has dropped neighbours on both
    // sides and must move forward; kept2 comes last. That makes 27 records, 9 triangles, of which
    // 7 go.
    records.insert(records.begin() + 6, kept1.begin(), kept1.end());
    records.insert(records.end(), kept2.begin(), kept2.end());
    writeFile(path, meshFile(0, static_cast<int32_t>(records.size() / 3), records));
    Mesh mesh;
    meshLoad(mesh, path.c_str());
    ASSERT_EQ(mesh.numTriangles, 2);
    ASSERT_EQ(mesh.numVertices, 6);
    for (int i = 0; i < 3; ++i) {
        expectSameVertex(mesh.vertices[i], kept1[size_t(i)]);
        expectSameVertex(mesh.vertices[3 + i], kept2[size_t(i)]);
    }
    EXPECT_EQ(debugOutput(), "Mesh file has 7 triangles that draw nothing, dropped: " + path + "\n");
}

// A file of nothing but such triangles (1M zero triangles as a sparse file
// held 656 MB and slowed the frames 70-fold) leaves the mesh empty.
TEST_F(MeshFiles, AFileOfEmptyTrianglesLeavesTheMeshEmpty) {
    writeFile(path, meshFile(0, meshMaxTriangles, {}));
    // Only the header was written; truncate extends the file to 245768 bytes, and the added part
    // reads as zeros. The count is at the limit, not above it, so the triangles are read and
    // dropped rather than the file refused.
    ASSERT_EQ(truncate(path.c_str(), 8 + 60 * off_t{meshMaxTriangles}), 0);
    Mesh mesh;
    meshLoad(mesh, path.c_str());
    EXPECT_EQ(mesh.numTriangles, 0);
    EXPECT_EQ(mesh.numVertices, 0);
    EXPECT_EQ(mesh.vertices, nullptr);
    EXPECT_EQ(debugOutput(), "Mesh file has 4096 triangles that draw nothing, dropped: " + path + "\n");
}

// A small fixture: one source record (x 1, y 2, z 3) with texture (0.25, 0.5).
class Instance : public ::testing::Test {
protected:
    Mesh source;
    MeshInstance instance;
    void SetUp() override {
        source.numTriangles = 1;
        source.numVertices = 3;
        // meshAllocate is given no size, so the counts must be set before it.
        meshAllocate(source);
        ASSERT_NE(source.vertices, nullptr);
        for (int i = 0; i < 3; ++i) {
            // Three equal corners would be dropped by meshLoad, but this mesh never passes through
            // it.
            source.vertices[i] = vertex(0.25f, 0.5f, 1.0f, 2.0f, 3.0f);
        }
        // Init places the copy with the scale in force; a new instance has scale 0 and would
        // collapse to the origin.
        meshInstanceSetScale(instance, 1.0f);
        meshInstanceInit(instance, source);
    }
};

// Even at angle zero x and z trade places: the source (1, 2, 3) is placed at (3, 2, 1).
TEST_F(Instance, InitCopiesTheSourceAndPlacesItAtAngleZero) {
    ASSERT_EQ(instance.numVertices, 3);
    ASSERT_EQ(instance.numTriangles, 1);
    ASSERT_NE(instance.vertices, source.vertices);
    EXPECT_EQ(instance.source, &source);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(instance.vertices[i].u, 0.25f);
        EXPECT_EQ(instance.vertices[i].v, 0.5f);
        EXPECT_EQ(instance.vertices[i].x, 3.0f);
        EXPECT_EQ(instance.vertices[i].y, 2.0f);
        EXPECT_EQ(instance.vertices[i].z, 1.0f);
    }
}

// Scale acts on positions only, so u keeps its 0.25.
TEST_F(Instance, InitWithScaleZeroCollapsesToTheOrigin) {
    MeshInstance fresh;
    meshInstanceInit(fresh, source);
    EXPECT_EQ(fresh.scale, 0.0f);
    EXPECT_EQ(fresh.vertices[0].x, 0.0f);
    EXPECT_EQ(fresh.vertices[0].y, 0.0f);
    EXPECT_EQ(fresh.vertices[0].z, 0.0f);
    EXPECT_EQ(fresh.vertices[0].u, 0.25f);
}

// Where the source point (1, 2, 3) lands at scale 1 with no offset.
struct TurnCase {
    float angle;
    float x, y, z;
};

void PrintTo(const TurnCase& c, std::ostream* os) { *os << "angle " << c.angle; }

class InstanceTurn : public Instance, public ::testing::WithParamInterface<TurnCase> {};

// x' = z cos a - x sin a and z' = x cos a + z sin a, which is a rotation combined with a
// reflection. At 90 degrees (1, 2, 3) goes to (-1, 2, 3).
TEST_P(InstanceTurn, IsAMirroredTurn) {
    const TurnCase& c = GetParam();
    meshInstancePlace(instance, c.angle, 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(instance.vertices[i].x, c.x, 1e-5);
        EXPECT_NEAR(instance.vertices[i].y, c.y, 1e-5);
        EXPECT_NEAR(instance.vertices[i].z, c.z, 1e-5);
    }
    EXPECT_EQ(source.vertices[0].x, 1.0f);  // the source is never written
    EXPECT_EQ(source.vertices[0].z, 3.0f);
}

// 30 degrees: x' = 3 cos 30 - sin 30, z' = cos 30 + 3 sin 30.
INSTANTIATE_TEST_SUITE_P(Angles, InstanceTurn,
                         ::testing::Values(TurnCase{0.0f, 3.0f, 2.0f, 1.0f}, TurnCase{90.0f, -1.0f, 2.0f, 3.0f},
                                           TurnCase{180.0f, -3.0f, 2.0f, -1.0f}, TurnCase{-90.0f, 1.0f, 2.0f, -3.0f},
                                           TurnCase{30.0f, 2.0980762f, 2.0f, 2.3660254f},
                                           TurnCase{360.0f, 3.0f, 2.0f, 1.0f}),
                         [](const ::testing::TestParamInfo<TurnCase>& info) {
                             // Test names may not contain a minus sign or a point, so the angle is
                             // not pasted in as it is.
                             return "Angle" + paramNumber(info.param.angle);
                         });

// Sine and cosine of zero are exactly 0 and 1, so no tolerance is allowed here.
TEST_F(Instance, AngleZeroIsExact) {
    meshInstancePlace(instance, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(instance.vertices[0].x, 3.0f);
    EXPECT_EQ(instance.vertices[0].z, 1.0f);
}

// The offsets are passed as z, y, x and are not scaled themselves: x is 3 * 0.5 + 30 = 31.5, where
// scaling last would give 16.5.
TEST_F(Instance, ScaleThenOffsetsInZYXOrder) {
    meshInstanceSetScale(instance, 0.5f);
    meshInstancePlace(instance, 0.0f, 10.0f, 20.0f, 30.0f);
    EXPECT_EQ(instance.vertices[0].x, 31.5f);
    EXPECT_EQ(instance.vertices[0].y, 21.0f);
    EXPECT_EQ(instance.vertices[0].z, 10.5f);
    EXPECT_EQ(instance.offsetZ, 10.0f);
    EXPECT_EQ(instance.offsetY, 20.0f);
    EXPECT_EQ(instance.offsetX, 30.0f);
    EXPECT_EQ(instance.angle, 0.0f);
}

// A new scale waits for the next placement. That placement starts from the source, not from the
// vertices already placed: y is 4 * 2 + 2 = 10, while building on the old 4 would give 18.
TEST_F(Instance, SetScaleAloneChangesNoVertex) {
    meshInstancePlace(instance, 30.0f, 1.0f, 2.0f, 3.0f);
    std::vector<MeshVertex> before(instance.vertices, instance.vertices + 3);
    meshInstanceSetScale(instance, 4.0f);
    for (int i = 0; i < 3; ++i) {
        expectSameVertex(instance.vertices[i], before[i]);
    }
    meshInstancePlace(instance, 30.0f, 1.0f, 2.0f, 3.0f);
    EXPECT_NEAR(instance.vertices[0].y, 4.0f * 2.0f + 2.0f, 1e-5);
}

// Scrolling adds up in the phase, which is then added to the source's texture: 0.125 + 0.25 =
// 0.375, so u is 0.625 and v 0.875. These fractions are exact in binary, hence the exact
// comparisons.
TEST_F(Instance, PlacementLeavesTextureAndScrollLeavesPositions) {
    meshInstanceScroll(instance, 0.125f);
    meshInstancePlace(instance, 60.0f, 5.0f, 6.0f, 7.0f);
    EXPECT_EQ(instance.vertices[1].u, 0.375f);
    EXPECT_EQ(instance.vertices[1].v, 0.625f);
    MeshVertex placed = instance.vertices[1];
    meshInstanceScroll(instance, 0.25f);
    EXPECT_EQ(instance.vertices[1].x, placed.x);
    EXPECT_EQ(instance.vertices[1].y, placed.y);
    EXPECT_EQ(instance.vertices[1].z, placed.z);
    EXPECT_EQ(instance.vertices[1].u, 0.625f);
    EXPECT_EQ(instance.vertices[1].v, 0.875f);
}

// A thousand float steps of 0.001 add up to about 0.99999, just short of 1, so nothing wraps yet.
// The next step reaches 1.00099 and 1 is taken off. Only the phase wraps; u itself may pass 1.
TEST_F(Instance, ScrollWrapsOnlyAboveOne) {
    for (int i = 0; i < 1000; ++i) {
        meshInstanceScroll(instance, 0.001f);
    }
    EXPECT_NEAR(instance.scroll, 0.99999f, 5e-5);
    EXPECT_LT(instance.scroll, 1.0f);
    EXPECT_NEAR(instance.vertices[0].u, 0.25f + 0.99999f, 5e-5);
    meshInstanceScroll(instance, 0.001f);
    EXPECT_NEAR(instance.scroll, 0.00099f, 5e-5);
    EXPECT_NEAR(instance.vertices[2].v, 0.5f + 0.00099f, 5e-5);
}

// The wrap needs a phase strictly above 1. From 1, a step of 0.5 gives 1.5 and wraps to 0.5.
TEST_F(Instance, PhaseOfExactlyOneStays) {
    meshInstanceScroll(instance, 1.0f);
    EXPECT_EQ(instance.scroll, 1.0f);
    EXPECT_EQ(instance.vertices[0].u, 1.25f);
    meshInstanceScroll(instance, 0.5f);
    EXPECT_EQ(instance.scroll, 0.5f);
    EXPECT_EQ(instance.vertices[0].u, 0.75f);
}

// The new source has more vertices than the old, so the copy must grow from 3 to 6. The scale of 1
// survives the second init: z 1 arrives as x 1.
TEST_F(Instance, InitAgainReplacesTheCopy) {
    Mesh other;
    other.numTriangles = 2;
    other.numVertices = 6;
    meshAllocate(other);
    for (int i = 0; i < 6; ++i) {
        other.vertices[i] = vertex(0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    }
    meshInstanceInit(instance, other);
    ASSERT_EQ(instance.numVertices, 6);
    EXPECT_EQ(instance.source, &other);
    EXPECT_EQ(instance.vertices[5].x, 1.0f);
}

}  // namespace
