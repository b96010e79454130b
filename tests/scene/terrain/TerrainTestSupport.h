#pragma once

#include "foundation/Frustum.h"
#include "scene/terrain/Terrain.h"

#include <gtest/gtest.h>

#include <functional>

namespace Tovarin::EngineCore::TerrainTest {

// Fills a terrain with a grid of columns x rows chunks, each `size` world
// units wide with a height field of side `side` whose heights come from
// h(x, z) in world units, so that neighbouring chunks agree on their
// borders. Chunks are stored row by row, each row from low X to high X;
// each chunk object stands at the centre of its cell at height 0.
inline void BuildGrid(Terrain &terrain, uint32_t columns, uint32_t rows, float size, uint8_t side,
                      std::function<float(float, float)> const &h)
{
    float const spacing = size / float(side - 1);
    for (uint32_t row = 0; row < rows; ++row) {
        for (uint32_t column = 0; column < columns; ++column) {
            uint32_t index = 0;
            ASSERT_TRUE(terrain.AddChunk(index));
            float const x0 = float(column) * size, z0 = float(row) * size;
            TerrainGeometryMap &map = *terrain.GetChunkGeometryMapAt(index);
            ASSERT_TRUE(map.SetSize(side));
            map.SetUnitSize(uint8_t(spacing));
            for (uint8_t b = 0; b < side; ++b)
                for (uint8_t a = 0; a < side; ++a) {
                    map.SetHeight(a, b, h(x0 + spacing * float(b), z0 + spacing * float(a)));
                    map.SetNormal(a, b, Vector3(0.0f, 1.0f, 0.0f));
                }
            terrain.SetChunkBoundingBoxAt(index,
                                          Box(Vector3(x0, 0.0f, z0), Vector3(x0 + size, 0.0f, z0 + size)));
            terrain.UpdateChunkBoundingBoxAt(index);
            terrain.SetChunkPositionAt(index, Vector3(x0 + size * 0.5f, 0.0f, z0 + size * 0.5f));
        }
    }
    ASSERT_TRUE(terrain.RebuildChunkTree());
}

// A view volume that is the box [lo, hi].
inline Frustum BoxFrustum(Vector3 const &lo, Vector3 const &hi)
{
    Frustum frustum;
    Box const box(lo, hi);
    for (uint8_t i = 0; i < Frustum::PlaneCount; ++i) {
        Plane plane;
        box.GetPlane(i, plane);
        frustum.SetPlane(i, plane);
    }
    return frustum;
}

} // namespace Tovarin::EngineCore::TerrainTest
