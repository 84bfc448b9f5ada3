// The host's text mesh format: groups of vertices and triangles, each with a
// material and a texture, then the materials' colours and the texture names.
// Mesh files come with add-ons, so every count is checked against a limit
// before anything is kept for it (standin/limits.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

struct MeshGroup {
    int material = 0;  // 1-based into Mesh::materials; 0 for none
    int texture = 0;   // 1-based into Mesh::textures; 0 for none
    std::vector<float> vertices;        // x y z nx ny nz for each vertex
    std::vector<std::uint32_t> indices;  // three vertices for each triangle
};

struct MeshMaterial {
    std::string name;
    std::array<float, 4> diffuse{}, ambient{}, specular{}, emissive{};  // r g b a
    float power = 0;  // of the specular highlight
};

struct Mesh {
    std::vector<MeshGroup> groups;
    std::vector<MeshMaterial> materials;
    std::vector<std::string> textures;
};

struct MeshSummary {
    int groups = 0;
    int vertices = 0;
    int triangles = 0;
    int materials = 0;
};
MeshSummary summarize(const Mesh& mesh);

// False, with "path:line: what is wrong" in *error (or "path: what" for a
// file that cannot be read or is too large), leaving *mesh untouched.
bool readMesh(const std::string& path, Mesh* mesh, std::string* error);
bool parseMesh(std::string_view text, const std::string& path, Mesh* mesh, std::string* error);

// The mesh in the same format; parseMesh reads back exactly what was written.
std::string writeMesh(const Mesh& mesh);

}  // namespace standin
