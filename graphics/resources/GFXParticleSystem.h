/*
 * Stores the settings of a particle effect and hands them out as plain numbers. Setters clamp or
 * truncate many values into compact fields and getters turn them back into floats, so a value read
 * can differ slightly from the one set. The on/off options share one 32-bit word through Has and
 * Set. GFXParticleSystemInstance reads the settings while it updates, possibly on the updater's
 * thread, and builds its arithmetic on their units. A change of range or scale here therefore
 * changes how existing effects move and look.
 */
#pragma once

#include "files/ResourceKind.h"
#include "foundation/GFXColor.h"
#include "foundation/Vector3.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class File;
class GFXTexture;

// The shared description of a particle effect ("par" files): how an emitter
// places and launches particles, how they live, and how they look. It holds
// no particles; each object that shows the effect runs its own instance.
//
// Many values are kept in one byte: a unit byte holds 0..1 as value x 255,
// a signed unit byte holds -1..1 as value x 127 (both truncated).
class GFXParticleSystem : public ResourceKind<GFXParticleSystem, Resource::kTypeParticleSystem>
{
public:
    static constexpr char const *kClassName = "GFXParticleSystem";
    static constexpr unsigned char kMaxVersion = 17;

    // The shape decides how the instance's CreateOneParticle places and aims a particle, and what
    // the emitter parameters mean. Parameter 0 is an angle in radians for the cone, disc, circle
    // and line; parameter 1 is the radius of the disc, circle and sphere and half the length of
    // the line.
    enum EmitterType : unsigned char
    {
        kEmitterPoint = 0,
        kEmitterCone = 1,
        kEmitterDisc = 2,
        kEmitterCircle = 3,
        kEmitterSphere = 4,
        kEmitterLine = 5
    };

    static constexpr uint32_t kFlagAdditiveBlending = 0x00001;
    // When set, particles stay in the space of the parent and follow it. When clear,
    // CreateOneParticle converts them to world space at birth, so a moving parent leaves them
    // behind.
    static constexpr uint32_t kFlagObjectTransform = 0x00002;
    // An instance that is given a system without this flag is stopped at once and waits for Play.
    static constexpr uint32_t kFlagAutoStart = 0x00004;
    static constexpr uint32_t kFlagCollisionsWithTerrain = 0x00008;
    static constexpr uint32_t kFlagCustomAxis = 0x00010;
    // Also keeps the update on the thread that calls RunOneFrame, whatever kFlagSynchronousUpdate
    // says.
    static constexpr uint32_t kFlagCollisionsWithColliders = 0x00020;
    // Chooses the outcome of a terrain or collider hit: set, the particle is removed; clear, its
    // velocity is averaged with its reflection and it lives on.
    static constexpr uint32_t kFlagDestroyOnCollision = 0x00040;
    static constexpr uint32_t kFlagSynchronousUpdate = 0x00100;
    static constexpr uint32_t kFlagVelocityOriented = 0x00200;
    static constexpr uint32_t kFlagModulateBySceneAmbient = 0x00400;
    static constexpr uint32_t kFlagForceFullResolution = 0x00800;
    static constexpr uint32_t kFlagVelocityScaled = 0x01000;
    static constexpr uint32_t kFlagSheetUsesLifeTime = 0x02000;
    // Limits emission to a window after the start delay. With a delay of 2 and a duration of 3,
    // particles are created while the running time lies between 2 and 5.
    static constexpr uint32_t kFlagGenerationUsesDuration = 0x04000;
    static constexpr uint32_t kFlagModulateBlending = 0x08000;
    static constexpr uint32_t kFlagRandomInitialOrientation = 0x10000;
    // Lets the instance skip its updates once it has not been rendered for longer than
    // fAutoIdleVisibilityDelay.
    static constexpr uint32_t kFlagAutoIdle = 0x20000;
    static constexpr uint32_t kFlagDepthTest = 0x40000;

    GFXParticleSystem();
    ~GFXParticleSystem() override;
    GFXParticleSystem(GFXParticleSystem const &) = delete;
    GFXParticleSystem &operator=(GFXParticleSystem const &) = delete;

    static bool Create(GFXParticleSystem **out);

    bool Load() override;
    bool Reload() override;
    bool Save(String const &path) override;
    bool SearchReferencedResources(Type filter, ResourceRefList &refs, bool onlyModified,
                                   bool recursive) const override;

    // Raw stored values, for the instance's arithmetic and for tests.
    uint32_t GetFlags() const { return iFlags; }
    int8_t GetParticleGravityByte() const { return iGravity; }
    uint8_t GetParticleLifeTimeByte() const { return iLifeTime; }

    // ---- Emitter and capacity --------------------------------------------
    uint8_t GetPriority() const { return iPriority; }
    void SetPriority(uint8_t v) { iPriority = v; }
    uint8_t GetEmitterType() const { return iEmitterType; }
    // The byte is stored unchecked. A value outside EmitterType is handled by the default case of
    // CreateOneParticle, which emits along +Y from the emitter position.
    void SetEmitterType(uint8_t v) { iEmitterType = v; }
    // An index past the three parameters reads as 0, and the setter ignores it, so neither can
    // reach outside the array.
    float GetEmitterParam(uint8_t i) const { return i < 3 ? aEmitterParams[i] : 0.0f; }
    void SetEmitterParam(uint8_t i, float v)
    {
        if (i < 3)
            aEmitterParams[i] = v;
    }
    uint16_t GetParticleMaxCount() const { return iMaxCount; }
    void SetParticleMaxCount(uint16_t v) { iMaxCount = v; }

    // ---- Sheet -----------------------------------------------------------
    uint8_t GetParticleTextureSheetColumnCount() const { return iSheetColumns; }
    void SetParticleTextureSheetColumnCount(uint8_t v) { iSheetColumns = v; }
    uint8_t GetParticleTextureSheetRowCount() const { return iSheetRows; }
    void SetParticleTextureSheetRowCount(uint8_t v) { iSheetRows = v; }
    float GetParticleTextureSheetFrequency() const { return fSheetFrequency; }
    void SetParticleTextureSheetFrequency(float v) { fSheetFrequency = v; }
    // A sheet of one column and one row is the whole texture: 1 + 1 = 2 gives false, while 2 + 1 =
    // 3 gives true.
    bool UseParticleTextureSheet() const { return uint32_t(iSheetColumns) + iSheetRows > 2; }

    // ---- Generation --------------------------------------------------------
    float GetParticleInitialyAlive() const { return Unit(iInitiallyAlive); }
    void SetParticleInitialyAlive(float v) { iInitiallyAlive = ToUnit(v); }
    float GetParticleGenerationRate() const { return Unit(iGenerationRate); }
    // The rate is relative to capacity: the instance creates about rate x capacity particles per
    // second, so raising the maximum count also speeds up emission.
    void SetParticleGenerationRate(float v) { iGenerationRate = ToUnit(v); }
    float GetParticleGenerationInitialDelay() const { return fGenerationInitialDelay; }
    // The sign matters: a positive delay holds emission back, a negative one makes the instance
    // run the effect ahead before it first shows. The value is kept as given, since the instance
    // limits the negative side itself.
    void SetParticleGenerationInitialDelay(float v) { fGenerationInitialDelay = v; }
    float GetParticleGenerationDuration() const { return fGenerationDuration; }
    // Negative durations become 0, which leaves an empty emission window when
    // kFlagGenerationUsesDuration is set.
    void SetParticleGenerationDuration(float v) { fGenerationDuration = v > 0.0f ? v : 0.0f; }

    // ---- Motion ------------------------------------------------------------
    float GetParticleInitialSpeed() const { return Unit(iInitialSpeed); }
    void SetParticleInitialSpeed(float v) { iInitialSpeed = ToUnit(v); }
    float GetParticleInitialSpeedFactor() const { return fInitialSpeedFactor; }
    // Multiplies the speed byte, which alone cannot exceed 1, so this factor is what allows faster
    // launches. Negative values become 0.
    void SetParticleInitialSpeedFactor(float v) { fInitialSpeedFactor = v > 0.0f ? v : 0.0f; }
    float GetParticleInitialSpeedRandom() const { return Unit(iInitialSpeedRandom); }
    // The random amounts only ever reduce a value. The instance multiplies by 1 - Rand(0, random),
    // so 0 gives identical particles and 1 spreads them from nothing up to the full value.
    void SetParticleInitialSpeedRandom(float v) { iInitialSpeedRandom = ToUnit(v); }
    float GetParticleLifeTime() const { return Unit(iLifeTime); }
    void SetParticleLifeTime(float v) { iLifeTime = ToUnit(v); }
    float GetParticleLifeTimeRandom() const { return Unit(iLifeTimeRandom); }
    void SetParticleLifeTimeRandom(float v) { iLifeTimeRandom = ToUnit(v); }
    float GetParticleRotationSpeed() const { return Unit(iRotationSpeed); }
    void SetParticleRotationSpeed(float v) { iRotationSpeed = ToUnit(v); }
    float GetParticleRotationSpeedRandom() const { return Unit(iRotationSpeedRandom); }
    void SetParticleRotationSpeedRandom(float v) { iRotationSpeedRandom = ToUnit(v); }
    float GetParticleGravity() const { return SignedUnit(iGravity); }
    // Positive values pull towards -Y and negative ones lift.
    void SetParticleGravity(float v) { iGravity = ToSignedUnit(v); }
    float GetParticleGravityRandom() const { return Unit(iGravityRandom); }
    void SetParticleGravityRandom(float v) { iGravityRandom = ToUnit(v); }
    float GetParticleFriction() const { return SignedUnit(iFriction); }
    // Positive values slow a particle and negative ones speed it up; the effect grows with the
    // particle's age.
    void SetParticleFriction(float v) { iFriction = ToSignedUnit(v); }
    float GetParticleCustomForceRandom() const { return Unit(iCustomForceRandom); }
    void SetParticleCustomForceRandom(float v) { iCustomForceRandom = ToUnit(v); }

    // ---- Look over life ------------------------------------------------------
    float GetParticleSize0() const { return aSizes[0]; }
    float GetParticleSize1() const { return aSizes[1]; }
    float GetParticleSize2() const { return aSizes[2]; }
    float GetParticleSize3() const { return aSizes[3]; }
    void SetParticleSize0(float v) { aSizes[0] = v; }
    void SetParticleSize1(float v) { aSizes[1] = v; }
    void SetParticleSize2(float v) { aSizes[2] = v; }
    void SetParticleSize3(float v) { aSizes[3] = v; }
    GFXColor const &GetParticleColor0() const { return aColors[0]; }
    GFXColor const &GetParticleColor1() const { return aColors[1]; }
    GFXColor const &GetParticleColor2() const { return aColors[2]; }
    GFXColor const &GetParticleColor3() const { return aColors[3]; }
    void SetParticleColor0(GFXColor const &c) { aColors[0] = c; }
    void SetParticleColor1(GFXColor const &c) { aColors[1] = c; }
    void SetParticleColor2(GFXColor const &c) { aColors[2] = c; }
    void SetParticleColor3(GFXColor const &c) { aColors[3] = c; }
    float GetParticleTime1() const { return Unit(iTime1); }
    // Times 1 and 2 are fractions of a particle's own life at which colour and size reach keys 1
    // and 2. Keep time 1 at or below time 2: otherwise the stage between those keys is skipped.
    void SetParticleTime1(float v) { iTime1 = ToUnit(v); }
    float GetParticleTime2() const { return Unit(iTime2); }
    void SetParticleTime2(float v) { iTime2 = ToUnit(v); }
    float GetParticleScale() const { return fScale; }
    // Held to 0.1..32, so a scale of 0 or below cannot make the particles vanish or turn their
    // size negative.
    void SetParticleScale(float v) { fScale = v <= 0.1f ? 0.1f : (v >= 32.0f ? 32.0f : v); }
    float GetParticleScaleRandom() const { return Unit(iScaleRandom); }
    void SetParticleScaleRandom(float v) { iScaleRandom = ToUnit(v); }
    float GetParticleAspectRatio() const { return fAspectRatio; }
    // Held to 0.01..100, which keeps the ratio above zero and so fit to divide by.
    void SetParticleAspectRatio(float v) { fAspectRatio = v <= 0.01f ? 0.01f : (v >= 100.0f ? 100.0f : v); }
    float GetParticleSoftness() const { return fSoftness; }
    void SetParticleSoftness(float v) { fSoftness = v < 0.0f ? 0.0f : (v > 32.0f ? 32.0f : v); }
    float GetSystemAutoIdleVisibilityDelay() const { return fAutoIdleVisibilityDelay; }
    void SetSystemAutoIdleVisibilityDelay(float v) { fAutoIdleVisibilityDelay = v; }
    Vector3 const &GetCustomAxis() const { return vCustomAxis; }
    // The axis is stored normalized, so readers need not normalize it again and its given length
    // is lost.
    void SetSystemCustomAxis(Vector3 const &axis) { vCustomAxis = axis.Normalized(); }
    float GetMaxVelocityScale() const { return fMaxVelocityScale; }
    void SetSystemMaxVelocityScale(float v) { fMaxVelocityScale = v; }
    GFXTexture *GetParticleTexture() const { return pTexture; }
    void SetParticleTexture(GFXTexture *texture);

    // ---- Switches ------------------------------------------------------------
    bool UseParticleAdditiveBlending() const { return Has(kFlagAdditiveBlending); }
    void SetParticleUseAdditiveBlending(bool on);
    bool UseParticleModulateBlending() const { return Has(kFlagModulateBlending); }
    void SetParticleUseModulateBlending(bool on);
    bool UseSystemObjectTransform() const { return Has(kFlagObjectTransform); }
    void SetSystemUseObjectTransform(bool on) { Set(kFlagObjectTransform, on); }
    bool UseSystemAutoStart() const { return Has(kFlagAutoStart); }
    void SetSystemUseAutoStart(bool on) { Set(kFlagAutoStart, on); }
    bool UseCollisionsWithTerrain() const { return Has(kFlagCollisionsWithTerrain); }
    void SetSystemUseCollisionsWithTerrain(bool on) { Set(kFlagCollisionsWithTerrain, on); }
    bool UseCustomAxis() const { return Has(kFlagCustomAxis); }
    void SetSystemUseCustomAxis(bool on) { Set(kFlagCustomAxis, on); }
    bool UseCollisionsWithColliders() const { return Has(kFlagCollisionsWithColliders); }
    void SetSystemUseCollisionsWithColliders(bool on) { Set(kFlagCollisionsWithColliders, on); }
    bool DestroyParticleOnCollision() const { return Has(kFlagDestroyOnCollision); }
    void SetSystemDestroyParticleOnCollision(bool on) { Set(kFlagDestroyOnCollision, on); }
    bool UseSystemSynchronousUpdate() const { return Has(kFlagSynchronousUpdate); }
    void SetSystemUseSynchronousUpdate(bool on) { Set(kFlagSynchronousUpdate, on); }
    bool UseVelocityOrientedParticles() const { return Has(kFlagVelocityOriented); }
    void SetSystemUseVelocityOrientedParticles(bool on) { Set(kFlagVelocityOriented, on); }
    bool ModulateColorBySceneAmbient() const { return Has(kFlagModulateBySceneAmbient); }
    void SetSystemModulateColorBySceneAmbient(bool on) { Set(kFlagModulateBySceneAmbient, on); }
    bool ForceFullResolutionRendering() const { return Has(kFlagForceFullResolution); }
    void SetSystemForceFullResolutionRendering(bool on) { Set(kFlagForceFullResolution, on); }
    bool UseVelocityScaledParticles() const { return Has(kFlagVelocityScaled); }
    void SetSystemUseVelocityScaledParticles(bool on) { Set(kFlagVelocityScaled, on); }
    bool GetParticleTextureSheetUseLifeTime() const { return Has(kFlagSheetUsesLifeTime); }
    void SetParticleTextureSheetUseLifeTime(bool on) { Set(kFlagSheetUsesLifeTime, on); }
    bool GetParticleGenerationUseDuration() const { return Has(kFlagGenerationUsesDuration); }
    void SetParticleGenerationUseDuration(bool on) { Set(kFlagGenerationUsesDuration, on); }
    bool UseRandomInitialOrientation() const { return Has(kFlagRandomInitialOrientation); }
    void SetSystemUseRandomInitialOrientation(bool on) { Set(kFlagRandomInitialOrientation, on); }
    bool UseSystemAutoIdle() const { return Has(kFlagAutoIdle); }
    void SetSystemUseAutoIdle(bool on) { Set(kFlagAutoIdle, on); }
    bool UseSystemDepthTest() const { return Has(kFlagDepthTest); }
    void SetSystemUseDepthTest(bool on) { Set(kFlagDepthTest, on); }

private:
    static float Unit(uint8_t b) { return float(b) / 255.0f; }
    static float SignedUnit(int8_t b) { return float(b) / 127.0f; }
    // Clamping comes before the conversion because a float outside the byte's range has no defined
    // result. Truncation means 0.5 x 255 = 127.5 is stored as 127 and reads back as about 0.498.
    static uint8_t ToUnit(float v) { return uint8_t((v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v)) * 255.0f); }
    // Scaling by 127 keeps both ends symmetrical: -1 gives -127, 1 gives 127, and -128 is not
    // produced. Truncation goes towards zero, so -0.5 x 127 = -63.5 is stored as -63.
    static int8_t ToSignedUnit(float v)
    {
        return int8_t((v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v)) * 127.0f);
    }
    bool Has(uint32_t flag) const { return (iFlags & flag) != 0; }
    // Changes just the bits in the mask and leaves the other options alone, which matters because
    // they share one word.
    void Set(uint32_t flag, bool on) { iFlags = on ? (iFlags | flag) : (iFlags & ~flag); }

    // A new system starts by itself and tests depth; the other options are off until set.
    uint32_t iFlags = kFlagAutoStart | kFlagDepthTest;
    GFXTexture *pTexture = nullptr;
    uint8_t iPriority = 127;
    uint8_t iEmitterType = kEmitterPoint;
    uint8_t iSheetColumns = 1;
    uint8_t iSheetRows = 1;
    // Compared with the instance's time since it was last rendered, and used only while
    // kFlagAutoIdle is set.
    float fAutoIdleVisibilityDelay = 0.5f;
    float aEmitterParams[3] = {0.0f, 0.0f, 0.0f};
    uint8_t iCustomForceRandom = 128;
    int8_t iFriction = 0;
    uint8_t iInitiallyAlive = 128;
    uint8_t iGenerationRate = 128;
    // An upper limit, not a promise: the instance takes the smallest of this and its own two
    // limits as capacity.
    uint16_t iMaxCount = 128;
    uint8_t iInitialSpeed = 128;
    // Age advances by 8 per second against this byte, so 128 lives 16 s and 255 just under 32 s at
    // a life time factor of 1.
    uint8_t iLifeTime = 128;
    // The instance takes byte / 32 from the vertical speed per second: 32 adds 1 unit per second
    // of fall for each second, 127 just under 4.
    int8_t iGravity = 0;
    uint8_t iRotationSpeed = 0;
    uint8_t iReserved = 0;
    uint8_t iInitialSpeedRandom = 128;
    uint8_t iLifeTimeRandom = 128;
    uint8_t iGravityRandom = 128;
    uint8_t iRotationSpeedRandom = 128;
    // 85 / 255 and 170 / 255 are one third and two thirds, so by default the four colour and size
    // keys are evenly spaced over life.
    uint8_t iTime1 = 85;
    uint8_t iTime2 = 170;
    GFXColor aColors[4];
    // Sizes at birth, at time 1, at time 2 and at death: by default a particle grows from 0.1 to
    // 1, then shrinks to nothing.
    float aSizes[4] = {0.1f, 1.0f, 0.5f, 0.0f};
    Vector3 vCustomAxis{0.0f, 1.0f, 0.0f};
    float fSoftness = 0.5f;
    float fSheetFrequency = 1.0f;
    float fGenerationInitialDelay = 0.0f;
    float fGenerationDuration = 1.0f;
    float fInitialSpeedFactor = 1.0f;
    float fAspectRatio = 1.0f;
    float fScale = 1.0f;
    uint8_t iScaleRandom = 128;
    float fMaxVelocityScale = 8.0f;
};

} // namespace Tovarin::EngineCore
