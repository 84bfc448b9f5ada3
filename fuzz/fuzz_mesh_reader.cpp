// Mesh files as an add-on ships them: any bytes. The reader must refuse
// what it cannot read with the file and line, keep within its memory bound,
// and read back exactly what it writes.
#include <cstdint>
#include <string>

#include "standin/addon_files/mesh_file.h"
#include "standin/limits.h"
#include "reader_checks.h"

using namespace reader_checks;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string path = "fuzz.msh";
    standin::Mesh mesh;
    mesh.textures = {"untouched"};
    std::string error;
    allocation_meter::start();
    const bool read = standin::parseMesh(text, path, &mesh, &error);
    allocation_meter::stop();
    // The text is held once, by the caller; geometry and materials take at
    // most about twice the bytes of the lines that hold them, and the lists
    // of names, within their limits, at most 48 KiB.
    requireAllocationWithin(size, 3, 64 << 10);
    if (!read) {
        requireFileAndLine(error, path, lineCount(text));
        require(mesh.textures.size() == 1 && mesh.textures[0] == "untouched",
                "a refused mesh changed what it was handed");
        return 0;
    }
    const standin::MeshSummary summary = standin::summarize(mesh);
    require(summary.vertices <= standin::limits::kMaxMeshVertices &&
                summary.triangles <= standin::limits::kMaxMeshTriangles &&
                summary.groups <= standin::limits::kMaxMeshGroups &&
                summary.materials <= standin::limits::kMaxMeshMaterials,
            "a mesh beyond the limits was read");
    const std::string written = standin::writeMesh(mesh);
    standin::Mesh again;
    require(standin::parseMesh(written, "written.msh", &again, &error),
            "a mesh as written does not read back: " + error);
    require(standin::writeMesh(again) == written, "a mesh read back differs from what was written");
    return 0;
}
