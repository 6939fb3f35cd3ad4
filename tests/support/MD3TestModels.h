// Synthetic MD3 models for the tests: every value tells where it came from.
#pragma once

#include <string>

#include "models/uMD3.h"

using namespace tarvel;

namespace md3test {

// A model of the given shape. Frame f is named "frame<f>", its bounds minimum X is f; tag t of frame f is
// named tagNames[t] (or "tag_<t>") with origin (f, t, tagSeed); vertex v of frame f of surface s has X =
// 100*f + v, Y = s, Z = vertexSeed.
TMD3 MakeModel(int frames, int tags, int surfaces, int verts = 3, int triangles = 1, int vertexSeed = 0,
               float tagSeed = 0.0f);

} // namespace md3test
