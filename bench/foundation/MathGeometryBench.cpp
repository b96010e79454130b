/*
 * Times culling, ray tests, polygon clipping, noise and curve evaluation on generated scenes.
 * Helper functions build the frustum, boxes, rays and curves outside the timed loops from fixed
 * seeds, so repeated runs of a build see the same data. The three culling benchmarks use the same
 * camera and boxes, which makes their rates comparable. The intersection and clipping loops count
 * their hits and hand the count to DoNotOptimize, so that no test can be discarded.
 */
#include "foundation/Clipper.h"
#include "foundation/Curve3.h"
#include "foundation/Frustum.h"
#include "foundation/Perlin.h"
#include "foundation/Ray3.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

Frustum MakeCameraFrustum()
{
    Matrix44 camera;
    camera.CreateTransfo(Vector3(0.0f, 2.0f, 10.0f),
                         Quaternion().SetAxisAngle(Vector3(0.0f, 1.0f, 0.0f), 0.3f));
    Matrix44 view = camera;
    // The view matrix maps world space to camera space, so it is the inverse of the camera's own
    // placement. The copy is needed because Invert changes its object.
    view.Invert();
    Matrix44 projection;
    projection.CreatePersp(0.5f, 0.6f, 0.5f, 200.0f, false);
    return Frustum(view, projection);
}

// Boxes scattered around the camera, about half of them visible.
std::vector<Box> MakeBoxes(size_t count)
{
    std::mt19937 engine(1);
    std::uniform_real_distribution<float> position(-60.0f, 60.0f);
    std::uniform_real_distribution<float> size(0.5f, 5.0f);
    std::vector<Box> boxes;
    for (size_t i = 0; i < count; ++i) {
        // The lower corner falls within -60 to 60 in x, -12 to 12 in y and -100 to 20 in z: a
        // flat, wide field shifted towards negative z.
        Vector3 min(position(engine), position(engine) * 0.2f, position(engine) - 40.0f);
        // The added sizes are at least 0.5, so the second corner exceeds the first on each axis
        // and no box is empty or inverted.
        boxes.emplace_back(min, min + Vector3(size(engine), size(engine), size(engine)));
    }
    return boxes;
}

void FrustumIntersectBox(benchmark::State &state)
{
    Frustum frustum = MakeCameraFrustum();
    std::vector<Box> boxes = MakeBoxes(10000);
    for (auto _ : state) {
        uint32_t visible = 0;
        for (Box const &box : boxes) {
            // Any result other than Outside counts as visible, so boxes that only cross a plane
            // are included.
            visible += frustum.Intersect(box) != Frustum::Outside ? 1 : 0;
        }
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(boxes.size()));
}
BENCHMARK(FrustumIntersectBox);

void FrustumIntersectFastBox(benchmark::State &state)
{
    Frustum frustum = MakeCameraFrustum();
    std::vector<Box> boxes = MakeBoxes(10000);
    for (auto _ : state) {
        uint32_t visible = 0;
        for (Box const &box : boxes) {
            // IntersectFast gives a plain yes or no instead of a classification, so its count
            // needs no comparison with Outside.
            visible += frustum.IntersectFast(box) ? 1 : 0;
        }
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(boxes.size()));
}
BENCHMARK(FrustumIntersectFastBox);

void FrustumIntersectSphere(benchmark::State &state)
{
    Frustum frustum = MakeCameraFrustum();
    std::vector<Box> boxes = MakeBoxes(10000);
    std::vector<Sphere> spheres;
    for (Box const &box : boxes) {
        // Half the diagonal is the distance from the center to a corner, so each sphere encloses
        // its box. A box of 2 by 2 by 1 has a diagonal of 3 and gets a radius of 1.5. The spheres
        // are larger than the boxes, so the visible count may differ from the box benchmarks.
        spheres.emplace_back(box.GetCenter(), box.GetDiagonalLength() * 0.5f);
    }
    for (auto _ : state) {
        uint32_t visible = 0;
        for (Sphere const &sphere : spheres) {
            visible += frustum.Intersect(sphere) != Frustum::Outside ? 1 : 0;
        }
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(spheres.size()));
}
BENCHMARK(FrustumIntersectSphere);

std::vector<Ray3> MakeRays(size_t count)
{
    std::mt19937 engine(2);
    std::uniform_real_distribution<float> d(-5.0f, 5.0f);
    std::vector<Ray3> rays;
    for (size_t i = 0; i < count; ++i) {
        // x and y vary between -5 and 5 in both vectors while z stays at 10 and -10, so the rays
        // differ in position and slant and the tests see a mix of hits and misses.
        rays.emplace_back(Vector3(d(engine), d(engine), 10.0f), Vector3(d(engine), d(engine), -10.0f));
    }
    return rays;
}

void RayIntersectTriangle(benchmark::State &state)
{
    std::vector<Ray3> rays = MakeRays(4096);
    Vector3 p0(-3.0f, -3.0f, 0.0f), p1(3.0f, -3.0f, 0.5f), p2(0.0f, 3.0f, -0.5f);
    // Computed once, outside the timing, since Intersect takes the normal as an input. The edges
    // (6, 0, 0.5) and (-3, 6, -1) give the cross product (-3, 4.5, 36), which points towards
    // positive z, the side where the rays' first vectors lie.
    Vector3 normal = (p1 - p0).CrossProduct(p2 - p1).Normalized();
    for (auto _ : state) {
        uint32_t hits = 0;
        for (Ray3 const &ray : rays) {
            float d2;
            hits += ray.Intersect(p0, p1, p2, normal, d2, true) ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rays.size()));
}
BENCHMARK(RayIntersectTriangle);

void RayIntersectBox(benchmark::State &state)
{
    std::vector<Ray3> rays = MakeRays(4096);
    // Centered on the origin and smaller than the spread of the rays in x and y.
    Box box(Vector3(-2.0f, -2.0f, -1.0f), Vector3(2.0f, 2.0f, 1.0f));
    for (auto _ : state) {
        uint32_t hits = 0;
        for (Ray3 const &ray : rays) {
            float d2;
            hits += ray.Intersect(box, d2) ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rays.size()));
}
BENCHMARK(RayIntersectBox);

// Quads straddling the frustum, clipped by its six planes with one clipper
// and one output array reused throughout.
void ClipPolygonByFrustum(benchmark::State &state)
{
    Frustum frustum = MakeCameraFrustum();
    std::vector<Box> boxes = MakeBoxes(1024);
    // One polygon per box, all built before the loop so that filling the arrays is not timed.
    std::vector<Array<Vector3>> polygons(boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
        Vector3 const &a = boxes[i].GetMin();
        Vector3 const &b = boxes[i].GetMax();
        // The four corners form a parallelogram, so each polygon is planar. A box from (1, 0, -10)
        // to (3, 2, -8) gives (1, 0, -10), (12, 0, -10), (12, 2, -32) and (1, 2, -32). The factor
        // of 4 stretches the quads far beyond their boxes so that many cross the frustum's planes.
        polygons[i].Add(a);
        polygons[i].Add(Vector3(b.x * 4.0f, a.y, a.z));
        polygons[i].Add(Vector3(b.x * 4.0f, b.y, b.z * 4.0f));
        polygons[i].Add(Vector3(a.x, b.y, b.z * 4.0f));
    }
    Clipper clipper;
    // Kept across calls, so storage it has already gained can serve later polygons. The polygons
    // themselves are const and are clipped afresh in each iteration.
    Array<Vector3> out;
    for (auto _ : state) {
        uint32_t kept = 0;
        for (Array<Vector3> const &polygon : polygons) {
            kept += clipper.ClipPolygon(frustum, polygon, out) ? 1 : 0;
        }
        benchmark::DoNotOptimize(kept);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(polygons.size()));
}
BENCHMARK(ClipPolygonByFrustum);

void PerlinTurbulence3D(benchmark::State &state)
{
    // Runs before the first Turbulence call and outside the timed loop, so the setup is not
    // measured.
    Perlin::Init();
    float x = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Perlin::Turbulence(x, 0.5f * x + 3.0f, 7.0f - x, 8.0f));
        // Moves the sample point by a small step in all three coordinates, so successive calls
        // don't repeat one input. x starts again after passing 200, roughly every 15,400 calls,
        // which keeps the coordinates bounded however long the benchmark runs.
        x += 0.013f;
        if (x > 200.0f) {
            x = 0.0f;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PerlinTurbulence3D);

Curve3 MakeLongCurve(Curve3::Type type)
{
    std::mt19937 engine(3);
    std::uniform_real_distribution<float> d(0.5f, 2.0f);
    Curve3 curve;
    // The type is set before any point is added, so the whole curve is built under the type being
    // measured.
    curve.SetType(type);
    Vector3 p(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 1000; ++i) {
        // Each step advances x by 0.5 to 2 and moves y and z by -0.75 to 0.75. The curve therefore
        // always runs forward, and no two neighboring points coincide.
        p += Vector3(d(engine), d(engine) - 1.25f, d(engine) - 1.25f);
        curve.AddPoint(p);
    }
    return curve;
}

// Arg: curve type.
void CurveEvaluateByArcLength(benchmark::State &state)
{
    Curve3 curve = MakeLongCurve(static_cast<Curve3::Type>(state.range(0)));
    // Done after the last point is added and before the first Evaluate, so the timed loop measures
    // evaluation alone.
    curve.RecomputeArcLength();
    float t = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(curve.Evaluate(t));
        t += 0.000731f;
        if (t > 1.0f) {
            // Subtracting 1 instead of resetting to 0 keeps the remainder, so later passes can
            // sample slightly different parameters. One pass takes about 1,368 steps.
            t -= 1.0f;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
// DenseRange includes both ends, so types 0, 1, 2 and 3 each get their own run. The number is cast
// directly to Curve3::Type, so this range must follow the enumeration.
BENCHMARK(CurveEvaluateByArcLength)->DenseRange(0, 3);

void CurveRecomputeArcLength(benchmark::State &state)
{
    Curve3 curve = MakeLongCurve(static_cast<Curve3::Type>(state.range(0)));
    for (auto _ : state) {
        // Repeats the computation on the same unchanged curve, so each iteration does it for the
        // same 1,000 points.
        curve.RecomputeArcLength();
        benchmark::ClobberMemory();
    }
    // Items are curve points, so the rate reads as points processed per second.
    state.SetItemsProcessed(state.iterations() * curve.GetPointCount());
}
BENCHMARK(CurveRecomputeArcLength)->DenseRange(0, 3);

} // namespace
