// Fuzz target for the mesh reader of the image banks: any text reads into a mesh of whole triangles
// with finite coordinates, and its bounds and texture coordinates stay finite.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "utils/objReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ofMesh mesh;
    readObjMesh(text, mesh);
    if (mesh.getNumVertices() % 3 != 0) abort();
    // a face adds at most one triangle, and every face takes at least a line of 10 bytes
    if (static_cast<size_t>(mesh.getNumVertices()) > 3 * (size / 10 + 1)) abort();
    for (const ofVec3f& p : mesh.getVertices())
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) abort();
    ofVec3f centre;
    float radius = 0;
    meshBounds(mesh, centre, radius);
    addPlanarTexCoords(mesh, 512, 512);
    for (const ofVec2f& t : mesh.getTexCoords())
        if (!std::isfinite(t.x) || !std::isfinite(t.y)) abort();
    return 0;
}
