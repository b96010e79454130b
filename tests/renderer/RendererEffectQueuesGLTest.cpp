// The particle queue on OpenGL (Mesa under the test's X server) with soft
// and low-resolution particles: which batches go offscreen, which are
// composited over the frame and which are drawn directly, in list order.
#include "files/ResourceFactory.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/device/gl/GFXDeviceGL.h"
#include "graphics/resources/GFXParticleSystem.h"
#include "graphics/resources/GFXParticleSystemInstance.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "kernel/KernelTestSupport.h"
#include "object/Object.h"
#include "object/attributes/ObjectSfxAttributes.h"
#include "renderer/Renderer.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Tovarin::EngineCore {
namespace {

using Ctx = GFXDeviceContext;

// What the draws were: into the offscreen buffer ("o"), a particle batch on
// the frame ("d") or anything else on the frame, the composite ("c").
std::string &EffectQueuesGLLog()
{
    static std::string log;
    return log;
}

GFXDevice *&EffectQueuesGLDevice()
{
    static GFXDevice *device = nullptr;
    return device;
}

// Logs a draw; the draws of one batch or one composite make one letter.
void EffectQueuesGLNote()
{
    GFXDevice *device = EffectQueuesGLDevice();
    GFXVertexBuffer *source = nullptr;
    device->GetVertexSource(source);
    bool const particles = source == device->GetDynamicBuffer(GFXDevice::kDynamicBufferParticle) ||
                           source == device->GetDynamicBuffer(GFXDevice::kDynamicBufferParticleSheet);
    char const kind = device->IsRenderingToTexture() ? 'o' : (particles ? 'd' : 'c');
    std::string &log = EffectQueuesGLLog();
    if (log.empty() || log.back() != kind)
        log += kind;
}

void EffectQueuesGLDraw(Ctx &context, uint32_t mode, uint32_t first, uint32_t count)
{
    EffectQueuesGLNote();
    DrawArrays_GL(context, mode, first, count);
}

void EffectQueuesGLDrawIndexed(Ctx &context, uint32_t mode, uint32_t start, uint32_t count, uint8_t indexSize,
                               GFXHandle indexBuffer, uint32_t min, uint32_t max)
{
    EffectQueuesGLNote();
    DrawIndexedHardware_GL(context, mode, start, count, indexSize, indexBuffer, min, max);
}

void EffectQueuesGLDrawFromMemory(Ctx &context, uint32_t mode, void const *indices, uint32_t count,
                                  uint8_t indexSize, uint32_t min, uint32_t max)
{
    EffectQueuesGLNote();
    DrawIndexed_GL(context, mode, indices, count, indexSize, min, max);
}

bool EffectQueuesGLSetCurrent(Ctx *context, bool) { return Ctx::RecordCurrent(context); }
bool EffectQueuesGLEndScene(Ctx &) { return true; }

// The OpenGL back end with every array draw logged.
Ctx::BackEnd const kEffectQueuesGLTable = {
    EffectQueuesGLSetCurrent,     FlushStates_GL,    Clear_GL,
    EffectQueuesGLEndScene,       nullptr,           EffectQueuesGLDrawIndexed,
    EffectQueuesGLDrawFromMemory, EffectQueuesGLDraw};

class EffectQueuesGL : public KernelTest::KernelFixture
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        device = kernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, 64, 48, false, false, 0, true, nullptr, false, false, false, false));
        ASSERT_EQ(device->GetDriver(), GFXDevice::kDriverOpenGL);
        EffectQueuesGLDevice() = device;
        Ctx::SetBackEnd(GFXDevice::kDriverOpenGL, &kEffectQueuesGLTable);
        pRenderer = std::make_unique<Renderer>(device);
        pRenderer->SetUseSoftParticles(true);
        pRenderer->SetUseLowResolutionParticles(true);
        ASSERT_NE(Memory::New(pScene, String("Particles")), nullptr);
        pCamera = pScene->CreateObject(Object::kTypeCamera);
        pScene->SetActiveCamera(pCamera);
    }
    void TearDown() override
    {
        pRenderer.reset();
        if (pScene != nullptr)
            pScene->Release();
        for (GFXParticleSystem *system : aSystems)
            system->Release();
        EffectQueuesGLDevice() = nullptr;
        KernelFixture::TearDown();
    }

    // The offscreen buffer and the composite pass the queue needs.
    bool LowResolutionReady()
    {
        GFXRenderTarget *target = device->GetCurrentRenderTarget();
        if (target == nullptr || !device->GetCaps().lowResolutionParticles ||
            !target->CheckFSFXBlurTextures() || target->GetFSFXDownsampledColorTexture() == nullptr ||
            target->GetFSFXDownsampledRenderToTextureObject() == 0)
            return false;
        if (!device->DrawSfxBegin())
            return false;
        device->DrawSfxEnd();
        return true;
    }

    // An entry for an emitter of live particles at a place, its system
    // additive or not and drawn at full resolution or not.
    RenderInfo Entry(Vector3 const &at, bool additive, bool fullResolution)
    {
        GFXParticleSystem *system = static_cast<GFXParticleSystem *>(
            kernel->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeParticleSystem));
        EXPECT_NE(system, nullptr);
        aSystems.push_back(system);
        system->SetSystemUseSynchronousUpdate(true);
        system->SetSystemUseAutoIdle(false);
        system->SetSystemUseAutoStart(true);
        system->SetParticleMaxCount(8);
        system->SetParticleGenerationInitialDelay(0.0f);
        system->SetParticleUseAdditiveBlending(additive);
        system->SetSystemForceFullResolutionRendering(fullResolution);
        Object *object = pScene->CreateObject(Object::kTypeSfx);
        object->SetVisible(true);
        object->GetTransform().SetTranslation(at, Transform::kSpaceGlobal);
        GFXParticleSystemInstance *emitter = object->GetSfxAttributes()->CreateParticleEmitter(system);
        for (int frame = 0; frame < 20 && emitter->GetParticleAliveCount() == 0; ++frame)
            object->RunOneFrame(0.1f, nullptr);
        EXPECT_GT(emitter->GetParticleAliveCount(), 0);
        object->InvalidateBoundingVolumes(true);
        object->UpdateBoundingVolumes();
        return RenderInfo(object, emitter, 127, 1.0f, 1.0f);
    }

    std::string Drawn(std::vector<RenderInfo> const &entries)
    {
        Array<RenderInfo> list;
        for (RenderInfo const &e : entries)
            list.Add(e);
        EffectQueuesGLLog().clear();
        EXPECT_TRUE(device->BeginScene(true, true, false));
        pRenderer->SetupCamera(pCamera, nullptr, nullptr);
        EXPECT_TRUE(pRenderer->DrawParticlesRenderQueue(list, pCamera, true));
        device->EndScene();
        return EffectQueuesGLLog();
    }

    GFXDevice *device = nullptr;
    std::unique_ptr<Renderer> pRenderer;
    Scene *pScene = nullptr;
    Object *pCamera = nullptr;
    std::vector<GFXParticleSystem *> aSystems;
};

} // namespace

// A full-resolution system between two low-resolution ones makes two
// offscreen batches, each composited, around one direct batch; two
// low-resolution systems that blend differently are composited apart; an
// emitter around the camera makes its composite cover the whole screen.
TEST_F(EffectQueuesGL, MixedListsBatchOffscreenAndDirect)
{
    if (!LowResolutionReady())
        GTEST_SKIP() << "waits for the render target's blur buffers and the offscreen composite pass";
    Vector3 const ahead(0, 0, -10);
    EXPECT_EQ(Drawn({Entry(ahead, true, false), Entry(ahead, true, true), Entry(ahead, true, false)}),
              "ocdoc");
    EXPECT_EQ(Drawn({Entry(ahead, true, false), Entry(ahead, false, false)}), "ococ");
    EXPECT_EQ(Drawn({Entry(ahead, false, true), Entry(ahead, false, true)}), "d");

    Vector4 const &rect = pRenderer->GetParticlesOffscreenRect();
    Drawn({Entry(Vector3(0, 0, -100), true, false)});
    EXPECT_GT(rect.x, -1.0f) << "a far emitter ahead covers part of the screen";
    EXPECT_LT(rect.z, 1.0f);
    Drawn({Entry(Vector3(0, 0, 1), true, false)});
    EXPECT_EQ(rect.x, -1.0f) << "an emitter around the camera covers it all";
    EXPECT_EQ(rect.y, -1.0f);
    EXPECT_EQ(rect.z, 1.0f);
    EXPECT_EQ(rect.w, 1.0f);
}

} // namespace Tovarin::EngineCore
