/*
 * Reads and writes MSHX1 mesh text. It holds a GROUPS count, then for each group its material and
 * texture numbers, a GEOM line of vertex and triangle counts, six floats per vertex and three
 * indices per triangle. Then come a MATERIALS count with a name per line, each material's colour
 * block, and a TEXTURES list. MeshParser walks the text once through nextLine, sharing position,
 * current line and line number with every reader, and each check fails through fail, which keeps
 * the first message with its line. parseMesh hands over the mesh only on success, and writeMesh
 * prints the same layout.
 */
#include "standin/addon_files/mesh_file.h"

#include <algorithm>
#include <cmath>

#include "standin/addon_files/bounded_file.h"
#include "number_text.h"
#include "standin/limits.h"

namespace standin {
namespace {

// The fewest bytes a line can take, which bounds how many more lines the rest
// of a file can hold: nothing is reserved beyond that.
constexpr std::size_t kShortestVertexLine = 12;    // "0 0 0 0 0 0\n"
constexpr std::size_t kShortestTriangleLine = 6;   // "0 0 0\n"
constexpr std::size_t kShortestGroup = 30;         // "MATERIAL 0\nTEXTURE 0\nGEOM 0 0\n"
constexpr std::size_t kShortestNameLine = 2;
constexpr std::size_t kShortestMaterial = 45;      // "MATERIAL a\n", three colours and one with power

// The words of one line, separated by spaces or tabs.
class Words {
public:
    explicit Words(std::string_view line) : rest_(line) {}
    // Returns false once only spaces or tabs remain; otherwise the word ends at the next space or
    // tab, or at the end of the line.
    bool next(std::string_view* word) {
        const std::size_t start = rest_.find_first_not_of(" \t");
        if (start == std::string_view::npos) return false;
        rest_.remove_prefix(start);
        const std::size_t end = std::min(rest_.find_first_of(" \t"), rest_.size());
        *word = rest_.substr(0, end);
        rest_.remove_prefix(end);
        return true;
    }
    // Consumes a word if one is left, so it serves only as the final check that nothing follows.
    bool atEnd() {
        std::string_view word;
        return !next(&word);
    }

private:
    std::string_view rest_;
};

// A leading '+' is dropped before readNumber, so "+5" is read as "5".
template <typename Number>
bool toNumber(std::string_view word, Number* value) {
    if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    return readNumber(word, value);
}

class MeshParser {
public:
    MeshParser(std::string_view text, const std::string& path)
        : text_(withoutByteOrderMark(text)), path_(path) {}

    // Reads the sections in file order and returns false at the first failed step, with the
    // message in error_.
    bool parse(Mesh* mesh) {
        if (!nextLine() || line_ != "MSHX1") return fail("expected MSHX1");
        long groups = 0;
        if (!keyword("GROUPS", limits::kMaxMeshGroups, &groups)) return false;
        // Reservations go through fitting, so a large count in a short file cannot reserve much.
        // For example, GROUPS 1000 with 300 bytes left reserves at most 300 / 30 + 1 = 11.
        mesh->groups.reserve(fitting(groups, kShortestGroup));
        long vertices = 0, triangles = 0;
        for (long g = 0; g < groups; ++g) {
            MeshGroup& group = mesh->groups.emplace_back();
            long material = 0, texture = 0, vertexCount = 0, triangleCount = 0;
            if (!keyword("MATERIAL", limits::kMaxMeshMaterials, &material) ||
                !keyword("TEXTURE", limits::kMaxMeshTextures, &texture) ||
                !geometry(&vertexCount, &triangleCount))
                return false;
            // Totals run across groups, so the mesh-wide limits catch many groups that each pass
            // GEOM's own check.
            vertices += vertexCount;
            triangles += triangleCount;
            if (vertices > limits::kMaxMeshVertices)
                return fail(beyond("vertices in all groups", limits::kMaxMeshVertices));
            if (triangles > limits::kMaxMeshTriangles)
                return fail(beyond("triangles in all groups", limits::kMaxMeshTriangles));
            group.material = static_cast<int>(material);
            group.texture = static_cast<int>(texture);
            group.vertices.reserve(6 * fitting(vertexCount, kShortestVertexLine));
            for (long v = 0; v < vertexCount; ++v)
                if (!floats(6, "vertex: x y z nx ny nz", &group.vertices)) return false;
            group.indices.reserve(3 * fitting(triangleCount, kShortestTriangleLine));
            for (long t = 0; t < triangleCount; ++t)
                if (!triangle(static_cast<std::uint32_t>(vertexCount), &group.indices)) return false;
        }
        long materials = 0;
        if (!keyword("MATERIALS", limits::kMaxMeshMaterials, &materials)) return false;
        // Each group's material number is compared with the declared count before any material
        // line is read.
        for (const MeshGroup& group : mesh->groups)
            if (group.material > materials)
                return fail("a group names material " + std::to_string(group.material) +
                            ", which is not in the list");
        // A material is kept only once its colours are read: a list of
        // names alone costs the file two bytes each.
        std::vector<std::string_view> names;
        names.reserve(fitting(materials, kShortestNameLine));
        for (long m = 0; m < materials; ++m) {
            if (!nextLine()) return fail("expected a material name");
            // A view into the caller's text, which stays alive for the whole parse. It becomes a
            // string only in the loop below.
            names.push_back(line_);
        }
        mesh->materials.reserve(fitting(materials, kShortestMaterial));
        // Colour blocks must follow in the same order as the names, each opening with MATERIAL and
        // exactly that name.
        for (const std::string_view name : names) {
            MeshMaterial material;
            material.name = std::string(name);
            if (!materialColours(&material)) return false;
            mesh->materials.push_back(std::move(material));
        }
        long textures = 0;
        if (!keyword("TEXTURES", limits::kMaxMeshTextures, &textures)) return false;
        for (const MeshGroup& group : mesh->groups)
            if (group.texture > textures)
                return fail("a group names texture " + std::to_string(group.texture) +
                            ", which is not in the list");
        mesh->textures.reserve(fitting(textures, kShortestNameLine));
        for (long t = 0; t < textures; ++t) {
            if (!nextLine()) return fail("expected a texture name");
            mesh->textures.emplace_back(line_);
        }
        return true;
    }

    const std::string& error() const { return error_; }

private:
    // The next line that is not blank, without its line end. False at the
    // end of the text, or for a line the format cannot hold.
    bool nextLine() {
        while (position_ < text_.size()) {
            ++lineNumber_;
            const std::size_t end = std::min(text_.find('\n', position_), text_.size());
            line_ = text_.substr(position_, end - position_);
            // On a last line without '\n', position_ ends one past the text size. The loop
            // condition and fitting's min both allow for that.
            position_ = end + 1;
            if (line_.size() > limits::kMaxLineBytes)
                return fail("a line longer than " + std::to_string(limits::kMaxLineBytes) +
                            " bytes");
            if (line_.find('\0') != std::string_view::npos) return fail("a NUL byte");
            // A line means what it holds between spaces, tabs and CRs at
            // either end, names included.
            const std::size_t first = line_.find_first_not_of(" \t\r");
            if (first == std::string_view::npos) continue;
            line_ = line_.substr(first, line_.find_last_not_of(" \t\r") - first + 1);
            return true;
        }
        // At the end of the text the number moves past the last line, so a message about something
        // missing names the line after it.
        ++lineNumber_;
        line_ = {};
        return false;
    }

    // How many of `count` items, each at least `shortest` bytes, the rest of
    // the text can hold.
    std::size_t fitting(long count, std::size_t shortest) const {
        // Counts reaching here are never negative, since keyword and geometry reject them. The +1
        // allows one more item than whole bytes would; for example, 100 bytes left at 12 bytes
        // each gives 100 / 12 + 1 = 9.
        const std::size_t left = (text_.size() - std::min(position_, text_.size())) / shortest + 1;
        return std::min(static_cast<std::size_t>(count), left);
    }

    static std::string beyond(const char* what, long limit) {
        return std::string("more than ") + std::to_string(limit) + " " + what;
    }

    // Accepts exactly two words, the keyword and a count from 0 to limit. A missing, misspelt,
    // negative or extra word gives the "expected" message, and a count over limit gives its own.
    bool keyword(const char* word, long limit, long* value) {
        const std::string expected = std::string("expected ") + word + " <count>";
        if (!nextLine()) return fail(expected);
        Words words(line_);
        std::string_view found, number;
        if (!words.next(&found) || found != word || !words.next(&number) ||
            !toNumber(number, value) || *value < 0 || !words.atEnd())
            return fail(expected);
        if (*value > limit)
            return fail(std::string(word) + ": more than " + std::to_string(limit));
        return true;
    }

    bool geometry(long* vertices, long* triangles) {
        const char* expected = "expected GEOM <vertices> <triangles>";
        if (!nextLine()) return fail(expected);
        Words words(line_);
        std::string_view found, first, second;
        if (!words.next(&found) || found != "GEOM" || !words.next(&first) ||
            !words.next(&second) || !toNumber(first, vertices) || !toNumber(second, triangles) ||
            *vertices < 0 || *triangles < 0 || !words.atEnd())
            return fail(expected);
        // Checked here, before anything is kept for them, and again for the
        // whole mesh.
        if (*vertices > limits::kMaxMeshVertices)
            return fail("GEOM: " + beyond("vertices", limits::kMaxMeshVertices));
        if (*triangles > limits::kMaxMeshTriangles)
            return fail("GEOM: " + beyond("triangles", limits::kMaxMeshTriangles));
        return true;
    }

    // Appends exactly count finite floats from one line. An unreadable, infinite or NaN value, or
    // a missing or extra word, fails the line, and values read before the failure stay appended.
    template <typename Out>
    bool floats(int count, const char* what, Out* out) {
        const std::string expected = std::string("expected ") + what;
        if (!nextLine()) return fail(expected);
        Words words(line_);
        std::string_view word;
        for (int i = 0; i < count; ++i) {
            float value = 0;
            if (!words.next(&word) || !toNumber(word, &value)) return fail(expected);
            if (!std::isfinite(value)) return fail(expected + ": '" + std::string(word) +
                                                   "' is not a finite number");
            out->push_back(value);
        }
        // fail returns false, so this is true only when nothing follows the last number.
        return words.atEnd() || fail(expected);
    }

    bool materialColours(MeshMaterial* material) {
        // The trimmed line must match exactly, with a single space between MATERIAL and the name.
        if (!nextLine() || line_ != "MATERIAL " + material->name)
            return fail("expected MATERIAL " + material->name);
        std::vector<float> values;
        // 4 + 4 + 5 + 4 = 17 values, and the specular line's fifth value, at index 12, is the
        // power.
        values.reserve(17);
        if (!floats(4, "diffuse r g b a", &values) || !floats(4, "ambient r g b a", &values) ||
            !floats(5, "specular r g b a power", &values) ||
            !floats(4, "emissive r g b a", &values))
            return false;
        std::copy_n(values.begin(), 4, material->diffuse.begin());
        std::copy_n(values.begin() + 4, 4, material->ambient.begin());
        std::copy_n(values.begin() + 8, 4, material->specular.begin());
        material->power = values[12];
        std::copy_n(values.begin() + 13, 4, material->emissive.begin());
        return true;
    }

    bool triangle(std::uint32_t vertexCount, std::vector<std::uint32_t>* indices) {
        const char* expected = "expected a triangle: three vertex indices";
        if (!nextLine()) return fail(expected);
        Words words(line_);
        std::string_view word;
        for (int i = 0; i < 3; ++i) {
            long index = -1;
            if (!words.next(&word) || !toNumber(word, &index)) return fail(expected);
            // For example, with 4 vertices the indices 0 to 3 pass, while 4 or -1 fail.
            if (index < 0 || index >= static_cast<long>(vertexCount))
                return fail("vertex index " + std::to_string(index) + " out of range");
            indices->push_back(static_cast<std::uint32_t>(index));
        }
        return words.atEnd() || fail(expected);
    }

    // Keeps the first thing found wrong.
    bool fail(const std::string& what) {
        // When a reader fails after nextLine has already failed, for instance on a long line, the
        // outer "expected" message is dropped and the inner one is kept.
        if (error_.empty()) error_ = path_ + ":" + std::to_string(lineNumber_) + ": " + what;
        return false;
    }

    std::string_view text_;
    // A reference, so the caller's path must outlive the parser, as it does within parseMesh.
    const std::string& path_;
    std::size_t position_ = 0;
    std::string_view line_;
    int lineNumber_ = 0;
    std::string error_;
};

// Writes count floats separated by single spaces and ends the line, in the form floats reads back.
void appendFloats(std::string* out, const float* values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        char text[32];
        // The shortest text that reads back as the same float.
        char* end = writeShortest(text, text + sizeof text, values[i]);
        if (i) out->push_back(' ');
        out->append(text, end);
    }
    out->push_back('\n');
}

}  // namespace

// Counts come from the flat arrays: 18 floats and 9 indices in a group add 3 vertices and 3
// triangles.
MeshSummary summarize(const Mesh& mesh) {
    MeshSummary summary;
    summary.groups = static_cast<int>(mesh.groups.size());
    for (const MeshGroup& group : mesh.groups) {
        summary.vertices += static_cast<int>(group.vertices.size() / 6);
        summary.triangles += static_cast<int>(group.indices.size() / 3);
    }
    summary.materials = static_cast<int>(mesh.materials.size());
    return summary;
}

bool parseMesh(std::string_view text, const std::string& path, Mesh* mesh, std::string* error) {
    MeshParser parser(text, path);
    Mesh read;
    if (!parser.parse(&read)) {
        if (error) *error = parser.error();
        return false;
    }
    *mesh = std::move(read);
    return true;
}

// The file is capped at kMaxMeshFileBytes before parsing, and a read failure is passed on
// unchanged.
bool readMesh(const std::string& path, Mesh* mesh, std::string* error) {
    std::string text, failure;
    if (!readBoundedFile(path, limits::kMaxMeshFileBytes, "mesh file", &text, &failure)) {
        if (error) *error = failure;
        return false;
    }
    return parseMesh(text, path, mesh, error);
}

// Writes every material name first, then each colour block under its own MATERIAL line, matching
// what parse expects. Vertex and triangle counts come from the array sizes, and the loops write
// only whole vertices and triangles.
std::string writeMesh(const Mesh& mesh) {
    std::string out = "MSHX1\nGROUPS " + std::to_string(mesh.groups.size()) + "\n";
    for (const MeshGroup& group : mesh.groups) {
        out += "MATERIAL " + std::to_string(group.material) + "\nTEXTURE " +
               std::to_string(group.texture) + "\nGEOM " +
               std::to_string(group.vertices.size() / 6) + " " +
               std::to_string(group.indices.size() / 3) + "\n";
        for (std::size_t v = 0; v + 6 <= group.vertices.size(); v += 6)
            appendFloats(&out, &group.vertices[v], 6);
        for (std::size_t t = 0; t + 3 <= group.indices.size(); t += 3)
            out += std::to_string(group.indices[t]) + " " + std::to_string(group.indices[t + 1]) +
                   " " + std::to_string(group.indices[t + 2]) + "\n";
    }
    out += "MATERIALS " + std::to_string(mesh.materials.size()) + "\n";
    for (const MeshMaterial& material : mesh.materials) out += material.name + "\n";
    for (const MeshMaterial& material : mesh.materials) {
        out += "MATERIAL " + material.name + "\n";
        appendFloats(&out, material.diffuse.data(), 4);
        appendFloats(&out, material.ambient.data(), 4);
        // The power goes back as the fifth value of the specular line, where materialColours reads
        // it.
        const float specular[5] = {material.specular[0], material.specular[1],
                                   material.specular[2], material.specular[3], material.power};
        appendFloats(&out, specular, 5);
        appendFloats(&out, material.emissive.data(), 4);
    }
    out += "TEXTURES " + std::to_string(mesh.textures.size()) + "\n";
    for (const std::string& texture : mesh.textures) out += texture + "\n";
    return out;
}

}  // namespace standin
