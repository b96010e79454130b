// The ocean's surface: creation and destruction, the grid mesh, the
// reflector, the setters that reach the reflector, height and normal
// queries and the settings section of the scene file.
#include "scene/Scene.h"

#include "files/File.h"
#include "files/ResourceFactory.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Math.h"
#include "foundation/Memory.h"
#include "foundation/Quaternion.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXRenderMap.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "kernel/Kernel.h"
#include "object/ObjectFactory.h"
#include "object/ObjectRecord.h"
#include "object/attributes/ObjectReflectorAttributes.h"
#include "scene/ocean/IFFTransform.h"
#include "scene/ocean/SceneOceanShared.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace Tovarin::EngineCore {

namespace {

// Counted in grid steps, before the outer half is spread and before the unit size is applied. With
// n = 8 the last vertex ends at 1.75 + (10000 - 1.75) * 2 = 19998.25 steps from the centre.
constexpr float kSceneOceanHorizon = 10000.0f;
constexpr float kSceneOceanReflectorScale = 100000.0f;
constexpr uint16_t kSceneOceanRenderMapSize = 512;
// File versions from which LoadOceanSettings reads each late field. The fields stand at the end of
// the section, so an older file simply stops before them.
constexpr unsigned char kSceneOceanReflectorOffsetVersion = 33;
constexpr unsigned char kSceneOceanDepthAttenuationVersion = 36;
constexpr unsigned char kSceneOceanFlagsVersion = 40;

// The grid position of step k of n (one axis): centred, the outer ring at
// the horizon and the outer half spread twice as wide. unstretched gets
// the value before spreading.
float SceneOceanGridPosition(uint32_t k, uint32_t n, float &unstretched)
{
    // With n = 8, h is 3.5 and q is 1.75. Step 2 gives t = -1.5, inside q, and stays there; step 1
    // gives t = -2.5 and moves to -1.75 - 0.75 * 2 = -3.25; step 0 goes to the horizon.
    float const h = float(n - 1) * 0.5f;
    float const q = float(n - 1) * 0.25f;
    float const t = float(k) - h;
    float tp = t;
    // The test on h keeps the single vertex of a 1 x 1 grid at the centre, where t equals both -h
    // and h. The equality is exact because both sides are whole multiples of one half.
    if (h > 0.0f && t == -h)
        tp = -kSceneOceanHorizon;
    else if (h > 0.0f && t == h)
        tp = kSceneOceanHorizon;
    // FillOceanGrid takes texture coordinates from this value, so the texture is not stretched
    // where the positions are spread. The horizon ring is already moved out in it.
    unstretched = tp;
    if (std::fabs(t) <= q)
        return tp;
    // Only the distance beyond q is doubled, so the spread half joins the inner half at q without
    // a jump.
    float const sign = tp < 0.0f ? -1.0f : 1.0f;
    return sign * q + (tp - sign * q) * 2.0f;
}

// The inverse of the grid position inside the horizon ring: a real step.
float SceneOceanGridStep(float position, uint32_t n)
{
    // With n = 8, position -3.25 lies 1.5 beyond q = 1.75. Half of that gives t = -2.5, and adding
    // h = 3.5 gives step 1 back. A change to the spreading in SceneOceanGridPosition has to be
    // matched here, or the queries read the wrong vertices.
    float const h = float(n - 1) * 0.5f;
    float const q = float(n - 1) * 0.25f;
    float t = position;
    if (std::fabs(position) > q) {
        float const sign = position < 0.0f ? -1.0f : 1.0f;
        t = sign * (q + (std::fabs(position) - q) * 0.5f);
    }
    return t + h;
}

// The four vertices of the surface's buffer around a point and their
// weights; false off the grid. File-local so that the queries, which
// scripts make many times a frame, inline it.
bool SceneOceanCellAtPoint(SceneSettings const &settings, Vector3 const &origin, GFXVertexBuffer const *vb,
                           float x, float z, uint32_t index[4], float weight[4])
{
    uint32_t const n = settings.OceanGridSize;
    float const u = settings.OceanUnitSize;
    // The vertex count is compared because the settings can hold a grid size the present buffer
    // was not built with. The indices below are computed from n and would then point outside the
    // buffer.
    if (vb == nullptr || n < 2 || vb->GetVertexCount() != n * n || u <= 0.0f)
        return false;
    float const e = float(n / 2) * u;
    // Written as a negated conjunction so that a NaN coordinate, for which each comparison is
    // false, is turned away too. The later conversion to an unsigned integer depends on that.
    if (!(x > origin.x - e && x < origin.x + e && z > origin.z - e && z < origin.z + e))
        return false;
    // Steps through the grid's own layout, inside the horizon ring.
    float const last = float(n - 1);
    float const gx = Math::Clamp(SceneOceanGridStep((x - origin.x) / u, n), 0.0f, last);
    float const gz = Math::Clamp(SceneOceanGridStep((z - origin.z) / u, n), 0.0f, last);
    // Both lie in [0, n - 1] (a point inside the area gives no NaN), where
    // truncation is the floor.
    auto const x0 = uint32_t(gx);
    auto const z0 = uint32_t(gz);
    // On the last row there is no next vertex, so the same one is used twice. Its fraction is 0
    // there, which leaves the result unchanged.
    uint32_t const x1 = x0 + 1 < n ? x0 + 1 : x0;
    uint32_t const z1 = z0 + 1 < n ? z0 + 1 : z0;
    float const fx = gx - float(x0);
    float const fz = gz - float(z0);
    // The numbering is that of FillOceanGrid: z runs fastest and x steps by n. With n = 8, gx =
    // 2.25 and gz = 4.5 the vertices are 20, 21, 28 and 29, with weights 0.375, 0.375, 0.125 and
    // 0.125, which add up to 1.
    index[0] = z0 + n * x0;
    index[1] = z1 + n * x0;
    index[2] = z0 + n * x1;
    index[3] = z1 + n * x1;
    weight[0] = (1.0f - fx) * (1.0f - fz);
    weight[1] = (1.0f - fx) * fz;
    weight[2] = fx * (1.0f - fz);
    weight[3] = fx * fz;
    return true;
}

// Gives a square map, or null without a factory or when the resource cannot be made. The caller
// owns the reference it gets: it hands the map to the reflector and then releases it.
GFXRenderMap *SceneOceanNewRenderMap()
{
    ResourceFactory *resources = Scene::GetResourceFactory();
    auto *map =
        resources != nullptr
            ? static_cast<GFXRenderMap *>(resources->CreateTemporaryResource(Resource::kTypeRenderMap))
            : nullptr;
    if (map != nullptr) {
        map->SetDesiredWidth(kSceneOceanRenderMapSize);
        map->SetDesiredHeight(kSceneOceanRenderMapSize);
    }
    return map;
}

// A distance the grid can be laid out with.
bool SceneOceanIsDistance(float value) { return std::isfinite(value) && value > 0.0f; }

// Folds a missing reflector and one without reflector attributes into a single null, so that the
// setters need one test and can be called before an ocean exists.
ObjectReflectorAttributes *SceneOceanReflectorAttributes(Object *reflector)
{
    return reflector != nullptr ? reflector->GetReflectorAttributes() : nullptr;
}

} // namespace

// The per-pixel form needs both vertex and fragment programs; without a device the answer is
// false. It decides the vertex format, the refraction map and the normal map data, so these have
// to follow the same answer.
bool SceneOceanUsesPerPixelForm()
{
    GFXDevice const *device = Kernel::GetInstance()->GetGFXDevice();
    return device != nullptr && device->UseVertexPrograms() && device->UseFragmentPrograms();
}

// The angle is in radians and replaces the whole global rotation. The reflector is used without a
// test, so callers must have one.
void SceneOceanSetReflectorRotation(Object *reflector, float angleX)
{
    Quaternion rotation;
    rotation.SetAngles(angleX, 0.0f, 0.0f);
    reflector->GetTransform().SetRotation(rotation, Transform::kSpaceGlobal);
}

// ---------------------------------------------------------------------------
// Creation and destruction

bool Scene::CreateOcean(uint16_t gridSize, float unitSize, float wavesTiling)
{
    // The old ocean goes before the arguments are checked, so a refused call leaves the scene
    // without one. The foam map is kept, as LoadOceanSettings sets it just before calling this.
    DestroyOcean(true);
    // Larger grids would ask for gigabytes of spectra.
    if (gridSize == 0 || !IFFTransform::isPowerOf2(gridSize) || gridSize > kOceanMaxGridSize)
        return false;
    // A zero or negative spacing or period has no grid and no wave numbers.
    if (!SceneOceanIsDistance(unitSize) || !SceneOceanIsDistance(wavesTiling))
        return false;
    // The settings are written only once the arguments have passed, so a refused call keeps the
    // old values. The steps below read grid size and spacing from the settings, not from the
    // arguments.
    oSettings.OceanUnitSize = unitSize;
    SetOceanBusy(false);
    oSettings.OceanGridSize = gridSize;
    oSettings.OceanWavesTiling = wavesTiling;
    if (!CreateOceanSpectra())
        return false;
    // Asked once and passed on, so that the buffer format, the reflector's maps and the normal map
    // data agree with each other.
    bool const perPixel = SceneOceanUsesPerPixelForm();
    if (!CreateOceanGeometry(perPixel)) {
        DestroyOcean(true);
        return false;
    }
    // The result is not tested: a surface without a reflector is still an ocean, and the reflector
    // setters check for one. Missing normal map data is likewise not fatal, and what was made of
    // it is freed.
    CreateOceanReflector(perPixel);
    if (perPixel && !CreateOceanNormalMapData())
        FreeOceanNormalMapData();
    // Without an active camera the first update is made as if seen from the world's origin.
    Vector3 camera(0.0f, 0.0f, 0.0f);
    if (pActiveCamera != nullptr)
        camera = pActiveCamera->GetTransform().GetTranslation(Transform::kSpaceGlobal);
    UpdateOceanPrimaryData(camera);
    if (pOceanNormalMapPixels != nullptr && pOceanNormalMap != nullptr) {
        // Counts the levels down to 1 x 1: a grid of 64 gives 64, 32, 16, 8, 4, 2 and 1, seven
        // levels.
        uint8_t levels = 1;
        for (uint32_t size = gridSize; size > 1; size /= 2)
            ++levels;
        pOceanNormalMap->CreateFromMemory(GFXTexture::kFormatRGBA8, GFXTexture::kUsageDynamic, 0, gridSize,
                                          gridSize, 1, pOceanNormalMapPixels, levels, 0);
    }
    return HasOcean();
}

// Null as soon as the instance, its mesh or the first subset is missing, so it can be asked at any
// time. The pointer is borrowed: it goes with the mesh in DestroyOcean and must not be released by
// the caller.
GFXVertexBuffer *Scene::GetOceanVertexBuffer() const
{
    GFXMesh const *mesh = pOceanMeshInstance != nullptr ? pOceanMeshInstance->GetMesh() : nullptr;
    GFXMeshSubset const *subset = mesh != nullptr ? mesh->GetSubsetAt(0) : nullptr;
    return subset != nullptr ? subset->GetVB() : nullptr;
}

GFXIndexBuffer *Scene::GetOceanIndexBuffer() const
{
    GFXMesh const *mesh = pOceanMeshInstance != nullptr ? pOceanMeshInstance->GetMesh() : nullptr;
    GFXMeshSubset const *subset = mesh != nullptr ? mesh->GetSubsetAt(0) : nullptr;
    return subset != nullptr ? subset->GetIB() : nullptr;
}

// Failure may leave an instance with an unfinished mesh behind. CreateOcean then calls
// DestroyOcean, which removes it.
bool Scene::CreateOceanGeometry(bool perPixel)
{
    ResourceFactory *resources = GetResourceFactory();
    auto *mesh = resources != nullptr
                     ? static_cast<GFXMesh *>(resources->CreateTemporaryResource(Resource::kTypeMesh))
                     : nullptr;
    if (mesh == nullptr)
        return false;
    // No instance holds the mesh yet at this point, so the reference from its creation has to be
    // dropped by hand.
    if (Memory::New(pOceanMeshInstance) == nullptr) {
        mesh->Release();
        return false;
    }
    // The instance holds the mesh from here on.
    pOceanMeshInstance->SetMesh(mesh);
    // Gives up the reference from creation. The local pointer stays usable below only because the
    // instance keeps the mesh alive.
    mesh->Release();
    GFXMeshSubset *subset = mesh->CreateSubset();
    if (subset == nullptr)
        return false;
    uint32_t const n = oSettings.OceanGridSize;
    uint32_t const vertexCount = n * n;
    // Two triangles for each cell between neighbouring vertices: n = 64 gives 4096 vertices and 6
    // * 63 * 63 = 23814 indices. A 1 x 1 grid has no cell and no index.
    uint32_t const indexCount = 6 * (n - 1) * (n - 1);
    // FillOceanGrid writes normals for the first format and colours for the second, so it must get
    // the same perPixel value as this choice.
    GFXVertexBuffer::VertexFormat const format =
        perPixel ? GFXVertexBuffer::kFormatPNT : GFXVertexBuffer::kFormatPCT;
    GFXVertexBuffer *vb = nullptr;
    GFXIndexBuffer *ib = nullptr;
    // A grid of 128 has 16384 vertices and takes two-byte indices; one of 256 has 65536 and takes
    // four-byte ones.
    uint8_t const indexSize = vertexCount < 65536 ? 2 : 4;
    // The chain stops at the first failure, so the grid is filled only when both buffers exist. A
    // buffer that was not reached stays null.
    bool const made = GFXVertexBuffer::Create(format, GFXVertexBuffer::kUsageDynamic, 0, vertexCount, &vb) &&
                      GFXIndexBuffer::Create(indexSize, GFXIndexBuffer::kUsageDynamic, 0, indexCount, &ib) &&
                      FillOceanGrid(vb, ib, perPixel);
    if (made) {
        subset->SetVB(vb);
        subset->SetIB(ib);
        mesh->ComputeBoundingVolumes();
    }
    // These are the local references from creation and go in both cases. After success the subset
    // keeps the buffers; after failure nothing else holds them.
    SceneOceanRelease(vb);
    SceneOceanRelease(ib);
    return made;
}

bool Scene::FillOceanGrid(GFXVertexBuffer *vb, GFXIndexBuffer *ib, bool perPixel) const
{
    uint32_t const n = oSettings.OceanGridSize;
    float const u = oSettings.OceanUnitSize;
    if (!vb->Lock(GFXVertexBuffer::kLockWrite, 0, 0, GFXVertexBuffer::kLockOptionNone))
        return false;
    GFXColor white;
    white.SetR8G8B8A8(0xFFFFFFFFu);
    float const span = n > 1 ? float(n - 1) : 1.0f;
    // The outer index c runs along x and the inner index a along z, giving vertex a + n * c.
    // SceneOceanCellAtPoint relies on this order.
    for (uint32_t c = 0; c < n; ++c) {
        float cFlat = 0.0f;
        float const x = SceneOceanGridPosition(c, n, cFlat);
        for (uint32_t a = 0; a < n; ++a) {
            float aFlat = 0.0f;
            float const z = SceneOceanGridPosition(a, n, aFlat);
            uint32_t const v = a + n * c;
            vb->SetPosition(v, x * u, 0.0f, z * u);
            // The first coordinate follows z and the second x, each centred on 0. With n = 8, step
            // 1 gives -2.5 / 7, about -0.357, and each step inside the horizon ring adds 1 / 7.
            vb->SetTexCoord(v, 0, n > 1 ? aFlat / span : 0.0f, n > 1 ? cFlat / span : 0.0f);
            if (perPixel)
                vb->SetNormal(v, 0.0f, 1.0f, 0.0f);
            else
                vb->SetColorRGBA(v, white);
        }
    }
    // Unlocked before the index buffer is touched, so neither early return below leaves the
    // vertices locked.
    vb->Unlock();
    if (ib->GetIndexCount() == 0)
        return true;
    if (!ib->Lock(GFXIndexBuffer::kLockWrite, 0, 0, GFXIndexBuffer::kLockOptionNone))
        return false;
    uint32_t k = 0;
    for (uint32_t j = 0; j + 1 < n; ++j) {
        for (uint32_t i = 0; i + 1 < n; ++i) {
            // Both triangles of a cell share the diagonal from v00 to v11 and run the same way
            // round. With n = 4 the first cell has the corners 0, 1, 5 and 4 and writes 0, 1, 5,
            // 5, 4, 0.
            uint32_t const v00 = j + n * i;
            uint32_t const v10 = (j + 1) + n * i;
            uint32_t const v11 = (j + 1) + n * (i + 1);
            uint32_t const v01 = j + n * (i + 1);
            for (uint32_t index : {v00, v10, v11, v11, v01, v00})
                ib->SetIndex(k++, index);
        }
    }
    ib->Unlock();
    return true;
}

// Can fail after the object was made, when it has no reflector attributes. The object then stays
// in pOceanReflector until DestroyOcean releases it.
bool Scene::CreateOceanReflector(bool perPixel)
{
    ObjectFactory *factory = GetObjectFactory();
    pOceanReflector = factory != nullptr ? factory->CreateObject(Object::kTypeReflector, 0) : nullptr;
    ObjectReflectorAttributes *reflector = SceneOceanReflectorAttributes(pOceanReflector);
    if (reflector == nullptr)
        return false;
    Transform &transform = pOceanReflector->GetTransform();
    SceneOceanSetReflectorRotation(pOceanReflector, -Math::kHalfPi);
    transform.SetTranslation(Vector3(0.0f, 0.0f, 0.0f), Transform::kSpaceGlobal);
    transform.SetScale(
        Vector3(kSceneOceanReflectorScale, kSceneOceanReflectorScale, kSceneOceanReflectorScale));
    // The setters reach only a reflector that exists, so values set earlier are taken from the
    // settings here. A new reflector setting needs both its setter and a line in this place.
    reflector->SetReflectionClearColor(oSettings.OceanReflectionColor);
    reflector->SetRefractionClearColor(oSettings.OceanUnderwaterFogColor);
    reflector->SetRefractionFogColor(oSettings.OceanUnderwaterFogColor);
    reflector->SetRefractionFogDensity(oSettings.OceanUnderwaterFogDensity);
    if (GFXRenderMap *map = SceneOceanNewRenderMap()) {
        reflector->SetReflectionRenderMap(map);
        map->Release();
    }
    GFXDevice const *device = Kernel::GetInstance()->GetGFXDevice();
    // Refraction is read from the framebuffer only when the flag asks for it and the device can do
    // it. Otherwise the per-pixel form gets a map of its own; the per-vertex form gets none.
    bool const fromFramebuffer =
        GetOceanUseFramebufferForRefraction() && device != nullptr && device->CanRefractFromFramebuffer();
    if (perPixel && !fromFramebuffer) {
        if (GFXRenderMap *map = SceneOceanNewRenderMap()) {
            reflector->SetRefractionRenderMap(map);
            map->Release();
        }
    }
    return true;
}

// Stops at the first allocation that fails and leaves the earlier ones in place. The caller must
// then call FreeOceanNormalMapData, as CreateOcean does.
bool Scene::CreateOceanNormalMapData()
{
    ResourceFactory *resources = GetResourceFactory();
    pOceanNormalMap =
        resources != nullptr
            ? static_cast<GFXTexture *>(resources->CreateTemporaryResource(Resource::kTypeTexture))
            : nullptr;
    uint32_t const n = oSettings.OceanGridSize;
    // Eight bytes a pixel leave room for all the mipmap levels at four bytes each: a 64 x 64 map
    // needs 21844 bytes down to 1 x 1, and 32768 are set aside.
    if (pOceanNormalMap == nullptr || Memory::New(aOceanSlopeTransforms[0]) == nullptr ||
        Memory::New(aOceanSlopeTransforms[1]) == nullptr ||
        !Memory::AllocArray(n * n, aOceanSlopeSpectra[0]) ||
        !Memory::AllocArray(n * n, aOceanSlopeSpectra[1]) ||
        !Memory::AllocArray(n * n * 8, pOceanNormalMapPixels))
        return false;
    // The per-pixel pass writes three bytes of each pixel; the fourth keeps
    // this value, so that every upload sends the same bytes.
    std::memset(pOceanNormalMapPixels, 0, size_t(n) * n * 8);
    return aOceanSlopeTransforms[0]->Initialize(int(n)) && aOceanSlopeTransforms[1]->Initialize(int(n));
}

// Also runs after a CreateOceanNormalMapData that stopped halfway, so some of these may never have
// been made.
void Scene::FreeOceanNormalMapData()
{
    for (uint32_t i = 0; i < 2; ++i) {
        Memory::Delete(aOceanSlopeTransforms[i]);
        Memory::FreeArray(aOceanSlopeSpectra[i]);
    }
    Memory::FreeArray(pOceanNormalMapPixels);
    SetTexture(pOceanNormalMap, nullptr);
}

void Scene::DestroyOcean(bool keepFoamMap)
{
    // The updater may still be using the buffers and spectra freed below. This blocks the calling
    // thread, asking again after each sleep, until the work is done.
    while (IsOceanBusy())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The instance holds the only reference on the temporary mesh, which
    // holds the grid's buffers: all three go with it.
    Memory::Delete(pOceanMeshInstance);
    Memory::Delete(pOceanHeightTransform);
    Memory::FreeArray(pOceanInitialSpectrum);
    Memory::FreeArray(pOceanCurrentSpectrum);
    Memory::FreeArray(pOceanAngularFrequencies);
    FreeOceanNormalMapData();
    SceneOceanRelease(pOceanReflector);
    // CreateOcean passes true, so a rebuild with another size keeps the foam texture.
    if (!keepFoamMap)
        SetTexture(pOceanFoamMap, nullptr);
}

// ---------------------------------------------------------------------------
// Setters that reach the surface or the reflector

void Scene::SetOceanWavesAmplitude(float amplitude)
{
    if (amplitude == oSettings.OceanWavesAmplitude)
        return;
    oSettings.OceanWavesAmplitude = amplitude;
    // The absolute value makes a tiny negative amplitude count as flat too. As an unchanged
    // amplitude returns above, setting zero again does not lock and rewrite the buffer.
    if (std::fabs(amplitude) < kSceneOceanEpsilon)
        FlattenOcean();
}

void Scene::SetOceanReflectionColor(GFXColor color)
{
    // Stored even without a reflector; CreateOceanReflector applies it when one is made.
    oSettings.OceanReflectionColor = color;
    if (ObjectReflectorAttributes *reflector = SceneOceanReflectorAttributes(pOceanReflector))
        reflector->SetReflectionClearColor(color);
}

void Scene::SetOceanUnderwaterFogColor(GFXColor color)
{
    // One colour serves as both the clear colour and the fog colour of the refraction, as in
    // CreateOceanReflector, so the two have to be changed together.
    oSettings.OceanUnderwaterFogColor = color;
    if (ObjectReflectorAttributes *reflector = SceneOceanReflectorAttributes(pOceanReflector)) {
        reflector->SetRefractionClearColor(color);
        reflector->SetRefractionFogColor(color);
    }
}

void Scene::SetOceanUnderwaterFogDensity(float density)
{
    oSettings.OceanUnderwaterFogDensity = density;
    if (ObjectReflectorAttributes *reflector = SceneOceanReflectorAttributes(pOceanReflector))
        reflector->SetRefractionFogDensity(density);
}

void Scene::SetOceanUseFramebufferForRefraction(bool use)
{
    // Setting the same value again would otherwise replace a refraction map that is in use with a
    // new one.
    if (use == GetOceanUseFramebufferForRefraction())
        return;
    // Before the reflector exists only the flag changes, and CreateOceanReflector reads it later.
    // Turning the framebuffer off brings back a map only in the per-pixel form, the one that gets
    // it at creation.
    if (ObjectReflectorAttributes *reflector = SceneOceanReflectorAttributes(pOceanReflector)) {
        if (use) {
            reflector->SetRefractionRenderMap(nullptr);
        } else if (SceneOceanUsesPerPixelForm()) {
            if (GFXRenderMap *map = SceneOceanNewRenderMap()) {
                reflector->SetRefractionRenderMap(map);
                map->Release();
            }
        }
    }
    // Only this one bit changes; the other flags, which are saved with it, stay as they are.
    iOceanFlags = use ? (iOceanFlags | kOceanUseFramebuffer) : (iOceanFlags & ~kOceanUseFramebuffer);
}

void Scene::FlattenOcean()
{
    GFXVertexBuffer *vb = GetOceanVertexBuffer();
    if (vb == nullptr)
        return;
    if (vb->GetVertexCount() == 0)
        Log::Warning(LogCategory::kDebug, "Locking an empty vertex buffer");
    if (!vb->Lock(GFXVertexBuffer::kLockWrite, 0, 0, GFXVertexBuffer::kLockOptionNone))
        return;
    GFXColor white;
    white.SetR8G8B8A8(0xFFFFFFFFu);
    // The buffer itself is asked what it holds, so the same loop serves the per-pixel and the
    // per-vertex format.
    bool const normals = vb->HasNormalInfos();
    bool const colors = vb->HasColorInfos();
    for (uint32_t i = 0; i < vb->GetVertexCount(); ++i) {
        Vector3 p = vb->GetPosition(i);
        // Only the height is reset. The x and z of the spread grid are kept, so it does not have
        // to be laid out again.
        vb->SetPosition(i, p.x, 0.0f, p.z);
        if (normals)
            vb->SetNormal(i, 0.0f, 1.0f, 0.0f);
        if (colors)
            vb->SetColorRGBA(i, white);
    }
    vb->Unlock();
}

// ---------------------------------------------------------------------------
// Queries

float Scene::GetOceanHeightAtPoint(float x, float z) const
{
    uint32_t index[4];
    float weight[4];
    GFXVertexBuffer *vb = GetOceanVertexBuffer();
    // The lock comes last in the chain, so that a refusal by the earlier tests leaves nothing to
    // unlock. Off the grid, or without an ocean, the answer is the rest height.
    if (!SceneOceanCellAtPoint(oSettings, vOceanOrigin, vb, x, z, index, weight) || !vb->HasPositionInfos() ||
        !vb->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone))
        return vOceanOrigin.y;
    // Scripts ask this many times a frame: the heights are read in place
    // rather than copied out as whole positions.
    size_t const y = size_t(vb->GetPositionOffset()) + sizeof(float);
    float d = 0.0f;
    for (uint32_t k = 0; k < 4; ++k) {
        float height;
        // The bytes are copied because the height sits at a byte offset inside a vertex; a copy
        // needs no alignment and reads no float through a foreign pointer type.
        std::memcpy(&height, vb->GetLockedData(index[k]) + y, sizeof(height));
        d += weight[k] * height;
    }
    vb->Unlock();
    // Heights in the buffer are relative to the ocean's origin, so its y is added to give a world
    // height.
    return vOceanOrigin.y + d;
}

Vector3 Scene::GetOceanNormalAtPoint(float x, float z) const
{
    Vector3 up(0.0f, 1.0f, 0.0f);
    uint32_t index[4];
    float weight[4];
    GFXVertexBuffer *vb = GetOceanVertexBuffer();
    // The per-vertex format has no normals, so its surface answers straight up everywhere, as do
    // points off the grid.
    if (!SceneOceanCellAtPoint(oSettings, vOceanOrigin, vb, x, z, index, weight) || !vb->HasNormalInfos() ||
        !vb->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone))
        return up;
    auto const offset = size_t(vb->GetNormalOffset());
    Vector3 normal(0.0f, 0.0f, 0.0f);
    for (uint32_t k = 0; k < 4; ++k) {
        float n[3];
        std::memcpy(n, vb->GetLockedData(index[k]) + offset, sizeof(n));
        normal += Vector3(n[0], n[1], n[2]) * weight[k];
    }
    vb->Unlock();
    return normal;
}

// ---------------------------------------------------------------------------
// Settings section

bool Scene::SaveOceanSettings(File &file)
{
    if (!file.BeginWriteSection())
        return false;
    SceneSettings const &s = oSettings;
    // The order and types are the file format: LoadOceanSettings reads them back in the same
    // sequence. A new value belongs at the end, behind a version test there. Without a foam map an
    // empty name is written, which loading skips.
    file << uint8_t(HasOcean() ? 1 : 0) << vOceanOrigin.x << vOceanOrigin.y << vOceanOrigin.z
         << s.OceanGridSize << s.OceanUnitSize << s.OceanWavesAmplitude << s.OceanWavesTiling
         << s.OceanWavesWindSpeed << vOceanWind.x << vOceanWind.y << s.OceanReflectionColor
         << s.OceanUnderwaterFogColor << s.OceanUnderwaterFogDensity << s.OceanReflectionNoiseScale
         << s.OceanRefractionNoiseScale << s.OceanFullReflectionDistance << s.OceanNormalMapTiling
         << s.OceanFoamMapTiling << s.OceanFresnelPower << s.OceanFresnelBias
         << (pOceanFoamMap != nullptr ? ObjectRecord::NameForSave(pOceanFoamMap->GetName()) : String())
         << s.OceanReflectorOffset << s.OceanDepthAttenuationFactor << iOceanFlags;
    return file.EndWriteSection();
}

bool Scene::LoadOceanSettings(File &file, unsigned char version)
{
    ObjectRecord::ReadSection section(file);
    if (!section.IsOpen())
        return false;
    // An empty section is valid and leaves the settings and any ocean as they were.
    if (section.GetSize() == 0)
        return section.Close();
    // Everything is read aside first: a section cut short changes nothing.
    SceneSettings s = oSettings;
    // These start from the present values, so a field that an older file lacks keeps what the
    // scene had.
    Vector3 origin = vOceanOrigin;
    Vector2 wind = vOceanWind;
    uint16_t flags = iOceanFlags;
    uint8_t hasOcean = 0;
    String foamName;
    file >> hasOcean >> origin.x >> origin.y >> origin.z >> s.OceanGridSize >> s.OceanUnitSize >>
        s.OceanWavesAmplitude >> s.OceanWavesTiling >> s.OceanWavesWindSpeed >> wind.x >> wind.y >>
        s.OceanReflectionColor >> s.OceanUnderwaterFogColor >> s.OceanUnderwaterFogDensity >>
        s.OceanReflectionNoiseScale >> s.OceanRefractionNoiseScale >> s.OceanFullReflectionDistance >>
        s.OceanNormalMapTiling >> s.OceanFoamMapTiling >> s.OceanFresnelPower >> s.OceanFresnelBias >>
        foamName;
    // A file of version 35 has the reflector offset but neither the attenuation factor nor the
    // flags. Reading those anyway would run past the section.
    if (version >= kSceneOceanReflectorOffsetVersion)
        file >> s.OceanReflectorOffset;
    if (version >= kSceneOceanDepthAttenuationVersion)
        file >> s.OceanDepthAttenuationFactor;
    if (version >= kSceneOceanFlagsVersion)
        file >> flags;
    if (!section.CheckInside("the ocean settings run past their section"))
        return section.Close();
    // Values the surface cannot be made with keep what was there before.
    char const *path = file.GetFilePath().GetBuffer();
    // Infinite and NaN values fail this test as well as zero and negative ones. Only the bad value
    // is replaced; the rest of the section is still used.
    if (!SceneOceanIsDistance(s.OceanUnitSize)) {
        Log::WarningF(LogCategory::kLoadSave,
                      "File '%s': ocean unit size %g is not a positive distance, kept %g", path,
                      double(s.OceanUnitSize), double(oSettings.OceanUnitSize));
        s.OceanUnitSize = oSettings.OceanUnitSize;
    }
    if (!SceneOceanIsDistance(s.OceanWavesTiling)) {
        Log::WarningF(LogCategory::kLoadSave,
                      "File '%s': ocean waves tiling %g is not a positive distance, kept %g", path,
                      double(s.OceanWavesTiling), double(oSettings.OceanWavesTiling));
        s.OceanWavesTiling = oSettings.OceanWavesTiling;
    }
    if (!std::isfinite(wind.x) || !std::isfinite(wind.y)) {
        Log::WarningF(LogCategory::kLoadSave, "File '%s': ocean wind is not a number, kept the previous one",
                      path);
        wind = vOceanWind;
    }
    // The updater may not be working on the values replaced here; only the
    // ocean's values are taken, the others are not this section's.
    while (IsOceanBusy())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
// Pastes each listed name into an assignment, so a setting added to the lists is taken over here
// without another line. Copying the whole structure would also write back settings that belong to
// other sections.
#define VANTILE_SCENE_OCEAN_TAKE_READ(Type, Name, construction) oSettings.Ocean##Name = s.Ocean##Name;
    VANTILE_SCENE_OCEAN_SETTINGS(VANTILE_SCENE_OCEAN_TAKE_READ)
    VANTILE_SCENE_OCEAN_READ_SETTINGS(VANTILE_SCENE_OCEAN_TAKE_READ)
#undef VANTILE_SCENE_OCEAN_TAKE_READ
    vOceanOrigin = origin;
    vOceanWind = wind;
    iOceanFlags = flags;
    // The saved name lacks the pack name, which is put in front before the lookup. A texture that
    // cannot be found only gives a warning, and loading goes on.
    if (!foamName.IsEmpty()) {
        Kernel *kernel = Kernel::GetInstance();
        String fullName = kernel->GetPackName();
        fullName += foamName;
        ResourceFactory *resources = kernel->GetResourceFactory();
        Resource *texture = resources != nullptr
                                ? resources->GetResource(Resource::kTypeTexture, fullName, String(), false)
                                : nullptr;
        if (texture != nullptr) {
            SetOceanFoamMap(static_cast<GFXTexture *>(texture));
            // Drops the reference from the lookup; the scene keeps its own through
            // SetOceanFoamMap.
            texture->Release();
        } else {
            Log::Warning(LogCategory::kLoadSave, "Could not load ocean foam texture");
        }
    }
    // Comes last because CreateOcean builds the reflector from the colours, fog and flags taken
    // over above. Its result is not passed on: the return value tells only whether the section was
    // closed properly.
    if (hasOcean != 0)
        CreateOcean(s.OceanGridSize, s.OceanUnitSize, s.OceanWavesTiling);
    return section.Close();
}

} // namespace Tovarin::EngineCore
