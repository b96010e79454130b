// Mesh subsets: the joints their skinned vertices name, and blending one
// subset's vertices between two others.
#include "foundation/Crc32.h"
#include "foundation/Math.h"
#include "foundation/String.h"
#include "foundation/Vector4.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXVertexBuffer.h"

#include <algorithm>

namespace Tovarin::EngineCore {

bool GFXMeshSubset::AddInfluencingJoint(String const &jointName)
{
    return AddInfluencingJoint(Crc32::Compute(jointName.GetBuffer(), 0));
}

void GFXMeshSubset::RemoveAllInfluencingJoints()
{
    aJoints.RemoveAll(true);
    iFlags &= ~kFlagInfluencingJoints;
}

namespace {

// The three buffers of a morph (this subset's, the source's, the target's),
// each distinct buffer locked once: this subset's for writing, and for
// reading too when it is also the source or the target, so that one lock
// serves both roles and the written vertices still reach the device.
class MeshSubsetMorphLocks
{
public:
    MeshSubsetMorphLocks(GFXVertexBuffer *self, GFXVertexBuffer *from, GFXVertexBuffer *to)
    {
        GFXVertexBuffer *const buffers[3] = {self, from, to};
        bool ok = self != nullptr && from != nullptr && to != nullptr;
        for (uint32_t i = 0; ok && i < 3; ++i) {
            bool repeated = false;
            for (uint32_t j = 0; j < i; ++j)
                repeated = repeated || buffers[j] == buffers[i];
            if (repeated)
                continue;
            bool const write = i == 0;
            bool const read = i != 0 || from == self || to == self;
            auto const mode = write && read ? GFXVertexBuffer::kLockReadWrite
                              : write       ? GFXVertexBuffer::kLockWrite
                                            : GFXVertexBuffer::kLockRead;
            ok = buffers[i]->Lock(mode, 0, 0, GFXVertexBuffer::kLockOptionNone);
            if (ok)
                aLocked[iLocked++] = buffers[i];
        }
        bAll = ok;
    }
    ~MeshSubsetMorphLocks()
    {
        for (uint32_t i = iLocked; i-- > 0;)
            aLocked[i]->Unlock();
    }
    MeshSubsetMorphLocks(MeshSubsetMorphLocks const &) = delete;
    MeshSubsetMorphLocks &operator=(MeshSubsetMorphLocks const &) = delete;

    bool AllLocked() const { return bAll; }

private:
    GFXVertexBuffer *aLocked[3] = {};
    uint32_t iLocked = 0;
    bool bAll = false;
};

} // namespace

bool GFXMeshSubset::Morph(GFXMeshSubset *from, GFXMeshSubset *to, float factor, bool positions, bool normals,
                          bool tangents, float absoluteDistance)
{
    if (from == nullptr || to == nullptr || pVB == nullptr || from->pVB == nullptr || to->pVB == nullptr)
        return false;
    uint32_t const n =
        std::min({pVB->GetVertexCount(), from->pVB->GetVertexCount(), to->pVB->GetVertexCount()});
    if (n == 0)
        return true;
    float const t = Math::Clamp(factor, 0.0f, 1.0f);
    // An attribute is blended only where all three formats hold it: a
    // format without it has no place for it in its vertices.
    GFXVertexBuffer const *const buffers[3] = {pVB, from->pVB, to->pVB};
    for (GFXVertexBuffer const *vb : buffers) {
        positions = positions && vb->HasPositionInfos();
        normals = normals && vb->HasNormalInfos();
    }

    if (positions || normals) {
        MeshSubsetMorphLocks const locks(pVB, from->pVB, to->pVB);
        if (locks.AllLocked()) {
            for (uint32_t i = 0; positions && i < n; ++i) {
                Vector3 const pf = from->pVB->GetPosition(i);
                Vector3 const pt = to->pVB->GetPosition(i);
                Vector3 p = pf + (pt - pf) * t;
                if (absoluteDistance > 0.0f) {
                    // At most that distance toward the target; the factor
                    // plays no part.
                    Vector3 const d = pt - pf;
                    p = d.IsNullEps() ? pf : pf + d * Math::Min(1.0f, absoluteDistance / d.Length());
                }
                pVB->SetPosition(i, p.x, p.y, p.z);
            }
            for (uint32_t i = 0; normals && i < n; ++i) {
                Vector3 const nf = from->pVB->GetNormal(i);
                Vector3 const nrm = nf + (to->pVB->GetNormal(i) - nf) * t;
                pVB->SetNormal(i, nrm.x, nrm.y, nrm.z);
            }
        }
    }
    if (tangents) {
        MeshSubsetMorphLocks const locks(GetTangentSpaceVB(), from->GetTangentSpaceVB(),
                                         to->GetTangentSpaceVB());
        bool const usable = locks.AllLocked() && pTangentSpaceVB->HasTangentSpaceInfos() &&
                            from->pTangentSpaceVB->HasTangentSpaceInfos() &&
                            to->pTangentSpaceVB->HasTangentSpaceInfos();
        uint32_t const count =
            usable ? std::min({n, pTangentSpaceVB->GetVertexCount(), from->pTangentSpaceVB->GetVertexCount(),
                               to->pTangentSpaceVB->GetVertexCount()})
                   : 0;
        for (uint32_t i = 0; i < count; ++i) {
            Vector4 const tf = from->pTangentSpaceVB->GetTangent(i);
            Vector4 const tt = to->pTangentSpaceVB->GetTangent(i);
            pTangentSpaceVB->SetTangent(i, tf.x + (tt.x - tf.x) * t, tf.y + (tt.y - tf.y) * t,
                                        tf.z + (tt.z - tf.z) * t, tf.w + (tt.w - tf.w) * t);
        }
    }
    return true;
}

} // namespace Tovarin::EngineCore
