/*
 * Times the renderer's shadow drawing over 100 or 500 shapes on the null back end.
 * RendererShadowFrame starts the kernel, installs a small table of functions that only allocate
 * and free handle records, and makes the device report OpenGL so that shadow buffers are created
 * through that table. The helpers then build the mesh and lights, the renderer is set up once, and
 * the timed loop repeats the shadow manager's Draw alone. The table and driver kind are set
 * through static calls, so the run puts them back before the kernel shuts down.
 */
#include "files/ResourceFactory.h"
#include "foundation/Math.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXDeviceContext.h"
#include "graphics/device/GFXHardwareBackEnd.h"
#include "graphics/device/gl/GFXDeviceGL.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "object/attributes/ObjectLightAttributes.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "renderer/Renderer.h"
#include "renderer/RendererShadowManager.h"
#include "scene/Scene.h"

#include <benchmark/benchmark.h>

using namespace Tovarin::EngineCore;

namespace {

// Device objects that exist only as handles, so that the shadow buffers
// can be made on the null back end. The device reports OpenGL, whose code
// reads a handle as its record: each handle is a record naming no object.
bool ShadowBenchMakeHandle(GFXHandle &handle)
{
    // When no record can be had the handle becomes 0 and the result is false, so the create
    // functions below report the failure to their caller.
    GLHandleRecord *record = AllocHandleRecord_GL();
    handle = reinterpret_cast<GFXHandle>(record);
    return record != nullptr;
}

void ShadowBenchFreeHandle(GFXHandle &handle)
{
    FreeHandleRecord_GL(reinterpret_cast<GLHandleRecord *>(handle));
    // The handle is the caller's own variable, so clearing it keeps the freed record from being
    // reached through it again.
    handle = 0;
}

// Only the first handle gets a record. The two later ones are left as they came, which is why the
// destroy function frees just the first.
bool ShadowBenchCreateTexture(GFXDevice &, GFXHandle &handle, uint32_t, uint32_t, uint32_t, uint32_t, uint8_t,
                              uint32_t, void const *, uint32_t, GFXHandle &, GFXHandle &, uint32_t)
{
    return ShadowBenchMakeHandle(handle);
}

void ShadowBenchDestroyTexture(GFXDevice &, GFXHandle &handle, GFXHandle &, GFXHandle &)
{
    ShadowBenchFreeHandle(handle);
}

bool ShadowBenchCreateRenderToTexture(GFXDevice &, GFXTexture *, GFXTexture *, GFXTexture *,
                                      GFXHandle &handle)
{
    return ShadowBenchMakeHandle(handle);
}

void ShadowBenchDestroyRenderToTexture(GFXDevice &, GFXHandle &handle) { ShadowBenchFreeHandle(handle); }

// The casters go to the shadow buffer's render-to-texture object, as with
// framebuffer objects, instead of a copy of the window.
bool ShadowBenchEnableRenderToTexture(GFXDevice &, GFXHandle handle) { return handle != 0; }

bool ShadowBenchDisableRenderToTexture(GFXDevice &) { return true; }

GFXHardwareBackEnd const &ShadowBenchHardware()
{
    // Built on the first call and kept for the whole program, since the device is handed its
    // address. The empty initialiser leaves each entry not assigned here null.
    static GFXHardwareBackEnd const table = [] {
        GFXHardwareBackEnd t = {};
        t.CreateHardwareTexture2D = ShadowBenchCreateTexture;
        t.DestroyHardwareTexture2D = ShadowBenchDestroyTexture;
        t.CreateRenderToTextureObject = ShadowBenchCreateRenderToTexture;
        t.DestroyRenderToTextureObject = ShadowBenchDestroyRenderToTexture;
        t.EnableRenderToTexture = ShadowBenchEnableRenderToTexture;
        t.DisableRenderToTexture = ShadowBenchDisableRenderToTexture;
        return t;
    }();
    return table;
}

// Makes a one-subset mesh of eight cube corners with no index buffer. The caller owns the result
// and has to release it.
GFXMesh *ShadowBenchMesh()
{
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    auto *mesh = static_cast<GFXMesh *>(factory->CreateTemporaryResource(Resource::kTypeMesh));
    GFXMeshSubset *subset = mesh->CreateSubset();
    GFXVertexBuffer *vb = nullptr;
    GFXVertexBuffer::Create(GFXVertexBuffer::kFormatPNT, GFXVertexBuffer::kUsageStatic, 0, 8, &vb);
    if (vb->Lock(GFXVertexBuffer::kLockWrite, 0, 0, GFXVertexBuffer::kLockOptionNone)) {
        // The three low bits of i pick the signs of x, y and z: i = 5 is binary 101 and gives the
        // corner (1, -1, 1).
        for (uint32_t i = 0; i < 8; ++i)
            vb->SetPosition(i, (i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f);
        vb->Unlock();
    }
    subset->SetVB(vb);
    vb->Release();
    // Written by hand to the same -1 to 1 extents as the corners above, and set before the mesh
    // works out its own volumes.
    subset->SetBoundingBox(Box(Vector3(-1.0f, -1.0f, -1.0f), Vector3(1.0f, 1.0f, 1.0f)));
    mesh->ComputeBoundingVolumes();
    return mesh;
}

Object *ShadowBenchLight(Scene *scene, ObjectLightAttributes::LightType type, Vector3 const &at)
{
    Object *object = scene->CreateObject(Object::kTypeLight);
    object->SetVisible(true);
    ObjectLightAttributes *light = object->GetLightAttributes();
    light->SetType(type);
    light->SetDynamic(true);
    light->SetActive(true);
    light->ProjectShadows(true);
    // The point light stands at (0, 20, -60), and the far corner of the shapes' region, (60, -10,
    // -150), is about 112 units away. A range of 80 therefore leaves some of that region out of
    // its reach.
    light->SetBaseRange(80.0f);
    // The place is set before the aim, because the direction depends on it: from (30, 60, -40) to
    // the target is (-30, -60, -60). The bounding volumes are refreshed last, when range and
    // transform are final.
    object->GetTransform().SetTranslation(at, Transform::kSpaceGlobal);
    object->GetTransform().Target(Vector3(0.0f, 0.0f, -100.0f), Vector3(0.0f, 1.0f, 0.0f), 1.0f,
                                  Transform::kSpaceGlobal);
    object->InvalidateBoundingVolumes(true);
    object->UpdateBoundingVolumes();
    return object;
}

// The shadow frame's preparation over N shapes that cast and receive,
// spread in front of the camera, under one point light (six faces) and
// one directional light (three cascades): sources, caster choice with the
// point-light sweeps, cascade fitting and receiver entries. The caster and
// receiver passes draw nothing on the null back end.
void RendererShadowFrame(benchmark::State &state)
{
    Kernel *kernel = Kernel::GetInstance();
    kernel->Init(Kernel::kModeRuntime);
    GFXDevice *device = kernel->GetGFXDevice();
    device->Init(0, 0, 640, 360, false, false, 0, true, nullptr, false, false, false, true);
    // The table goes in before anything is switched to OpenGL, and all of this comes before the
    // renderer is made.
    GFXDevice::SetHardwareBackEnd(GFXDevice::kDriverOpenGL, &ShadowBenchHardware());
    GFXDeviceContext::SetDriverKind(GFXDevice::kDriverOpenGL);
    device->SetReportedDriver(GFXDevice::kDriverOpenGL);
    GFXDeviceCaps &caps = device->GetCaps();
    // Set by hand, as the device was started on the null back end but has to offer what the shadow
    // path needs.
    caps.hardwareRendering = caps.framebufferObjects = caps.shadowCompare = caps.depthTextures = 1;
    caps.maxTextureSize = 4096;

    Scene *scene = nullptr;
    Memory::New(scene, String("Bench"));
    Object *camera = scene->CreateObject(Object::kTypeCamera);
    scene->SetActiveCamera(camera);
    auto *material = static_cast<GFXMaterial *>(
        kernel->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeMaterial));
    material->SetDynLightingShadowCaster(true);
    material->SetDynLightingShadowReceiver(true);
    GFXMesh *mesh = ShadowBenchMesh();
    // A fixed seed repeats the same layout on each run, so timings can be compared.
    Math::SetRandomSeed(60);
    for (int64_t i = 0; i < state.range(0); ++i) {
        Object *object = scene->CreateObject(Object::kTypeShape);
        object->SetVisible(true);
        object->GetShapeAttributes()->CreateMeshInstance(mesh);
        object->GetShapeAttributes()->GetMeshInstance()->SetMaterial(0, material);
        object->GetTransform().SetTranslation(
            Vector3(Math::Rand(-60.0f, 60.0f), Math::Rand(-10.0f, 10.0f), Math::Rand(-150.0f, -5.0f)),
            Transform::kSpaceGlobal);
        object->InvalidateBoundingVolumes(true);
        object->UpdateBoundingVolumes();
    }
    ShadowBenchLight(scene, ObjectLightAttributes::kLightTypePoint, Vector3(0.0f, 20.0f, -60.0f));
    ShadowBenchLight(scene, ObjectLightAttributes::kLightTypeDirectional, Vector3(30.0f, 60.0f, -40.0f));
    {
        // The inner block destroys the renderer while the scene, the device and the function table
        // are still in place, so that handles it gives up can still go through the table.
        Renderer renderer(device);
        RendererShadowManager *shadows = renderer.GetShadowManager();
        renderer.Draw(scene, false); // makes the scene the current one
        // Camera, shadow preparation and display lists are done once here, outside the loop, which
        // keeps their cost out of the measured time.
        renderer.SetupCamera(camera, nullptr, nullptr);
        renderer.PrepareShadows(camera);
        renderer.SetupDisplayLists(camera, true);
        for (auto _ : state)
            benchmark::DoNotOptimize(shadows->Draw(camera));
        // Read after the last iteration but inside the block, because the shadow manager is
        // obtained from the renderer that dies with it.
        state.counters["sources"] = double(shadows->GetShadowSourceCount());
        state.counters["receiver subsets"] = double(shadows->GetReceiverRenderInfos().GetCount());
    }
    scene->Release();
    mesh->Release();
    material->Release();
    // The device stops reporting OpenGL before the table is removed. Without this reset the next
    // run in the same process, such as the one with 500 shapes, would start from the changed
    // driver state.
    device->SetReportedDriver(GFXDevice::kDriverNull);
    GFXDevice::SetHardwareBackEnd(GFXDevice::kDriverOpenGL, nullptr);
    GFXDeviceContext::SetDriverKind(GFXDevice::kDriverNull);
    kernel->Shutdown();
}
BENCHMARK(RendererShadowFrame)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

} // namespace
