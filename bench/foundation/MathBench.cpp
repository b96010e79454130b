/*
 * Times matrix, quaternion and random number operations. The matrix benchmarks share one fixed
 * transform, and the product and point benchmarks run once for each setting of the global SSE
 * switch, which a scope object sets and then puts back. Inputs or results are passed through
 * DoNotOptimize or ClobberMemory so that the compiler can't drop the work or move it out of the
 * loop.
 */
#include "foundation/Math.h"
#include "foundation/Matrix44.h"
#include "foundation/Quaternion.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace Tovarin::EngineCore;

namespace {

// Arg 1 runs the packed four-lane path, 0 the scalar one.
class PathScope
{
public:
    // The old value is saved in the initializer list, before the body overwrites the global. The
    // benchmark must have at least one argument, since range(0) is read here.
    explicit PathScope(benchmark::State const &state) : bSaved(Math::bSupportSSE)
    {
        Math::bSupportSSE = state.range(0) != 0;
    }
    // Restoring on scope exit keeps one benchmark's choice from leaking into those that run after
    // it, such as MatrixInvert, which sets no path itself.
    ~PathScope() { Math::bSupportSSE = bSaved; }

private:
    bool bSaved;
};

Matrix44 SomeTransform()
{
    Matrix44 m;
    m.CreateTransfo(Vector3(1.0f, -2.0f, 3.0f), Quaternion().SetAxisAngle(Vector3(1.0f, 2.0f, 3.0f), 0.7f),
                    Vector3(1.5f, 0.5f, 2.0f));
    return m;
}

void MatrixProduct(benchmark::State &state)
{
    // Must live until the end of the function: a temporary would restore the switch before the
    // loop starts.
    PathScope path(state);
    Matrix44 a = SomeTransform();
    Matrix44 b = a;
    b.Transpose();
    for (auto _ : state) {
        // Makes the compiler assume that the operand may have changed, so the product can't be
        // computed once and reused for all iterations.
        benchmark::DoNotOptimize(a);
        Matrix44 c = a * b;
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(MatrixProduct)->Arg(1)->Arg(0);

void PointTransform(benchmark::State &state)
{
    PathScope path(state);
    Matrix44 m = SomeTransform();
    Vector3 p(0.25f, -4.0f, 9.0f);
    for (auto _ : state) {
        benchmark::DoNotOptimize(p);
        Vector3 q = m.TransformVector34(p);
        benchmark::DoNotOptimize(q);
    }
}
BENCHMARK(PointTransform)->Arg(1)->Arg(0);

void MatrixInvert(benchmark::State &state)
{
    Matrix44 m = SomeTransform();
    for (auto _ : state) {
        // Invert works in place, so each iteration starts from a fresh copy; otherwise every
        // second round would invert the inverse. The copy is included in the time.
        Matrix44 inverse = m;
        benchmark::DoNotOptimize(inverse.Invert());
        benchmark::DoNotOptimize(inverse);
    }
}
BENCHMARK(MatrixInvert);

// Interleaved vertex data: position, normal and texture coordinates.
struct Vertex
{
    Vector3 position;
    Vector3 normal;
    float uv[2];
};

void BatchTransformStridedVertices(benchmark::State &state)
{
    uint32_t const count = 1000000;
    std::vector<Vertex> source(count);
    for (uint32_t i = 0; i < count; ++i) {
        float f = static_cast<float>(i);
        // Gives each vertex a different position; vertex 2, for example, gets (2, 1, -2).
        source[i].position.Set(f, f * 0.5f, -f);
    }
    std::vector<Vertex> destination(count);
    Matrix44 m = SomeTransform();
    for (auto _ : state) {
        // The stride is the size of the whole Vertex, so the call steps from one position to the
        // next over the normal and texture coordinates in both arrays.
        m.BatchTransformVector34(count, &source[0].position, sizeof(Vertex), &destination[0].position,
                                 sizeof(Vertex));
        // Forces the writes to destination to count as observable, since nothing reads them later.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BatchTransformStridedVertices)->Unit(benchmark::kMillisecond);

void QuaternionSlerp(benchmark::State &state)
{
    Quaternion a = Quaternion().SetAxisAngle(Vector3(0.0f, 1.0f, 0.0f), 0.3f);
    Quaternion b = Quaternion().SetAxisAngle(Vector3(1.0f, 1.0f, 0.0f), 2.1f);
    float t = 0.0f;
    for (auto _ : state) {
        Quaternion q;
        q.Slerp(a, b, t);
        benchmark::DoNotOptimize(q);
        // Sweeps t from 0 to about 1 in steps of 0.001 and then restarts, so the time averages
        // over the whole interpolation range instead of one value.
        t = t < 1.0f ? t + 0.001f : 0.0f;
    }
}
BENCHMARK(QuaternionSlerp);

void QuaternionCompressPrecise(benchmark::State &state)
{
    Quaternion q = Quaternion().SetAxisAngle(Vector3(1.0f, 2.0f, 3.0f), 1.3f);
    for (auto _ : state) {
        short s1, s2, s3;
        // One iteration is a full round trip, so the figure covers both packing into three shorts
        // and unpacking. The last argument must be the same in both calls.
        q.Compress(s1, s2, s3, true);
        Quaternion back;
        back.Uncompress(s1, s2, s3, true);
        benchmark::DoNotOptimize(back);
    }
}
BENCHMARK(QuaternionCompressPrecise);

void UniformRandom(benchmark::State &state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(Math::Rand());
    }
}
// The second run calls Rand from two threads at once, which shows what concurrent callers cost
// each other.
BENCHMARK(UniformRandom)->Threads(1)->Threads(2);

} // namespace
