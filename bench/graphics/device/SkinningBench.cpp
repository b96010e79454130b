/*
 * Compares two ways of preparing skinned characters for drawing, and times the pose update that
 * comes before either. SkinBenchScene starts the kernel, builds one shared skeleton, and gives
 * each character its own pose and vertex buffer at the same index. The skinning benchmarks load a
 * character's palette into the device and then call one setup function; the pose benchmark
 * rewrites the joints and never touches the palette. Since the scene initialises and shuts down
 * the kernel instance, two scenes must not be alive at once.
 */
#include "bench/graphics/resources/SkeletonBenchSupport.h"
#include "foundation/Crc32.h"
#include "foundation/Matrix44.h"
#include "foundation/String.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXSkeleton.h"
#include "graphics/resources/GFXSkinningData.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "kernel/Kernel.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace Tovarin::EngineCore;

namespace {

constexpr uint32_t kSkinBenchCharacters = 100;
constexpr uint32_t kSkinBenchJoints = 40;
constexpr uint32_t kSkinBenchVertices = 2000;

// One hundred characters of 40 joints (a binary tree of joints a unit
// apart) and 2,000 vertices, each vertex weighted over four joints, posed
// with every joint turned a little; on the kernel's device opened on the
// null back end.
class SkinBenchScene
{
public:
    SkinBenchScene()
    {
        // Comes first because joints are looked up by the checksum of their names when the tree is
        // built.
        Crc32::Init();
        pKernel = Kernel::GetInstance();
        pKernel->Init(Kernel::kModeRuntime);
        pDevice = pKernel->GetGFXDevice();
        pDevice->Init(0, 0, 64, 64, false, true, 0, true, nullptr, false, false, false, true);
        pDevice->GetCaps().dynamicSkinningBufferAppend = 1;
        pSkeleton = SkeletonBench::MakeTree(kSkinBenchJoints);
        Quaternion turn;
        turn.SetAngles(0.05f, 0.1f, 0.0f);
        for (uint32_t c = 0; c < kSkinBenchCharacters; ++c) {
            GFXSkinningData *pose = GFXSkinningData::New();
            pose->SetSkeleton(pSkeleton);
            // Joint rotations are written between Lock and Unlock; the pose benchmark follows the
            // same order.
            pose->Lock(GFXSkinningData::kLockModeWrite);
            for (uint32_t j = 0; j < kSkinBenchJoints; ++j)
                pose->SetJointRelativeRotationAt((unsigned char)j, turn);
            pose->Unlock();
            aPoses.push_back(pose);
            aSources.push_back(MakeSource(c));
        }
    }
    ~SkinBenchScene()
    {
        // The device was handed the addresses of matrices inside the poses, and a vertex buffer as
        // its source. Both are detached before their owners are released, and the kernel that
        // provides the device goes last.
        pDevice->SetVertexSource(nullptr);
        pDevice->RemoveAllSkinMatrices();
        for (GFXVertexBuffer *vb : aSources)
            vb->Release();
        for (GFXSkinningData *pose : aPoses)
            pose->Release();
        pSkeleton->Release();
        pKernel->Shutdown();
    }

    // The palette of character c, as the renderer hands it to the device.
    void SetPalette(uint32_t c)
    {
        // AddSkinMatrix appends, so without this the palette would grow by 40 matrices per
        // character. Joints are then added in index order, which is what the matrix indices in the
        // vertices refer to.
        pDevice->RemoveAllSkinMatrices();
        for (uint32_t j = 0; j < kSkinBenchJoints; ++j)
            pDevice->AddSkinMatrix(&aPoses[c]->GetJointBlendingMatrixAt((unsigned char)j));
    }

    static GFXVertexBuffer *MakeSource(uint32_t seed)
    {
        GFXVertexBuffer *vb = nullptr;
        GFXVertexBuffer::Create(GFXVertexBuffer::kFormatPNTWI, GFXVertexBuffer::kUsageStatic, 0,
                                kSkinBenchVertices, &vb);
        vb->Lock(GFXVertexBuffer::kLockWrite, 0, 0, GFXVertexBuffer::kLockOptionNone);
        for (uint32_t v = 0; v < kSkinBenchVertices; ++v) {
            // The seed slides the positions along x, so the characters' buffers differ: vertex 0
            // lies at x = 0 for character 0 and at 0.05 for character 5.
            float const f = float(v + seed);
            vb->SetPosition(v, 0.01f * f, float(v % 20), 0.5f);
            vb->SetNormal(v, 0.0f, 0.0f, 1.0f);
            vb->SetTexCoord(v, 0, 0.5f, 0.5f);
            // The bytes add up to 255, a full weight when a byte is read as a fraction of 255.
            static uint8_t const weights[4] = {100, 80, 50, 25};
            for (uint32_t k = 0; k < 4; ++k) {
                vb->GetLockedData(v)[vb->GetWeightOffset() + k] = weights[k];
                // Steps of 7 keep the four joints distinct, since 0, 7, 14 and 21 are all below
                // 40. Vertex 39 gets joints 39, 6, 13 and 20.
                vb->GetLockedData(v)[vb->GetMatrixOffset() + k] = uint8_t((v + 7 * k) % kSkinBenchJoints);
            }
        }
        vb->Unlock();
        return vb;
    }

    Kernel *pKernel = nullptr;
    GFXDevice *pDevice = nullptr;
    GFXSkeleton *pSkeleton = nullptr;
    std::vector<GFXSkinningData *> aPoses;
    std::vector<GFXVertexBuffer *> aSources;
};

// Every character skinned on the processor into the skinning buffer, with
// positions only (no lights) or with normals too (lit).
void SkinCharactersOnTheProcessor(benchmark::State &state)
{
    SkinBenchScene scene;
    // GetVPUConfig gives access to the device's own configuration, so it is reset before entry 1
    // selects the unlit (0) or lit (1) form, and reset again after the loop.
    scene.pDevice->GetVPUConfig() = GFXVPUConfig();
    scene.pDevice->GetVPUConfig()[1] = uint8_t(state.range(0));
    for (auto _ : state) {
        for (uint32_t c = 0; c < kSkinBenchCharacters; ++c) {
            scene.SetPalette(c);
            scene.pDevice->SetVertexSource(scene.aSources[c]);
            benchmark::DoNotOptimize(scene.pDevice->SetupVPU_SkinningC());
        }
    }
    // Items are vertices here, 100 * 2,000 = 200,000 an iteration, whereas the other two
    // benchmarks count characters. Their item rates are not directly comparable.
    state.SetItemsProcessed(int64_t(state.iterations()) * kSkinBenchCharacters * kSkinBenchVertices);
    scene.pDevice->GetVPUConfig() = GFXVPUConfig();
}
BENCHMARK(SkinCharactersOnTheProcessor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Every character's palette loaded as vertex program constants.
void SkinCharactersInTheProgram(benchmark::State &state)
{
    SkinBenchScene scene;
    for (auto _ : state) {
        for (uint32_t c = 0; c < kSkinBenchCharacters; ++c) {
            scene.SetPalette(c);
            benchmark::DoNotOptimize(scene.pDevice->SetupVPU_SkinningVP());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSkinBenchCharacters);
}
BENCHMARK(SkinCharactersInTheProgram)->Unit(benchmark::kMicrosecond);

// The pose recomputation itself: every character's joints turned and the
// skin matrices rebuilt.
void RecomputeCharacterPoses(benchmark::State &state)
{
    SkinBenchScene scene;
    Quaternion turn;
    float angle = 0.0f;
    for (auto _ : state) {
        // The angle moves on at each iteration, so a pose is never rewritten with the rotation it
        // already has.
        angle += 0.01f;
        turn.SetAngles(angle, 0.1f, 0.0f);
        for (GFXSkinningData *pose : scene.aPoses) {
            pose->Lock(GFXSkinningData::kLockModeWrite);
            for (uint32_t j = 0; j < kSkinBenchJoints; ++j)
                pose->SetJointRelativeRotationAt((unsigned char)j, turn);
            pose->Unlock();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSkinBenchCharacters);
}
BENCHMARK(RecomputeCharacterPoses)->Unit(benchmark::kMicrosecond);

} // namespace
