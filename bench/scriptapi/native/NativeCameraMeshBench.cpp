/*
 * Times two plug-in callbacks, one that projects a point through a camera and one that writes a
 * vertex position, each beside a bare function of the same signature that works on plain memory.
 * Each benchmark builds its own world, whose constructor sets up the camera, the mesh, their
 * handles and the bare data. It then passes a callback and a target record to a loop that both
 * sides share, so argument setup and the indirect call weigh equally on both. The engine callbacks
 * take a handle in the first argument and the bare ones a raw pointer, so each callback must be
 * paired with its own kind of target.
 */
#include "bench/scriptapi/native/NativeBenchWorld.h"
#include "files/ResourceFactory.h"
#include "foundation/Matrix44.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXRenderMap.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "script/AIStack.h"
#include "scriptapi/native/AINativeAPI.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace NativeCameraMeshBenches {

using namespace Tovarin::EngineCore;
using Record = KVRX::AIVariable;

namespace {

// projectPoint calls per benchmark iteration (a frame's worth).
constexpr int kProjectionsPerFrame = 100000;
// Vertices a plug-in rewrites per frame.
constexpr uint32_t kVerticesPerFrame = 65536;
// Fixed iteration count: 20 iterations make 2,000,000 projections or 1,310,720 vertex writes per
// run.
constexpr int kFrames = 20;

// A kernel with a current game and its AI stack, a camera drawing into a
// render map (so that each projection refreshes its matrices as in a
// frame), a mesh of one subset of 65,536 vertices, handles on both, and an
// engine API object filled with the engine's callbacks, as a plug-in's is.
class NativeCameraMeshWorld : public NativeBenchSupport::NativeBenchWorld
{
public:
    NativeCameraMeshWorld()
    {
        // The base constructor has already run, so the kernel, the current game and the stack used
        // below exist.
        pCamera = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeCamera, 0);
        ResourceFactory *factory = pKernel->GetResourceFactory();
        pMap = static_cast<GFXRenderMap *>(factory->CreateTemporaryResource(Resource::kTypeRenderMap));
        pCamera->GetCameraAttributes()->SetRenderMap(pMap);
        pCamera->GetCameraAttributes()->ComputeMatrices(1.0f, 0);
        oCameraHandle = HandleRecord(pStack->CreateTemporaryHandle(AIStack::eHandleObject, pCamera, false));
        // Copied after ComputeMatrices, so the bare side works with the matrix computed for this
        // camera with its render map set.
        mBareViewProjection = pCamera->GetCameraAttributes()->GetViewProjMatrix();

        pMesh = static_cast<GFXMesh *>(factory->CreateTemporaryResource(Resource::kTypeMesh));
        oMeshHandle = HandleRecord(pStack->CreateTemporaryHandle(AIStack::eHandleMesh, pMesh, false));
        // The subset has to be added before its vertex buffer is created, since the second call
        // names it by index 0.
        Record results[1];
        Record const add[] = {oMeshHandle};
        oAPI.KVRX::AIEngineAPI::mesh_addSubset(1, add, results);
        Record const create[] = {oMeshHandle, Record(0.0f), Record(float(kVerticesPerFrame))};
        oAPI.KVRX::AIEngineAPI::mesh_createSubsetVertexBuffer(3, create, results);
        // Eight floats make one 32-byte vertex, the same step BareSetPosition uses; 65,536
        // vertices take 524,288 floats.
        aBarePositions.resize(size_t(kVerticesPerFrame) * 8);
    }

    ~NativeCameraMeshWorld()
    {
        // The camera lets go of the map before the map is released, so it is not left pointing at
        // it.
        pCamera->GetCameraAttributes()->SetRenderMap(nullptr);
        pCamera->Release();
        pMap->Release();
        pMesh->Release();
    }

    // The same transform and division by w on a plain matrix, reached
    // through a callback of the same form.
    static int BareProjectPoint(int, Record const *arguments, Record *results)
    {
        // The handle slot holds the address of a Matrix44 itself, so no handle lookup is part of
        // the bare cost.
        auto const *m = static_cast<Matrix44 const *>(arguments[0].GetHandleValue());
        float const p[3] = {arguments[1].GetNumberValue(), arguments[2].GetNumberValue(),
                            arguments[3].GetNumberValue()};
        float out[4];
        // The point's fourth coordinate is taken as 1, so the last column is added unscaled.
        for (uint8_t r = 0; r < 4; ++r)
            out[r] = m->GetAt(r, 0) * p[0] + m->GetAt(r, 1) * p[1] + m->GetAt(r, 2) * p[2] + m->GetAt(r, 3);
        // A w of zero is replaced by 1, which leaves the coordinates undivided instead of dividing
        // by zero.
        float const w = out[3] != 0.0f ? out[3] : 1.0f;
        for (int i = 0; i < 3; ++i)
            results[i].SetNumberValue(out[i] / w);
        return 3;
    }

    // Three floats written into a plain vertex array of 32-byte vertices.
    static int BareSetPosition(int, Record const *arguments, Record *)
    {
        // The subset index in arguments[1] is not read, as the plain array stands for a single
        // subset.
        auto *vertices = static_cast<float *>(arguments[0].GetHandleValue());
        auto const vertex = uint32_t(arguments[2].GetNumberValue());
        float const p[3] = {arguments[3].GetNumberValue(), arguments[4].GetNumberValue(),
                            arguments[5].GetNumberValue()};
        // Vertex 3 starts at float 24, byte 96; the first 12 bytes of its 32 are written and the
        // rest stay as they were.
        std::memcpy(vertices + size_t(vertex) * 8, p, sizeof p);
        return 0;
    }

    // Calls the callback with x changing and y and z held at 0 and -5. Masking with 0xFF makes x
    // repeat every 256 calls between 0 and 2.55: call 300 gives 44, so x is 0.44.
    void Project(KVRX::AICallback callback, Record const &target)
    {
        Record arguments[4] = {target, Record(0.0f), Record(0.0f), Record(-5.0f)};
        Record results[3];
        for (int i = 0; i < kProjectionsPerFrame; ++i) {
            arguments[1].SetNumberValue(float(i & 0xFF) * 0.01f);
            // Using the returned count and the first result keeps the compiler from dropping the
            // work as unused.
            benchmark::DoNotOptimize(callback(4, arguments, results));
            benchmark::DoNotOptimize(results[0].GetNumberValue());
        }
    }

    // False when the mesh's buffer could not be locked.
    bool Rewrite(KVRX::AICallback set, Record const &target, bool lock)
    {
        Record results[1];
        Record const lockArguments[] = {target, Record(0.0f), Record(2.0f)};
        // Locking counts as done only when the callback returns one result and that result is
        // true. The bare side passes lock as false and skips the call.
        if (lock && (oAPI.KVRX::AIEngineAPI::mesh_lockSubsetVertexBuffer(3, lockArguments, results) != 1 ||
                     !results[0].GetBooleanValue()))
            return false;
        Record arguments[6] = {target, Record(0.0f), Record(0.0f), Record(0.0f), Record(1.0f), Record(2.0f)};
        for (uint32_t v = 0; v < kVerticesPerFrame; ++v) {
            // The index travels as a float, which is exact here because 65,535 is far below 2^24.
            arguments[2].SetNumberValue(float(v));
            arguments[3].SetNumberValue(float(v & 0xFF));
            set(6, arguments, results);
        }
        // Reuses the lock's arguments but passes a count of 2, so only the target and the subset
        // index are given.
        if (lock)
            oAPI.KVRX::AIEngineAPI::mesh_unlockSubsetVertexBuffer(2, lockArguments, results);
        return true;
    }

    Object *pCamera = nullptr;
    GFXRenderMap *pMap = nullptr;
    GFXMesh *pMesh = nullptr;
    Record oCameraHandle;
    Record oMeshHandle;
    Matrix44 mBareViewProjection;
    std::vector<float> aBarePositions;
};

void NativeCameraProjectPointProject(benchmark::State &state)
{
    NativeCameraMeshWorld world;
    KVRX::AICallback callback = world.oAPI.KVRX::AIEngineAPI::camera_projectPoint;
    for (auto _ : state)
        world.Project(callback, world.oCameraHandle);
    // Counts projections instead of iterations, so the reported rate is per callback call.
    state.SetItemsProcessed(state.iterations() * kProjectionsPerFrame);
}
BENCHMARK(NativeCameraProjectPointProject)->Name("NativeCameraProjectPoint100k/Project")->Iterations(kFrames);

void NativeCameraProjectPointBare(benchmark::State &state)
{
    NativeCameraMeshWorld world;
    Record target;
    // The target points into the world, which has to outlive the loop.
    target.SetHandleValue(&world.mBareViewProjection);
    for (auto _ : state)
        world.Project(&NativeCameraMeshWorld::BareProjectPoint, target);
    state.SetItemsProcessed(state.iterations() * kProjectionsPerFrame);
}
BENCHMARK(NativeCameraProjectPointBare)->Name("NativeCameraProjectPoint100k/Bare")->Iterations(kFrames);

void NativeMeshRewritePositionsProject(benchmark::State &state)
{
    NativeCameraMeshWorld world;
    KVRX::AICallback set = world.oAPI.KVRX::AIEngineAPI::mesh_setSubsetVertexPosition;
    for (auto _ : state)
        if (!world.Rewrite(set, world.oMeshHandle, true)) {
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError("the mesh's vertex buffer could not be locked");
            break;
        }
    state.SetItemsProcessed(state.iterations() * kVerticesPerFrame);
}
BENCHMARK(NativeMeshRewritePositionsProject)
    ->Name("NativeMeshRewritePositions65k/Project")
    ->Iterations(kFrames);

void NativeMeshRewritePositionsBare(benchmark::State &state)
{
    NativeCameraMeshWorld world;
    Record target;
    target.SetHandleValue(world.aBarePositions.data());
    for (auto _ : state)
        benchmark::DoNotOptimize(world.Rewrite(&NativeCameraMeshWorld::BareSetPosition, target, false));
    state.SetItemsProcessed(state.iterations() * kVerticesPerFrame);
}
BENCHMARK(NativeMeshRewritePositionsBare)->Name("NativeMeshRewritePositions65k/Bare")->Iterations(kFrames);

} // namespace

} // namespace NativeCameraMeshBenches
