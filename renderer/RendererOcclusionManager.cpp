/*
 * Decides which objects a camera can skip by counting, per object, how many query results in a row
 * showed no pixel. AddOccluder and AddQuery gather a frame's input in the camera's own data,
 * SubmitQueries turns it into one batch of box draws, and CollectResults later turns the answers
 * into the counters that IsOccluded reads. The camera's pending flag ties these together: while a
 * batch is only partly read, nothing is gathered or submitted for that camera. The manager itself
 * holds just the box, the settings and scratch lists for the batch being built.
 */
#include "renderer/RendererOcclusionManager.h"

#include "files/ResourceFactory.h"
#include "foundation/Math.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshGenerator.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "renderer/Renderer.h"

#include <cmath>

namespace Tovarin::EngineCore {

namespace {

constexpr uint32_t kOcclusionBoxEmissive = 0x203040FFu;
constexpr uint32_t kOcclusionBoxAmbient = 0x000000FFu;
// Keeps the shuffled index below the candidate count.
constexpr float kOcclusionShuffleMargin = 0.000001f;

// Forgets the camera's submission: what was read is done with.
void OcclusionResetReading(ObjectCameraAttributes::OcclusionData &data)
{
    // The query pool and the hidden counters are left alone, as both carry over to later frames.
    data.hSubmittedQueries.RemoveAll(false);
    data.iResumeIndex = 0;
    data.bHasOccluders = false;
    data.bResultsPending = false;
}

bool OcclusionDeviceSupportsQueries(GFXDevice const *device)
{
    return device != nullptr && device->GetCaps().occlusionQueries != 0;
}

// Drops from the camera's pool the queries the device no longer keeps for
// it (destroyed with the manager that made them, or copied from another
// camera's state).
void OcclusionDropDeadQueries(GFXDevice const &device, ObjectCameraAttributes::OcclusionData &data)
{
    // Packs the live queries to the front in place and then cuts the tail: if b is dead, a, b, c
    // becomes a, c. Writing never overtakes reading, since kept is at most i.
    Array<uintptr_t> &pool = data.aQueryPool;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < pool.GetCount(); ++i)
        if (device.HasOcclusionQuery(pool[i], &data))
            pool[kept++] = pool[i];
    while (pool.GetCount() > kept)
        pool.RemoveLast();
}

} // namespace

RendererOcclusionManager::RendererOcclusionManager(Renderer *owner) : pRenderer(owner)
{
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    if (factory == nullptr)
        return;
    // The box has side 1 and is centred on the origin, so a bounding box's centre and size are all
    // its model matrix needs. If it cannot be built, the mesh is released and left null, which
    // SubmitQueries checks for.
    pBoxMesh = static_cast<GFXMesh *>(factory->CreateTemporaryResource(Resource::kTypeMesh));
    if (pBoxMesh != nullptr) {
        GFXMeshSubset *subset = pBoxMesh->CreateSubset();
        if (subset == nullptr || !GFXMeshGenerator::GetInstance()->GenerateBox(
                                     subset, Vector3(1.0f, 1.0f, 1.0f), Vector3(0.0f, 0.0f, 0.0f))) {
            pBoxMesh->Release();
            pBoxMesh = nullptr;
        }
    }
    pBoxMaterial = static_cast<GFXMaterial *>(factory->CreateTemporaryResource(Resource::kTypeMaterial));
    if (pBoxMaterial != nullptr) {
        pBoxMaterial->SetEmissive(GFXColor().SetR8G8B8A8(kOcclusionBoxEmissive));
        pBoxMaterial->SetAmbient(GFXColor().SetR8G8B8A8(kOcclusionBoxAmbient));
        // Drawing both sides lets a box still yield pixels when the camera is inside it and sees
        // only its back faces.
        pBoxMaterial->SetDoubleSided(true);
        // A made material tests no depth; the boxes must, or every query
        // would count the pixels of the whole box.
        pBoxMaterial->SetUseDepthTest(true);
        pBoxMaterial->SetUseDepthWrite(bDebugDraw);
    }
}

RendererOcclusionManager::~RendererOcclusionManager()
{
    // Cameras that outlive the manager hold their queries' handles still;
    // the device no longer lists them as theirs, so none is used again.
    if (GFXDevice *device = pRenderer != nullptr ? pRenderer->GetDevice() : nullptr)
        device->DestroyOcclusionQueries(nullptr, this);
    if (pBoxMesh != nullptr)
        pBoxMesh->Release();
    if (pBoxMaterial != nullptr)
        pBoxMaterial->Release();
}

void RendererOcclusionManager::EnableDebugDraw(bool enable)
{
    if (enable == bDebugDraw)
        return;
    bDebugDraw = enable;
    if (pBoxMaterial != nullptr)
        pBoxMaterial->SetUseDepthWrite(enable);
}

bool RendererOcclusionManager::IsOccluded(ObjectCameraAttributes *camera, Object *object) const
{
    if (!bEnabled || camera == nullptr || object == nullptr)
        return false;
    // An object without a counter was visible or not tested, so it is not hidden. With the default
    // threshold of 1, the first result without pixels sets the counter to 1 and changes nothing;
    // the second makes it 2 and hides the object.
    uint32_t const *counter = camera->GetOcclusionData().hOccludedCounters.Get(object->GetSerial());
    return counter != nullptr && *counter > iOccludedFramesThreshold;
}

void RendererOcclusionManager::AddOccluder(ObjectCameraAttributes *camera, Object *) const
{
    // Only the fact that there was an occluder is kept, not which one. Without it SubmitQueries
    // makes no queries, as nothing could hide the candidates.
    if (camera != nullptr && !camera->GetOcclusionData().bResultsPending)
        camera->GetOcclusionData().bHasOccluders = true;
}

void RendererOcclusionManager::AddQuery(ObjectCameraAttributes *camera, Object *object) const
{
    // The same object may be listed twice; SubmitQueries passes over the second entry.
    if (camera != nullptr && object != nullptr && !camera->GetOcclusionData().bResultsPending)
        camera->GetOcclusionData().aCandidates.Add(object);
}

void RendererOcclusionManager::SetUpDeviceForBoxes()
{
    // Relies on SubmitQueries having checked the device, the mesh, its subset and the material. Of
    // the state changed here, SubmitQueries restores only the use of vertex and fragment programs,
    // so later drawing must set its own fog, lights and sources.
    GFXDevice *device = pRenderer->GetDevice();
    GFXMeshSubset *subset = pBoxMesh->GetSubsetAt(0);
    device->EnableFog(false);
    device->EnableProjectors(false);
    device->RemoveAllSkinMatrices();
    device->RemoveAllLights();
    device->RemoveAllProjectors();
    device->SetColorSource(nullptr);
    device->SetTangentSource(nullptr);
    device->SetLightMapSource(nullptr);
    device->SetLightMap(nullptr);
    device->SetMaterial(pBoxMaterial);
    device->ResetMaterialOverrides();
    device->SetPrimitiveType(GFXDevice::PrimitiveType(subset->GetPrimitiveType()));
    device->SetVertexSource(subset->GetVB());
    device->SetIndexSource(subset->GetIB());
    device->EnableVertexPrograms(false);
    device->EnableFragmentPrograms(false);
}

void RendererOcclusionManager::SubmitQueries(ObjectCameraAttributes *camera)
{
    if (camera == nullptr)
        return;
    ObjectCameraAttributes::OcclusionData &data = camera->GetOcclusionData();
    GFXDevice *device = pRenderer != nullptr ? pRenderer->GetDevice() : nullptr;
    if (!OcclusionDeviceSupportsQueries(device) || pBoxMesh == nullptr ||
        pBoxMesh->GetSubsetAt(0) == nullptr || pBoxMaterial == nullptr) {
        // The list holds plain object pointers, so it is emptied even when no query can be made.
        data.aCandidates.RemoveAll(false);
        return;
    }
    // The earlier batch is still being read, and its queries and their order must stay as they are
    // until CollectResults is done with it.
    if (data.bResultsPending)
        return;
    Array<Object *> &candidates = data.aCandidates;
    if (!bEnabled || !data.bHasOccluders || candidates.IsEmpty()) {
        // Nothing counts as occluded next frame.
        data.hOccludedCounters.RemoveAll(false);
        candidates.RemoveAll(false);
        return;
    }

    uint32_t const n = candidates.GetCount();
    if (device->GetCaps().shuffleOcclusionQueries != 0)
        for (uint32_t i = 0; i < n; ++i) {
            // Swaps each entry with a random one; the order decides who goes without a query if
            // the loop below stops early. Above 32 candidates a float can no longer hold n minus
            // the margin and rounds back to n, so an index of n is replaced by the last one.
            auto const j = uint32_t(Math::Rand(float(n) - kOcclusionShuffleMargin));
            Object *swap = candidates[i];
            candidates[i] = candidates[j < n ? j : n - 1];
            candidates[j < n ? j : n - 1] = swap;
        }

    // Must come before the pool is used below, or a dead query could be handed out again.
    OcclusionDropDeadQueries(*device, data);
    // Read before SetUpDeviceForBoxes switches both off, so that they can be restored after the
    // batch.
    bool const vertexPrograms = device->UseVertexPrograms();
    bool const fragmentPrograms = device->UseFragmentPrograms();
    SetUpDeviceForBoxes();

    aQueryIds.RemoveAll(false);
    aQueryMatrices.RemoveAll(false);
    // The limit is a full size while the bounding sphere gives a radius: the default 9999 lets
    // radii up to 4999.5 through. Larger objects get no query, and so lose their counter below and
    // are never hidden.
    float const maxRadius = fOccludeeMaxSize * 0.5f;
    for (uint32_t i = 0; i < n; ++i) {
        Object *object = candidates[i];
        if (object->GetBoundingSphere().GetRadius() > maxRadius ||
            data.hSubmittedQueries.Contains(object->GetSerial()))
            continue;
        // The number of queries already listed is also the next free place in the pool. With three
        // pooled queries, the first three objects reuse them and the fourth creates one, which
        // stays in the pool for later frames.
        uint32_t const slot = data.hSubmittedQueries.GetCount();
        uintptr_t query = 0;
        if (slot < data.aQueryPool.GetCount())
            query = data.aQueryPool[slot];
        else {
            if (!device->CreateOcclusionQuery(query, &data, this) ||
                data.aQueryPool.Add(query) == Array<uintptr_t>::kInvalidIndex)
                break;
        }
        Box const &box = object->GetBoundingBox();
        Matrix44 model;
        model.CreateTranslationScale(box.GetCenter(), box.GetSize());
        // The three lists stay in step: an entry that cannot be listed
        // whole ends the submission.
        if (aQueryIds.Add(query) == Array<uintptr_t>::kInvalidIndex)
            break;
        if (aQueryMatrices.Add(model) == Array<Matrix44>::kInvalidIndex ||
            !data.hSubmittedQueries.Add(object->GetSerial(), query)) {
            // Undoes a half-listed entry. If the matrix could not be added, only the id is taken
            // back; if the hash table refused, the matrix list is one longer and loses its last
            // entry too.
            aQueryIds.RemoveLast();
            if (aQueryMatrices.GetCount() > aQueryIds.GetCount())
                aQueryMatrices.RemoveLast();
            break;
        }
    }
    // Taking the address of the first element needs a list that is not empty, which it can be when
    // every candidate was too large.
    if (!aQueryIds.IsEmpty())
        device->SubmitInstancedOcclusionQueries(aQueryIds.GetCount(), &aQueryMatrices[0], &aQueryIds[0]);

    device->SetUseVertexPrograms(vertexPrograms);
    device->SetUseFragmentPrograms(fragmentPrograms);
    // Counters of objects no longer tested would never change again.
    IntegerHashTable64<uint32_t> &counters = data.hOccludedCounters;
    // Runs from the end so that removing an entry does not disturb the ones still to be visited.
    for (uint32_t i = counters.GetCount(); i-- > 0;)
        if (!data.hSubmittedQueries.Contains(*counters.GetKeyAt(i)))
            counters.RemoveAt(i);
    candidates.RemoveAll(false);
}

void RendererOcclusionManager::CollectResults(ObjectCameraAttributes *camera)
{
    if (camera == nullptr)
        return;
    ObjectCameraAttributes::OcclusionData &data = camera->GetOcclusionData();
    // Candidates a frame listed but never submitted (it drew no opaque
    // shape) would pile up, with objects that may be gone since.
    data.aCandidates.RemoveAll(false);
    GFXDevice *device = pRenderer != nullptr ? pRenderer->GetDevice() : nullptr;
    // With nothing to read, the reset also clears the occluder flag, so each frame has to report
    // its occluders anew.
    if (!OcclusionDeviceSupportsQueries(device) || data.hSubmittedQueries.IsEmpty()) {
        OcclusionResetReading(data);
        return;
    }
    // OpenGL may hold commands back in its queue; without a flush the queries might never be
    // reported as ready.
    if (device->GetDriver() == GFXDevice::kDriverOpenGL)
        device->Flush(false);
    IntegerHashTable64<uint32_t> &counters = data.hOccludedCounters;
    uint32_t const count = data.hSubmittedQueries.GetCount();
    // Continues where the last call stopped. If the third of five queries is not ready, index 2 is
    // stored and the next call starts there, so the first two results are not counted twice.
    for (uint32_t i = data.iResumeIndex; i < count; ++i) {
        uintptr_t const query = *data.hSubmittedQueries.GetAt(i);
        // A query destroyed since it was submitted has no result to give:
        // the rest of the submission is given up.
        if (!device->HasOcclusionQuery(query, &data))
            break;
        uint32_t pixels = 0;
        if (!device->CheckOcclusionQuery(query, pixels)) {
            data.iResumeIndex = i;
            data.bResultsPending = true;
            return;
        }
        uint64_t const key = *data.hSubmittedQueries.GetKeyAt(i);
        // A single visible pixel ends the run: the counter is removed, and a later result without
        // pixels starts again from 1.
        if (pixels != 0)
            counters.Remove(key);
        else if (uint32_t *counter = counters.Get(key))
            ++*counter;
        else
            counters.Add(key, 1u);
    }
    OcclusionResetReading(data);
}

void RendererOcclusionManager::DrawObjectAABox(Object *object)
{
    GFXDevice *device = pRenderer != nullptr ? pRenderer->GetDevice() : nullptr;
    if (device == nullptr || object == nullptr)
        return;
    Box const &box = object->GetBoundingBox();
    Vector3 size = box.GetSize();
    // Absolute sizes keep a box with a negative extent from being drawn mirrored.
    size = Vector3(std::fabs(size.x), std::fabs(size.y), std::fabs(size.z));
    Matrix44 model;
    model.CreateTranslationScale(box.GetCenter(), size);
    Matrix44 inverse;
    inverse.SetInverse(model);
    // Only the model matrix is set here. The box's vertex and index sources and its material must
    // already be on the device, as SetUpDeviceForBoxes leaves them.
    device->SetModelMatrix(model, &inverse);
    device->Draw(false, false, false, 1.0f, 0.0f, 1.0f);
}

} // namespace Tovarin::EngineCore
