// The host's reading of text mesh files.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "standin/host.h"
#include "standin/addon_files/mesh_file.h"

namespace {

// Writes text to TempDir/<name>.msh, replacing any earlier file of that name, and returns the
// path.
std::string writeMesh(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + name + ".msh";
    std::ofstream(path) << text;
    return path;
}

// Eight lines: one material named rock, its four rows, then no textures. The third row gives the
// specular colour followed by its power, here 5.
const std::string kMaterials =
    "MATERIALS 1\nrock\nMATERIAL rock\n0.5 0.5 0.5 1\n0.2 0.2 0.2 1\n0 0 0 1 5\n0 0 0 1\n"
    "TEXTURES 0\n";
// Seven lines: a group naming material 1, the first in the list, and texture 0; three vertices of
// six numbers each, x y z then nx ny nz; one triangle of vertex indices 0 1 2.
const std::string kTriangleGroup =
    "MATERIAL 1\nTEXTURE 0\nGEOM 3 1\n0 0 0 0 1 0\n1 0 0 0 1 0\n0 0 1 0 1 0\n0 1 2\n";

TEST(MeshFileTest, ReadsGeometryAndMaterialColours) {
    const std::string path = writeMesh(
        "good", "MSHX1\nGROUPS 2\n" + kTriangleGroup +
                    "MATERIAL 0\nTEXTURE 0\nGEOM 4 2\n"
                    "0 0 0 0 0 -1\n2 0 0 0 0 -1\n2 2.5 0 0 0 -1\n0 2.5 0 0 0 -1\n0 1 2\n0 2 3\n" +
                    kMaterials);
    standin::Mesh mesh;
    std::string error;
    ASSERT_TRUE(standin::readMesh(path, &mesh, &error)) << error;
    ASSERT_EQ(mesh.groups.size(), 2u);
    EXPECT_EQ(mesh.groups[0].material, 1);
    EXPECT_EQ(mesh.groups[1].material, 0);
    // Vertices are kept flat, six floats per vertex in file order, so four vertices make 24
    // floats.
    EXPECT_EQ(mesh.groups[1].vertices,
              (std::vector<float>{0, 0, 0, 0, 0, -1, 2, 0, 0, 0, 0, -1, 2, 2.5f, 0, 0, 0, -1,
                                  0, 2.5f, 0, 0, 0, -1}));
    EXPECT_EQ(mesh.groups[1].indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
    ASSERT_EQ(mesh.materials.size(), 1u);
    EXPECT_EQ(mesh.materials[0].name, "rock");
    EXPECT_EQ(mesh.materials[0].diffuse, (std::array<float, 4>{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_EQ(mesh.materials[0].specular, (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_EQ(mesh.materials[0].power, 5);
    // Summary counts are totals over every group: 3 + 4 = 7 vertices and 1 + 2 = 3 triangles.
    const standin::MeshSummary summary = standin::summarize(mesh);
    EXPECT_EQ(summary.groups, 2);
    EXPECT_EQ(summary.vertices, 7);
    EXPECT_EQ(summary.triangles, 3);
    EXPECT_EQ(summary.materials, 1);
}

// Files made on Windows: CR LF line ends and a byte-order mark read as the
// same mesh.
TEST(MeshFileTest, WindowsLineEndsAndAByteOrderMarkReadTheSame) {
    const std::string text = "MSHX1\nGROUPS 1\n" + kTriangleGroup + kMaterials;
    // The UTF-8 byte-order mark comes before the first line.
    std::string windows = "\xEF\xBB\xBF";
    // Every LF becomes CR LF; other bytes are copied unchanged.
    for (char c : text) windows += c == '\n' ? std::string("\r\n") : std::string(1, c);
    standin::Mesh plain, fromWindows;
    std::string error;
    ASSERT_TRUE(standin::parseMesh(text, "plain", &plain, &error)) << error;
    ASSERT_TRUE(standin::parseMesh(windows, "windows", &fromWindows, &error)) << error;
    // Comparing the written text of both meshes shows any difference in what was parsed.
    EXPECT_EQ(standin::writeMesh(fromWindows), standin::writeMesh(plain));
}

// Writing, reparsing and writing again must give the same text, so the written form loses nothing
// the reader keeps.
TEST(MeshFileTest, TheShippedMeshIsASmallIrregularChunkThatWritesBackTheSame) {
    standin::Mesh mesh;
    std::string error;
    ASSERT_TRUE(standin::readMesh(SHIPPED_MESH, &mesh, &error)) << error;
    const standin::MeshSummary summary = standin::summarize(mesh);
    EXPECT_GE(summary.triangles, 20);
    EXPECT_LE(summary.triangles, 100);
    const std::string written = standin::writeMesh(mesh);
    standin::Mesh again;
    ASSERT_TRUE(standin::parseMesh(written, "written", &again, &error)) << error;
    EXPECT_EQ(standin::writeMesh(again), written);
    EXPECT_EQ(again.groups[0].vertices, mesh.groups[0].vertices);
    EXPECT_EQ(again.materials[0].diffuse, mesh.materials[0].diffuse);
}

struct BadMesh {
    const char* label;
    std::string text;
    std::string error;  // after "<path>:"
};
void PrintTo(const BadMesh& c, std::ostream* out) { *out << c.label; }

class BadMeshTest : public ::testing::TestWithParam<BadMesh> {};

// A failed read yields "<path>:<line>: <message>" and leaves the output mesh as it was, which the
// textures preset to "kept" show.
TEST_P(BadMeshTest, NamesTheFileAndTheLine) {
    const BadMesh& c = GetParam();
    const std::string path = writeMesh(c.label, c.text);
    standin::Mesh mesh;
    mesh.textures = {"kept"};
    std::string error;
    EXPECT_FALSE(standin::readMesh(path, &mesh, &error));
    EXPECT_EQ(error, path + ":" + c.error);
    EXPECT_EQ(mesh.textures, std::vector<std::string>{"kept"});  // untouched
}

const std::string kGroupHead = "MSHX1\nGROUPS 1\nMATERIAL 1\nTEXTURE 0\n";

INSTANTIATE_TEST_SUITE_P(
    Files, BadMeshTest,
    ::testing::Values(
        BadMesh{"WrongMagic", "MSHX2\n", "1: expected MSHX1"},
        BadMesh{"Empty", "", "1: expected MSHX1"},
        BadMesh{"NegativeGroups", "MSHX1\nGROUPS -1\n", "2: expected GROUPS <count>"},
        BadMesh{"ShortVertex", kGroupHead + "GEOM 3 1\n0 0 0 0 1\n",
                "6: expected vertex: x y z nx ny nz"},
        BadMesh{"NotFiniteVertex", kGroupHead + "GEOM 3 1\n0 0 nan 0 1 0\n",
                "6: expected vertex: x y z nx ny nz: 'nan' is not a finite number"},
        BadMesh{"VertexBeyondFloat", kGroupHead + "GEOM 3 1\n0 0 1e39 0 1 0\n",
                "6: expected vertex: x y z nx ny nz"},
        BadMesh{"IndexOutOfRange",
                kGroupHead + "GEOM 3 1\n0 0 0 0 1 0\n1 0 0 0 1 0\n0 0 1 0 1 0\n0 1 3\n",
                "9: vertex index 3 out of range"},
        BadMesh{"UnknownMaterial", "MSHX1\nGROUPS 1\nMATERIAL 2\nTEXTURE 0\nGEOM 0 0\n" + kMaterials,
                "6: a group names material 2, which is not in the list"},
        BadMesh{"UnknownTexture",
                "MSHX1\nGROUPS 1\nMATERIAL 1\nTEXTURE 1\nGEOM 0 0\n" + kMaterials,
                "13: a group names texture 1, which is not in the list"},
        BadMesh{"Truncated", "MSHX1\nGROUPS 1\n" + kTriangleGroup + "MATERIALS 1\nrock\n",
                "12: expected MATERIAL rock"},
        // Counts beyond the limits are refused where they are read, before
        // anything is kept for them.
        BadMesh{"BillionVertices", kGroupHead + "GEOM 1000000000 1\n",
                "5: GEOM: more than 1000000 vertices"},
        BadMesh{"BillionTriangles", kGroupHead + "GEOM 3 1000000000\n",
                "5: GEOM: more than 1000000 triangles"},
        BadMesh{"CountBeyondAnyInteger", kGroupHead + "GEOM 99999999999999999999 1\n",
                "5: expected GEOM <vertices> <triangles>"},
        BadMesh{"TooManyGroups", "MSHX1\nGROUPS 4097\n", "2: GROUPS: more than 4096"},
        BadMesh{"TooManyMaterials", "MSHX1\nGROUPS 0\nMATERIALS 1025\n",
                "3: MATERIALS: more than 1024"},
        BadMesh{"TooManyTextures", "MSHX1\nGROUPS 0\nMATERIALS 0\nTEXTURES 1025\n",
                "4: TEXTURES: more than 1024"},
        BadMesh{"LongLine", "MSHX1\n" + std::string(1025, ' ') + "\n",
                "2: a line longer than 1024 bytes"},
        BadMesh{"NulByte", std::string("MSHX1\nGROUPS 0\0\n", 16), "2: a NUL byte"}),
    [](const auto& info) { return std::string(info.param.label); });

// A file too large is refused from its size alone, and one that is not a
// regular file is not read at all.
TEST(MeshFileTest, AFileTooLargeOrNotRegularIsRefusedUnread) {
    namespace fs = std::filesystem;
    // resize_file makes the file one byte over the limit without writing its contents, so the size
    // check alone must refuse it.
    const fs::path large = fs::path(::testing::TempDir()) / "large.msh";
    std::ofstream(large).put('M');
    fs::resize_file(large, standin::limits::kMaxMeshFileBytes + 1);  // sparse: nothing written
    const struct {
        std::string path, error;
    } cases[] = {
        {large.string(), large.string() + ": 16777217 bytes; a mesh file may hold at most 16777216"},
        {::testing::TempDir(),
         ::testing::TempDir() + ": not a regular file; cannot read it as the mesh file"},
        {"/nonexistent/Hulkfall.msh",
         "/nonexistent/Hulkfall.msh: cannot read the mesh file (No such file or directory)"},
    };
    // Each case also shows the error text begins with the path exactly as given.
    for (const auto& c : cases) {
        standin::Mesh mesh;
        std::string error;
        EXPECT_FALSE(standin::readMesh(c.path, &mesh, &error));
        EXPECT_EQ(error, c.error);
    }
    // Removes the large file so it does not remain in the temporary directory.
    fs::remove(large);
}

// A module asking for a mesh by a name that reaches outside Meshes/ gets a
// warning, and the file there, though it is a good mesh, is not read.
TEST(MeshFileTest, AMeshNameThatIsNotPlainIsAWarningAndNotRead) {
    namespace fs = std::filesystem;
    // Outside.msh sits beside Meshes, and Inside.msh in a subdirectory of it, both good copies of
    // the shipped mesh.
    const fs::path tree = fs::path(::testing::TempDir()) / "mesh_names";
    // Clearing the tree first lets copy_file succeed on a rerun; it fails when the target already
    // exists.
    fs::remove_all(tree);
    fs::create_directories(tree / "Meshes" / "sub");
    fs::copy_file(SHIPPED_MESH, tree / "Outside.msh");
    fs::copy_file(SHIPPED_MESH, tree / "Meshes" / "sub" / "Inside.msh");
    // Collects the host's warnings in the order they are given.
    struct Warnings : standin::HostObserver {
        void warning(const standin::HostWarning& warning) override { given.push_back(warning); }
        std::vector<standin::HostWarning> given;
    } warnings;
    standin::Host host;
    host.setObserver(&warnings);
    host.setMeshDirectory((tree / "Meshes").string());
    const OBJHANDLE hull = host.addPlainVessel("hull");
    const VESSEL vessel(hull, 1);
    // A parent reference, an absolute path and a subdirectory name; even sub/Inside, which stays
    // within Meshes, is not a plain name.
    const std::string names[] = {"../Outside", (tree / "Outside").string(), "sub/Inside"};
    for (const std::string& name : names) vessel.AddMesh(name.c_str(), nullptr);
    // Each refused name still takes a mesh entry, with no mesh loaded for it.
    const std::vector<standin::MeshView> meshes = host.meshes(*host.find(hull));
    ASSERT_EQ(meshes.size(), 3u);
    ASSERT_EQ(warnings.given.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const standin::HostWarning& warning = warnings.given[i];
        EXPECT_EQ(meshes[i].mesh, nullptr) << names[i];
        EXPECT_EQ(warning.kind, standin::HostWarning::Kind::MeshNameNotPlain);
        EXPECT_EQ(warning.vessel, "hull");
        EXPECT_EQ(warning.subject, names[i]);
        EXPECT_NE(warning.text.find("'" + names[i] + "' is not a plain file name"), std::string::npos)
            << warning.text;
    }
    // Leaves the host holding no pointer to the local observer.
    host.setObserver(nullptr);
}


}  // namespace
