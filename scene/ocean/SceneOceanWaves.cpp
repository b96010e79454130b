// The ocean's waves: the random initial spectrum, its evolution and
// transform on the ocean updater, and the per-frame update of the surface.
#include "scene/Scene.h"

#include "foundation/Math.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "graphics/resources/ImageUtils.h"
#include "kernel/Kernel.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "object/attributes/ObjectReflectorAttributes.h"
#include "scene/SceneOceanUpdater.h"
#include "scene/ocean/IFFTransform.h"
#include "scene/ocean/SceneOceanRandom.h"
#include "scene/ocean/SceneOceanShared.h"

#include <cmath>

namespace Tovarin::EngineCore {

namespace {

// Gravity enters twice: in the longest wave the wind raises (v * v / g) and in each wave's angular
// frequency, sqrt(g * k).
constexpr float kSceneOceanGravity = 9.81f;
constexpr float kSceneOceanTwoPi = 6.2831854820251465f;
constexpr float kSceneOceanPi = 3.14159265358979323846f;
// Shorter wave vectors, which are the longest waves, get no energy. The cut also keeps k = 0 at
// the grid's centre out of the division by k to the fourth.
constexpr float kSceneOceanMinWaveNumber = 0.1f;
// Share of the grid's side, measured from the camera, over which the wave height fades to nothing.
constexpr float kSceneOceanFadeSpan = 0.75f;

// One normally distributed value by the polar method; the second value of
// the pair is dropped.
float SceneOceanGaussian()
{
    float x1 = 0.0f;
    float w = 0.0f;
    do {
        // Draw gives 0 to 32767, so dividing by 32768 and stretching yields a value from -1 up to
        // but not including 1. The pair is a point in that square, kept only when it falls inside
        // the unit circle.
        x1 = float(SceneOceanRandom::Draw()) * (1.0f / 32768.0f) * 2.0f - 1.0f;
        float const x2 = float(SceneOceanRandom::Draw()) * (1.0f / 32768.0f) * 2.0f - 1.0f;
        w = x1 * x1 + x2 * x2;
        // w = 0 has no logarithm: draw again as for w >= 1.
    } while (w >= 1.0f || w == 0.0f);
    // For x1 = x2 = 0.5, w is 0.5, the root is sqrt(2.773) = 1.665 and the result is 0.83.
    return x1 * std::sqrt(-2.0f * std::log(w) / w);
}

// The Phillips spectrum of wave vector (kx, kz) for the wind, exponent 2
// and scale 1.
float SceneOceanPhillips(float kx, float kz, Vector2 const &wind)
{
    float const k = std::sqrt(kx * kx + kz * kz);
    if (k < kSceneOceanMinWaveNumber)
        return 0.0f;
    float const v = std::sqrt(wind.x * wind.x + wind.y * wind.y);
    // Without wind there is no direction to align with and no wave: a calm
    // sea rather than 0 / 0.
    if (!(v > 0.0f))
        return 0.0f;
    // A wind of 9.81 along x gives lw = 9.81. For the wave vector (1, 0), kl is then 9.81, the
    // exponential 0.99 and the alignment 1, so the result is 0.99.
    float const lw = v * v / kSceneOceanGravity;
    float const kl = k * lw;
    // The cosine between wave and wind. It is squared below, so waves with and against the wind
    // weigh the same and those across it vanish.
    float const along = -(kx * wind.x + kz * wind.y) / (k * v);
    return std::exp(-1.0f / (kl * kl)) / (k * k * k * k) * (along * along);
}

// Sine of x in [-pi, pi] by a parabola and one refinement.
float SceneOceanFastSin(float x)
{
    // At pi / 2 the parabola already gives 2 - 1 = 1 and the second step adds nothing. At pi / 6
    // it gives 0.5556 and the refinement takes off 0.0556, leaving 0.5. Outside [-pi, pi] the
    // parabola runs away, so callers wrap the angle first.
    float const y = 1.2732395f * x - 0.4052847f * x * std::fabs(x);
    return y + 0.225f * (y * std::fabs(y) - y);
}

} // namespace

// Fills the two tables that stay fixed while the waves run: the random start amplitudes and the
// angular frequencies. UpdateOceanPrimaryData only reads them, so a change of wind, tiling or grid
// size shows up only after they are filled again.
bool Scene::CreateOceanSpectra()
{
    uint32_t const n = oSettings.OceanGridSize;
    uint32_t const count = n * n;
    if (Memory::New(pOceanHeightTransform) == nullptr || !Memory::AllocArray(count, pOceanInitialSpectrum) ||
        !Memory::AllocArray(count, pOceanCurrentSpectrum) ||
        !Memory::AllocArray(count, pOceanAngularFrequencies) || !pOceanHeightTransform->Initialize(int(n)))
        return false;
    float const half = float(n) * 0.5f;
    float const step = kSceneOceanTwoPi / oSettings.OceanWavesTiling;
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t j = 0; j < n; ++j) {
            // Indices are centred: with n = 64, i runs from -32 to 31 steps and i = 32 is wave
            // number 0.
            float const kx = (float(i) - half) * step;
            float const kz = (float(j) - half) * step;
            float const s = std::sqrt(SceneOceanPhillips(kx, kz, vOceanWind) * 0.5f);
            // The two draws are named so that their order is fixed, which it would not be as
            // arguments of one call. They are made even where s is 0, so the random numbers a cell
            // receives do not depend on the wind.
            float const g1 = SceneOceanGaussian();
            float const g2 = SceneOceanGaussian();
            pOceanInitialSpectrum[i * n + j] = Vector2(g1 * s, g2 * s);
            // The deep-water relation: a wave number of 1 turns at sqrt(9.81) = 3.13 radians per
            // unit of wave time.
            pOceanAngularFrequencies[i * n + j] =
                std::sqrt(kSceneOceanGravity * std::sqrt(kx * kx + kz * kz));
        }
    }
    return true;
}

// Evolves the start spectrum to the current wave time, transforms it into heights, then derives
// the normal map from the same spectrum. Missing buffers skip their step, but the busy flag is
// cleared in each case.
void Scene::UpdateOceanPrimaryData(Vector3 const &)
{
    uint32_t const n = oSettings.OceanGridSize;
    uint32_t const count = n * n;
    // Read once, so that the whole spectrum belongs to one moment even if UpdateOcean moves the
    // time on.
    float const t = fOceanWaveTime;
    if (pOceanInitialSpectrum != nullptr && pOceanCurrentSpectrum != nullptr &&
        pOceanAngularFrequencies != nullptr) {
        for (uint32_t e = 0; e < count; ++e) {
            // Pairs each cell with the one counted from the end: with n = 4, cell 1 goes with cell
            // 14.
            uint32_t const m = count - 1 - e;
            // fmod leaves the phase between -2 pi and 2 pi; one turn added or taken off brings it
            // into the range SceneOceanFastSin needs.
            float phase = float(std::fmod(pOceanAngularFrequencies[e] * t, kSceneOceanTwoPi));
            if (phase > kSceneOceanPi)
                phase -= kSceneOceanTwoPi;
            else if (phase < -kSceneOceanPi)
                phase += kSceneOceanTwoPi;
            float const sine = SceneOceanFastSin(phase);
            // The cosine is the sine a quarter turn ahead. A phase near pi would reach 1.5 pi, so
            // it is wrapped once more.
            float shifted = phase + kSceneOceanPi * 0.5f;
            if (shifted > kSceneOceanPi)
                shifted -= kSceneOceanTwoPi;
            float const cosine = SceneOceanFastSin(shifted);
            Vector2 const &h0 = pOceanInitialSpectrum[e];
            Vector2 const &h0m = pOceanInitialSpectrum[m];
            // As complex numbers this is h0 turned forward by the phase plus the conjugate of h0m
            // turned back by it, written out as real and imaginary parts.
            pOceanCurrentSpectrum[e] = Vector2((h0.x + h0m.x) * cosine - (h0.y + h0m.y) * sine,
                                               (h0.x - h0m.x) * sine + (h0.y - h0m.y) * cosine);
        }
    }
    if (pOceanHeightTransform != nullptr && pOceanCurrentSpectrum != nullptr) {
        pOceanHeightTransform->SetSource(pOceanCurrentSpectrum);
        if (pOceanHeightTransform->Execute())
            pOceanHeightTransform->Normalize(0.0f);
    }
    ComputeOceanSlopes();
    // Cleared last: while the flag is set, UpdateOcean keeps away from the heights and normal map
    // pixels written here.
    SetOceanBusy(false);
}

// Scales the current spectrum by the wave number along each axis, transforms both results and
// packs them as normals. It returns false with the pixels unchanged when a buffer is missing, as
// without a normal map, or when a transform fails.
bool Scene::ComputeOceanSlopes()
{
    if (pOceanNormalMapPixels == nullptr || pOceanCurrentSpectrum == nullptr ||
        aOceanSlopeSpectra[0] == nullptr || aOceanSlopeSpectra[1] == nullptr ||
        aOceanSlopeTransforms[0] == nullptr || aOceanSlopeTransforms[1] == nullptr)
        return false;
    uint32_t const n = oSettings.OceanGridSize;
    float const half = float(n) * 0.5f;
    // Wave numbers here are per grid cell, not per tiling as in CreateOceanSpectra: with n = 64
    // they run from -pi to just under pi.
    float const step = kSceneOceanTwoPi / float(n);
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t j = 0; j < n; ++j) {
            uint32_t const e = i * n + j;
            float const kx = step * (float(i) - half);
            float const kz = step * (float(j) - half);
            Vector2 const &h = pOceanCurrentSpectrum[e];
            aOceanSlopeSpectra[0][e] = Vector2(kx * h.x, -kx * h.y);
            aOceanSlopeSpectra[1][e] = Vector2(kz * h.x, -kz * h.y);
        }
    }
    IFFTransform &slopeX = *aOceanSlopeTransforms[0];
    IFFTransform &slopeZ = *aOceanSlopeTransforms[1];
    slopeX.SetSource(aOceanSlopeSpectra[0]);
    slopeZ.SetSource(aOceanSlopeSpectra[1]);
    if (!slopeX.Execute() || !slopeZ.Execute())
        return false;
    float const *xs = slopeX.GetValues();
    float const *zs = slopeZ.GetValues();
    for (uint32_t e = 0; e < n * n; ++e) {
        // The fixed 1 keeps the vector from having zero length, so normalizing always has a
        // direction to work with.
        Vector3 const v = Vector3(zs[e], xs[e], 1.0f).Normalized();
        unsigned char *pixel = pOceanNormalMapPixels + size_t(e) * 4;
        // Maps -1..1 to 1..255, so a flat spot becomes 128, 128, 255. The fourth byte is left as
        // it was.
        pixel[0] = static_cast<unsigned char>(int(v.x * 127.0f + 128.0f));
        pixel[1] = static_cast<unsigned char>(int(v.y * 127.0f + 128.0f));
        pixel[2] = static_cast<unsigned char>(int(v.z * 127.0f + 128.0f));
    }
    // The smaller levels follow the first, each half the previous.
    unsigned char *level = pOceanNormalMapPixels;
    // Levels lie back to back in one buffer. With n = 4 they start at bytes 0, 64 and 80, so the
    // buffer must hold 84 bytes.
    for (uint32_t size = n; size > 1; size /= 2) {
        unsigned char *next = level + size_t(size) * size * 4;
        ImageUtils::Resample(size, size, 4, level, size / 2, size / 2, next);
        level = next;
    }
    return true;
}

// Per-frame step: places the reflector, advances the time and, once the updater is done, shows its
// last results and asks for the next ones. What is drawn is therefore one updater pass behind.
void Scene::UpdateOcean(float dt)
{
    GFXVertexBuffer *vb = GetOceanVertexBuffer();
    if (vb == nullptr)
        return;
    if (SceneOceanUsesPerPixelForm() != vb->HasNormalInfos()) {
        // The device's shading changed: the surface is made again for it,
        // with its foam.
        GFXTexture *foam = pOceanFoamMap;
        // This reference keeps the foam map alive while the ocean is made again. The Release below
        // pairs with it whether CreateOcean succeeds or not.
        if (foam != nullptr)
            foam->AddRef();
        if (CreateOcean(oSettings.OceanGridSize, oSettings.OceanUnitSize, oSettings.OceanWavesTiling)) {
            SetOceanFoamMap(foam);
            UpdateOcean(dt);
        }
        if (foam != nullptr)
            foam->Release();
        return;
    }
    Object *camera = pActiveCamera;
    if (camera == nullptr)
        return;
    Vector3 const c = camera->GetTransform().GetTranslation(Transform::kSpaceGlobal);
    if (pOceanReflector != nullptr) {
        Transform &transform = pOceanReflector->GetTransform();
        transform.SetTranslation(
            Vector3(vOceanOrigin.x, vOceanOrigin.y + oSettings.OceanReflectorOffset, vOceanOrigin.z),
            Transform::kSpaceGlobal);
        // The plane is turned to the side the camera is on; a camera exactly at water height
        // counts as above.
        SceneOceanSetReflectorRotation(pOceanReflector,
                                       c.y >= vOceanOrigin.y ? -Math::kHalfPi : Math::kHalfPi);
        if (ObjectReflectorAttributes *reflector = pOceanReflector->GetReflectorAttributes()) {
            if (ObjectCameraAttributes const *lens = camera->GetCameraAttributes())
                reflector->SetRefractionClipMax(lens->GetClipMax());
            reflector->SetReflectionPlaneDistanceMax(oSettings.OceanReflectedObjectsMaxSurfaceDistance);
        }
    }
    // Advanced before the busy check, so a slow updater makes the waves coarser in time but not
    // slower.
    fOceanWaveTime = fOceanWaveTime + dt * oSettings.OceanWavesWindSpeed;
    if (IsOceanBusy())
        return;
    float const u = oSettings.OceanUnitSize;
    // The origin follows the camera in jumps of two grid units: with u = 10, a camera at 47 gives
    // 40 and one at -47 gives -40. Whole steps let the height field shift by whole cells, so waves
    // stay put in the world.
    vOceanOrigin.x = c.x - std::fmod(c.x, 2.0f * u);
    vOceanOrigin.z = c.z - std::fmod(c.z, 2.0f * u);
    if (Math::IsNullEps(oSettings.OceanWavesWindSpeed, kSceneOceanEpsilon))
        return;
    uint32_t const n = oSettings.OceanGridSize;
    if (pOceanNormalMapPixels != nullptr && pOceanNormalMap != nullptr) {
        // Must match the chain ComputeOceanSlopes writes: n = 4 gives 3 levels.
        uint16_t levels = 1;
        for (uint32_t size = n; size > 1; size /= 2)
            ++levels;
        pOceanNormalMap->UpdateData(pOceanNormalMapPixels, 0, 0, 0, uint16_t(n), uint16_t(n), 1, levels);
    }
    // Lock is tested last, so the buffer is locked only when vertices will be written and
    // unlocked.
    if (std::fabs(oSettings.OceanWavesAmplitude) >= kSceneOceanEpsilon && pOceanHeightTransform != nullptr &&
        vb->Lock(GFXVertexBuffer::kLockWrite, 0, 0, GFXVertexBuffer::kLockOptionNone)) {
        UpdateOceanVertices(c, camera);
        vb->Unlock();
    }
    // Comes last because the updater's pass rewrites the heights and pixels used above.
    if (SceneOceanUpdater *updater = Kernel::GetInstance()->GetSceneOceanUpdater())
        updater->PushScene(this, c);
}

// Expects the vertex buffer to be locked by the caller. Heights are set for the whole grid first,
// since the normals in the second loop read the neighbours' new positions.
void Scene::UpdateOceanVertices(Vector3 const &c, Object const *camera)
{
    GFXVertexBuffer *vb = GetOceanVertexBuffer();
    uint32_t const n = oSettings.OceanGridSize;
    float const u = oSettings.OceanUnitSize;
    float const amplitude = oSettings.OceanWavesAmplitude;
    // With n = 64 and u = 1 the waves are flat from 48 units away. The distance includes the
    // camera's height above the origin.
    float const r = 1.0f / (kSceneOceanFadeSpan * float(n) * u);
    Vector3 const d = c - vOceanOrigin;
    // The height field scrolls with the grid: the grid's offset in steps,
    // brought into 0..n-1.
    // Done in floats: a far camera's step count does not fit an integer.
    auto const wrap = [n](float value) {
        // Catches a grid unit of 0, where the division gives infinity or no number.
        if (!std::isfinite(value))
            return 0u;
        // An origin of -40 with u = 10 is -4 steps, which becomes 60 for n = 64.
        float const steps = std::fmod(std::trunc(value), float(n));
        return uint32_t(steps < 0.0f ? steps + float(n) : steps) % n;
    };
    uint32_t const ox = wrap(vOceanOrigin.x / u);
    uint32_t const oz = wrap(vOceanOrigin.z / u);
    float const *heights = pOceanHeightTransform->GetValues();
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t j = 0; j < n; ++j) {
            uint32_t const v = i * n + j;
            Vector3 const p = vb->GetPosition(v);
            float const f = Math::Max(0.0f, 1.0f - (d - Vector3(p.x, 0.0f, p.z)).Length() * r);
            float const h = heights[((i + ox) % n) * n + (j + oz) % n];
            // Heights are taken around 0.5: h = 0.75 with amplitude 2 and fade 0.5 gives y = 0.25.
            vb->SetPosition(v, p.x, (h - 0.5f) * amplitude * f, p.z);
        }
    }
    if (n < 3)
        return;
    bool const normals = vb->HasNormalInfos();
    Vector3 const zAxis = camera->GetTransform().GetZAxis(Transform::kSpaceParent);
    GFXDevice const *device = Kernel::GetInstance()->GetGFXDevice();
    bool const bgra = device != nullptr && device->GetCaps().bgraVertexColors != 0;
    // The outer ring has no neighbour on one side, so its normals and colours are not written
    // here.
    for (uint32_t i = 1; i + 1 < n; ++i) {
        for (uint32_t j = 1; j + 1 < n; ++j) {
            uint32_t const v = i * n + j;
            // The step along z crossed with the step along x points up: a flat surface gives (0,
            // 1, 0).
            Vector3 const m =
                (vb->GetPosition(v + 1) - vb->GetPosition(v - 1))
                    .Normalized()
                    .CrossProduct((vb->GetPosition(v + n) - vb->GetPosition(v - n)).Normalized());
            if (normals) {
                vb->SetNormal(v, m.x, m.y, m.z);
                continue;
            }
            Vector3 const p = vb->GetPosition(v);
            // With a dot product of 0.5, power 2 and bias 0.1 this is 0.35. A distance share of
            // 0.4 then makes the alpha 0.75.
            float const fresnel =
                Math::Clamp(std::pow(1.0f - m.DotProduct(zAxis), oSettings.OceanFresnelPower) +
                                oSettings.OceanFresnelBias,
                            0.0f, 1.0f);
            float const distance = Math::Clamp(
                (d - Vector3(p.x, 0.0f, p.z)).Length() / oSettings.OceanFullReflectionDistance, 0.0f, 1.0f);
            GFXColor color = oSettings.OceanUnderwaterFogColor;
            color.SetAF(Math::Min(1.0f, distance + fresnel));
            if (bgra) {
                GFXColor swapped;
                // Packing in one channel order and reading back in the other swaps red and blue
                // and keeps green and alpha.
                swapped.SetR8G8B8A8(color.GetB8G8R8A8());
                color = swapped;
            }
            vb->SetColorRGBA(v, color);
        }
    }
}

} // namespace Tovarin::EngineCore
