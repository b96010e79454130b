/*
 * Bakes a scene's static lights into the vertex colours of one mesh subset. ComputeVertexColors
 * checks and locks the buffers, lets PreLitSelect pick the lights that can reach the object, and
 * then adds up PreLitStrength for each vertex and light. Selection works on the whole object
 * through its bounding sphere, while strength works on single vertices in global space. The
 * colours are gathered in an array first and written to the buffer at the end.
 */
#include "foundation/GFXColor.h"
#include "foundation/Math.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "object/Object.h"
#include "object/attributes/ObjectLightAttributes.h"
#include "scene/Scene.h"
#include "scene/SceneGeometryAccess.h"
#include "scene/SceneLightmapManager.h"

namespace Tovarin::EngineCore {

namespace {

constexpr uint32_t kPreLitLightCache = 2;
// Faces turned this little towards a light get nothing from it.
constexpr float kPreLitMinFacing = 0.001f;
// Floors of the complex attenuation terms when finding a light's reach.
constexpr float kPreLitMinLinear = 0.001f;
constexpr float kPreLitMinCutoff = 0.001f;
// Below this the square term is treated as absent, because the general formula for the reach
// divides by it.
constexpr float kPreLitMinSquare = 1e-6f;

// One light that reaches the object: its world position (point) or
// direction (directional) and the squared distance it reaches.
struct PreLitLight
{
    Object const *pObject = nullptr;
    ObjectLightAttributes const *pLight = nullptr;
    Vector3 vReference{0.0f, 0.0f, 0.0f};
    float fReach2 = 0.0f;
};

// The light's own parent decides which objects it may light. The three restrictions are tried in
// order and the first one set decides alone. A light without a parent passes none of them and
// reaches objects only when it is unrestricted.
bool PreLitScopeAdmits(Object const *lightObject, ObjectLightAttributes const *light, Object const *object)
{
    Object const *parent = lightObject->GetParent();
    bool const isParent = parent == object;
    bool const inGroup = parent != nullptr && parent->IsAncestorOf(object);
    if (light->DoAffectParentOnly())
        return isParent;
    if (light->DoAffectGroupOnly())
        return inGroup;
    if (light->DoAffectGroupAndParentOnly())
        return isParent || inGroup;
    return true;
}

// Whether a static light of the scene may light the object at all, with
// what it needs per vertex.
bool PreLitSelect(Object const *lightObject, Object const *object, uint16_t lightMask, PreLitLight &out)
{
    ObjectLightAttributes const *light = lightObject->GetLightAttributes();
    // The light's clip mask and the object's light mask need at least one bit in common, so an
    // object with a mask of 0 gets no baked light.
    if (light == nullptr || !lightObject->IsVisible() || (light->GetClipMask().GetBits() & lightMask) == 0)
        return false;
    if (!light->IsActive() || !light->DoAffectObjects() || light->IsDynamic())
        return false;
    GFXColor const &colour = light->GetColor();
    // A light whose colour is black in 8 bits per channel would add nothing, so it is dropped
    // before the costlier tests.
    if (colour.GetR8G8B8() == 0 || !PreLitScopeAdmits(lightObject, light, object))
        return false;
    out.pObject = lightObject;
    out.pLight = light;
    if (light->IsDirectional()) {
        out.vReference = lightObject->GetTransform().GetDirection(Transform::kSpaceGlobal);
        // A directional light has no reach, and PreLitStrength returns before it would read this
        // value.
        out.fReach2 = 0.0f;
        return true;
    }
    float const r = light->GetRange();
    Sphere const &sphere = object->GetBoundingSphere();
    float const radius = sphere.GetRadius();
    float const d2 = lightObject->SqrDistTo(sphere.GetCenter());
    if (!light->UseComplexAttenuation()) {
        // Compares the squared distance with the squared sum of the radii, which avoids a square
        // root. For a range of 10 and an object radius of 2, the light must lie less than 12 away,
        // so d2 must be below 144.
        if (!(d2 < (radius + r) * (radius + r)))
            return false;
        out.fReach2 = r * r;
    } else {
        // The reach t solves a t² + b t = r / c, and the positive root is taken. With r = 10, a =
        // 1, b = 15 and c = 0.1, r / c is 100, the root term is 25 and t is (25 - 15) / 2 = 5.
        // Check: 10 / (5 x (15 + 5)) = 0.1. The floors on b and c keep the divisions away from
        // zero.
        float const a = Math::Max(light->GetComplexSquareAttenuation(), 0.0f);
        float const b = Math::Max(light->GetComplexLinearAttenuation(), kPreLitMinLinear);
        float const c = Math::Max(light->GetComplexAttenuationCutoff(), kPreLitMinCutoff);
        // The distance at which r / (t (b + a t)) falls to c.
        float const t =
            a >= kPreLitMinSquare ? (Math::Sqrt(b * b + 4.0f * a * r / c) - b) / (2.0f * a) : (r / c) / b;
        if (!(Math::Sqrt(d2) - radius < t))
            return false;
        out.fReach2 = t * t;
    }
    out.vReference = lightObject->GetTransform().GetTranslation(Transform::kSpaceGlobal);
    return true;
}

// The share of a light's colour one vertex receives; 0 for none.
float PreLitStrength(PreLitLight const &lit, Vector3 const &p, Vector3 const &n)
{
    ObjectLightAttributes const *light = lit.pLight;
    bool const facingIgnored = light->DoUseAttenuationOnly();
    if (light->IsDirectional()) {
        // The reference is the direction the light shines in, so it is negated to point back at
        // the light. For unit vectors the product is the cosine of the angle between them.
        float const f = facingIgnored ? 1.0f : n.DotProduct(-lit.vReference);
        return f > kPreLitMinFacing ? f : 0.0f;
    }
    float const d2 = lit.pObject->SqrDistTo(p);
    // The sphere test in PreLitSelect lets an object in as a whole, so single vertices may still
    // lie beyond the reach.
    if (!(d2 < lit.fReach2))
        return 0.0f;
    float const d = Math::Sqrt(d2);
    float const r = light->GetRange();
    float f = 1.0f;
    if (!facingIgnored) {
        f = n.DotProduct((lit.vReference - p).Normalized());
        if (f <= kPreLitMinFacing)
            return 0.0f;
    }
    if (light->UseComplexAttenuation()) {
        float const att =
            r / (d * (light->GetComplexLinearAttenuation() + d * light->GetComplexSquareAttenuation()));
        // Light at or below the cutoff is dropped entirely instead of fading on. The cutoff is
        // compared before the facing factor is applied.
        return att > light->GetComplexAttenuationCutoff() ? att * f : 0.0f;
    }
    // Lies between 0 and 1, because d is below the range here. Halfway out, the stronger falloff
    // leaves 0.25 of the light and the normal one 0.75.
    float const q = d / r;
    return light->UseStrongerAttenuation() ? (1.0f - q) * (1.0f - q) * f : (1.0f - q * q) * f;
}

} // namespace

bool SceneLightmapManager::ComputeVertexColors(uint32_t objectID, uint32_t subset)
{
    Object *object = pScene != nullptr ? pScene->GetObjectWithID(objectID) : nullptr;
    if (object == nullptr)
        return false;
    // Comes before the mesh, the bounding sphere and the transform are read below.
    object->Update(false);
    SceneGeometryAccess const &access = SceneGeometryAccess::Get();
    if ((object->GetType() & Object::kTypeShape) == 0 || !access.HasMesh(object) ||
        subset >= access.GetSubsetCount(object))
        return false;
    GFXVertexBuffer *source = access.GetSubsetVB(object, subset);
    GFXVertexBuffer *colours = access.GetColorVB(object, subset);
    GFXMaterial const *material = access.GetMaterial(object, subset);
    // Both buffers must have the same number of vertices, because one index is used to read the
    // position and write the colour. A buffer already locked in the other mode is refused.
    if (source == nullptr || colours == nullptr || material == nullptr ||
        !material->IsPreLightingReceiver() || source->GetVertexCount() != colours->GetVertexCount() ||
        source->IsLockedForWriting() || colours->IsLockedForReading())
        return false;
    // Buffers the caller already locked in the right mode stay as they are.
    bool const lockSource = !source->IsLockedForReading();
    // These two flags remember which locks are taken here, so that the end of the method releases
    // only those and leaves the caller's in place.
    bool const lockColours = !colours->IsLockedForWriting();
    if (lockSource && !source->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone))
        return false;
    if (lockColours && !colours->Lock(GFXVertexBuffer::kLockWrite, 0, 0, GFXVertexBuffer::kLockOptionNone)) {
        if (lockSource)
            source->Unlock();
        return false;
    }
    // The lights are filtered once for the whole object, so the vertex loop only visits those that
    // passed.
    Array<PreLitLight> lights;
    uint16_t const lightMask = access.GetLightMask(object);
    Scene::ObjectCache const &cache = pScene->GetFastAccessCache(kPreLitLightCache);
    for (uint32_t i = 0; i < cache.GetCount(); ++i) {
        PreLitLight lit;
        if (PreLitSelect(*cache.GetAt(i), object, lightMask, lit))
            lights.Add(lit);
    }
    // What a vertex shows with no light on it: the material's own glow plus its share of the
    // scene's ambient light.
    GFXColor const base = material->GetEmissive() + material->GetAmbient() * pScene->GetAmbientColor();
    Array<GFXColor> result;
    uint32_t const count = source->GetVertexCount();
    // When the memory cannot be had, both loops are skipped, the colour buffer keeps its contents,
    // the locks are still released and the result is false.
    bool const ok = result.Reserve(count);
    for (uint32_t i = 0; ok && i < count; ++i) {
        Vector3 p = source->GetPosition(i);
        Vector3 n = source->GetNormal(i);
        object->GetTransform().LocalToGlobal(p, true, true, true, true);
        object->GetTransform().LocalToGlobal(n, false, true, true, true);
        // The transform may change the normal's length, and the facing product is a cosine only
        // for unit vectors.
        n.Normalize();
        GFXColor colour = base;
        for (uint32_t k = 0; k < lights.GetCount(); ++k) {
            float const strength = PreLitStrength(lights[k], p, n);
            if (!(strength > 0.0f))
                continue;
            GFXColor const c = (material->GetDiffuse() * lights[k].pLight->GetColor()) * strength;
            // A subtractive light takes its share away from the colour built up so far.
            if (lights[k].pLight->IsSubtractive())
                colour -= c;
            else
                colour += c;
        }
        result.Add(colour);
    }
    for (uint32_t i = 0; ok && i < count; ++i)
        colours->SetColorRGB(i, result[i]);
    if (lockColours)
        colours->Unlock();
    if (lockSource)
        source->Unlock();
    return ok;
}

} // namespace Tovarin::EngineCore
