/*
 * Measures the per-frame cost of animating a crowd of skinned characters with one or two blended
 * clips. AnimBenchScene builds everything up front: a mesh on a skeleton, a bank of two generated
 * clips, and an object with a controller for each character. The benchmark then only steps the
 * controllers, so the setup stays out of the timed loop. Mesh and bank are shared by all the
 * characters, and the scene's destructor takes the parts down from the users to what they use.
 */
#include "bench/graphics/resources/SkeletonBenchSupport.h"
#include "files/ResourceFactory.h"
#include "foundation/Crc32.h"
#include "foundation/String.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXSkeleton.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "kernel/Kernel.h"
#include "object/AnimBank.h"
#include "object/AnimClip.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "object/controllers/AnimController.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

constexpr uint32_t kAnimBenchCharacters = 100;
constexpr uint32_t kAnimBenchJoints = 40;
// The last key lies on this frame, and the starting cursors are spread over the frames before it.
constexpr uint32_t kAnimBenchFrames = 30;

// One hundred shape objects showing a mesh skinned on a 40-joint skeleton
// (a binary tree of joints), each driven by its own controller playing
// looping clips whose every joint channel has translation and rotation
// keys every five frames.
class AnimBenchScene
{
public:
    // Layer l plays clip l, and the bank gets two clips, so layers must not be above 2.
    explicit AnimBenchScene(uint8_t layers)
    {
        Crc32::Init();
        pKernel = Kernel::GetInstance();
        pKernel->Init(Kernel::kModeRuntime);
        GFXSkeleton *skeleton = SkeletonBench::MakeTree(kAnimBenchJoints);
        pMesh = static_cast<GFXMesh *>(
            pKernel->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeMesh));
        GFXVertexBuffer *vb = nullptr;
        GFXVertexBuffer::Create(GFXVertexBuffer::kFormatPNTWI, GFXVertexBuffer::kUsageSystemMemory, 0, 3,
                                &vb);
        pMesh->CreateSubset()->SetVB(vb);
        // Drops the reference this constructor got from Create; vb is not used again. The skeleton
        // and the clips are let go of in the same way once handed over.
        vb->Release();
        pMesh->SetSkeleton(skeleton);
        skeleton->Release();

        AnimBank::Create(&pBank);
        for (uint32_t c = 0; c < 2; ++c) {
            // Clip 0 has amplitude 1 and clip 1 amplitude 2, so the two layers blend different
            // poses.
            AnimClip *clip = MakeClip(float(c + 1));
            pBank->SetClip(c, clip);
            clip->Release();
        }
        for (uint32_t i = 0; i < kAnimBenchCharacters; ++i) {
            Object *object = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeShape, 0);
            object->GetShapeAttributes()->CreateMeshInstance(pMesh);
            // The reference from creation is kept with the pointer and released in the destructor.
            aObjects.push_back(object);
            auto controller = std::make_unique<AnimController>();
            controller->SetObject(object);
            controller->SetAnimBank(pBank);
            for (uint8_t l = 0; l < layers; ++l) {
                controller->ChangeClip(l, l);
                controller->ChangePlaybackLevel(l, 1.0f, 0.0f);
                // Staggers the characters so that they do not all sample the same frame: character
                // 0 starts at 0, 29 at 29, 30 at 0 again and 99 at 9.
                controller->SetPlaybackCursor(l, float(i % kAnimBenchFrames));
            }
            aControllers.push_back(std::move(controller));
        }
    }
    ~AnimBenchScene()
    {
        // The controllers go first, since they were given the objects and the bank as raw
        // pointers; the kernel goes last, after all that was made under it.
        aControllers.clear();
        for (Object *object : aObjects)
            object->Release();
        pBank->Release();
        pMesh->Release();
        pKernel->Shutdown();
    }

    // A new clip; the caller holds its reference.
    static AnimClip *MakeClip(float amplitude)
    {
        AnimClip *clip = nullptr;
        AnimClip::Create(&clip);
        for (uint32_t j = 0; j < kAnimBenchJoints; ++j) {
            String const name = SkeletonBench::JointName(j);
            clip->AddChannel(name);
            // The channel is found again by the ID computed from the name it was just added under.
            AnimChannel *channel = clip->GetChannel(AnimChannel::ComputeID(name));
            channel->AddTrack(AnimTrack::kTrackTypeTranslation);
            channel->AddTrack(AnimTrack::kTrackTypeRotation);
            AnimTrack *translation = channel->GetTrack(AnimTrack::kTrackTypeTranslation);
            AnimTrack *rotation = channel->GetTrack(AnimTrack::kTrackTypeRotation);
            // The key type is set before any key is added, and matches the value passed to AddKey:
            // a Vector3 here, a Quaternion for rotation.
            translation->SetKeyType(AnimCurve::kKeyTypeVector3);
            rotation->SetKeyType(AnimCurve::kKeyTypeQuaternion);
            // The bound is inclusive, so keys fall on 0, 5 and so on up to 30: seven a track, or
            // 560 in a clip of 40 joints with two tracks each.
            for (uint32_t f = 0; f <= kAnimBenchFrames; f += 5) {
                // Adding the joint index shifts the motion from joint to joint. With amplitude 2,
                // frame 10 and joint 5, a is 2 * 0.02 * 15 = 0.6, which gives a height of 1.06 and
                // angles of 0.6 and 0.3.
                float const a = amplitude * 0.02f * float(f + j);
                translation->AddKey(f, Vector3(0.0f, 1.0f + 0.1f * a, 0.0f));
                Quaternion q;
                q.SetAngles(a, 0.5f * a, 0.0f);
                rotation->AddKey(f, q);
            }
        }
        // Comes after the loop because the range depends on the keys of all the channels.
        clip->ComputeKeyFrameRange();
        return clip;
    }

    Kernel *pKernel = nullptr;
    GFXMesh *pMesh = nullptr;
    AnimBank *pBank = nullptr;
    // Each pointer carries one reference, unlike the controllers below, which their unique_ptr
    // deletes.
    std::vector<Object *> aObjects;
    std::vector<std::unique_ptr<AnimController>> aControllers;
};

// One frame of every character: the layers sampled and blended onto the
// joints, the pose recomputed, the cursors advanced; with one or two
// layers.
void AnimatedCharactersPoseUpdate(benchmark::State &state)
{
    // Built once for each run, so the cursors carry on from one iteration to the next, a sixtieth
    // of a second at a time.
    AnimBenchScene scene(uint8_t(state.range(0)));
    for (auto _ : state)
        for (auto &controller : scene.aControllers)
            benchmark::DoNotOptimize(controller->RunOneFrameAtScreenSize(1.0f / 60.0f, -1.0f, true));
    // An item is one character's frame whatever the number of layers, so the cost of the second
    // layer shows as a lower rate.
    state.SetItemsProcessed(int64_t(state.iterations()) * kAnimBenchCharacters);
}
BENCHMARK(AnimatedCharactersPoseUpdate)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
