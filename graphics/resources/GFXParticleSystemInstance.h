#pragma once

#include "files/Resource.h"
#include "foundation/Array.h"
#include "foundation/Box.h"
#include "foundation/GFXColor.h"
#include "foundation/Math.h"
#include "foundation/Quaternion.h"
#include "foundation/Vector3.h"
#include "graphics/resources/GFXRenderable.h"

#include <atomic>
#include <cstdint>

namespace Tovarin::EngineCore {

class File;
class GFXParticleField;
class GFXParticleSystem;
class GFXParticleSystemUpdater;
class ResourceRefList;
class Scene;
class Transform;

// One particle, as both particle lists hold it.
struct GFXParticle
{
    // Grows by 8 per second (divided by the instance's life time factor);
    // the particle dies when it passes `iLife`.
    float fAge;
    Vector3 vPosition;
    float fSize;
    GFXColor oColor;
    Vector3 vVelocity;
    uint8_t iLife;
    int8_t iGravity;
    // Sprite angle, a full turn being 65535.
    uint16_t iAngle;
    int8_t iSpin;
    uint8_t iScale;
    uint8_t iCustomForce;
};

// One running emitter of a particle system. It owns two lists of the same
// capacity: the display list, which drawing reads, and the work list, which
// an update advances either at once or on the particle updater thread. While
// an update is in flight the main thread touches only the display list.
//
// Each instance draws from a random generator of its own, so that an update
// gives the same particles on the updater thread as on the main thread.
class GFXParticleSystemInstance : public GFXRenderable
{
public:
    // Switches and limits that apply to every instance.
    static inline bool bParticlesEnabled = true;
    static inline bool bRotationsEnabled = true;
    static inline uint32_t iParticlesMaxCountLimit = 8192;
    // The game frame whose particles are being updated.
    static inline uint32_t iFrameIndex = 0;

    static void SetParticlesEnabled(bool on) { bParticlesEnabled = on; }
    static bool AreParticlesEnabled() { return bParticlesEnabled; }
    static void SetRotationsEnabled(bool on) { bRotationsEnabled = on; }
    static bool AreRotationsEnabled() { return bRotationsEnabled; }
    static void SetParticlesMaxCountLimit(uint32_t limit) { iParticlesMaxCountLimit = limit; }
    static uint32_t GetParticlesMaxCountLimit() { return iParticlesMaxCountLimit; }
    static void SetFrameIndex(uint32_t index) { iFrameIndex = index; }

    GFXParticleSystemInstance();
    ~GFXParticleSystemInstance() override;
    GFXParticleSystemInstance(GFXParticleSystemInstance const &) = delete;
    GFXParticleSystemInstance &operator=(GFXParticleSystemInstance const &) = delete;

    void SetParticleSystem(GFXParticleSystem *system);
    GFXParticleSystem *GetParticleSystem() const { return pSystem; }

    void Play();
    void Pause();
    void Stop();
    bool IsStopped() const { return (iState & kStateStopped) != 0; }
    bool IsPaused() const { return (iState & kStatePaused) != 0; }

    // ---- Emitter ----------------------------------------------------------
    void SetEmitterPosition(Vector3 const &p) { vEmitterPosition = p; }
    Vector3 const &GetEmitterPosition() const { return vEmitterPosition; }
    void SetEmitterOrientation(Quaternion const &q) { qEmitterOrientation = q; }
    Quaternion const &GetEmitterOrientation() const { return qEmitterOrientation; }
    void SetEmitterParentTransform(Transform const *parent) { pParentTransform = parent; }
    Transform const *GetEmitterParentTransform() const { return pParentTransform; }
    // Kept in [0, 1]; a value not above 0, not a number included, is 0.
    void SetEmitterGenerationRate(float v)
    {
        fGenerationRateFactor = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    }
    float GetEmitterGenerationRate() const { return fGenerationRateFactor; }
    void SetEmitterScaleFactor(float v) { fScaleFactor = v > 0.0f ? v : 0.0f; }
    float GetEmitterScaleFactor() const { return fScaleFactor; }
    void SetEmitterLifeTimeFactor(float v) { fLifeTimeFactor = v > 0.0001f ? v : 0.0001f; }
    float GetEmitterLifeTimeFactor() const { return fLifeTimeFactor; }
    void SetEmitterInitialSpeedFactor(float v) { fInitialSpeedFactor8 = v > 0.0f ? v * 8.0f : 0.0f; }
    float GetEmitterInitialSpeedFactor() const { return fInitialSpeedFactor8 / 8.0f; }
    void SetEmitterInitialCountFactor(float v) { fInitialCountFactor = v > 0.0f ? v : 0.0f; }
    float GetEmitterInitialCountFactor() const { return fInitialCountFactor; }
    void SetEmitterMaxCountLimit(uint16_t v) { iMaxCountLimit = v; }
    uint16_t GetEmitterMaxCountLimit() const { return iMaxCountLimit; }
    void SetEmitterUseKillBox(bool on) { SetOption(kOptionKillBox, on); }
    bool GetEmitterUseKillBox() const { return (iOptions & kOptionKillBox) != 0; }
    void SetEmitterKillBox(Box const &box) { oKillBox = box; }
    Box const &GetEmitterKillBox() const { return oKillBox; }
    void SetEmitterUseCustomForce(bool on) { SetOption(kOptionCustomForce, on); }
    bool GetEmitterUseCustomForce() const { return (iOptions & kOptionCustomForce) != 0; }
    void SetEmitterCustomForce(Vector3 const &f) { vCustomForce = f; }
    Vector3 const &GetEmitterCustomForce() const { return vCustomForce; }
    void SetOpacity(float v) { fOpacity = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }
    float GetOpacity() const { return fOpacity; }
    // The seed of the instance's own random generator.
    void SetRandomSeed(int32_t seed) { oRandom.SetSeed(seed); }

    // ---- What drawing and the owner read ---------------------------------------
    GFXParticle const *GetParticleList() const { return pParticles; }
    uint16_t GetParticleCount() const { return iCapacity; }
    uint16_t GetParticleAliveCount() const { return iAliveCount; }
    Box const &GetBoundingBox() const { return oBoundingBox; }
    bool HasBoundingBoxChanged() const { return (iState & kStateBoundingBoxChanged) != 0; }
    bool IsUpdateRequested() const { return bUpdateRequested.load(); }
    bool IsUpdateFinished() const { return bUpdateFinished.load(); }
    uint8_t GetLowRateUpdateSlot() const { return iLowRateSlot; }
    float GetRunningTime() const { return fRunningTime; }

    // ---- Running ------------------------------------------------------------------
    // Runs the frame; true while particles are alive (and when the instance
    // skips the frame as idle).
    bool RunOneFrame(float dt, bool forced, Scene const *scene);
    void Reinit(Scene const *scene);
    // Advances the work list; called by RunOneFrame or by the updater.
    void UpdateParticles(float dt, bool forced, Scene const *scene);

    // ---- Fields -------------------------------------------------------------------
    void AddField(GFXParticleField *field);
    void RemoveField(GFXParticleField *field);
    void RemoveAllFields();
    void FlushPendingFields();
    uint32_t GetFieldCount() const { return aFields.GetCount(); }

    // ---- Record -------------------------------------------------------------------
    bool Load(File &file);
    bool Save(File &file) const;
    bool SearchReferencedResources(Resource::Type filter, ResourceRefList &refs, bool onlyModified) const;

private:
    static constexpr uint16_t kStateStopped = 0x001;
    static constexpr uint16_t kStatePaused = 0x002;
    static constexpr uint16_t kStateRestartRequested = 0x004;
    static constexpr uint16_t kStateInitialBurstDone = 0x020;
    static constexpr uint16_t kStateIdle = 0x040;
    static constexpr uint16_t kStateBoundingBoxChanged = 0x080;
    static constexpr uint16_t kStateStarted = 0x100;
    static constexpr uint16_t kOptionKillBox = 0x2;
    static constexpr uint16_t kOptionCustomForce = 0x4;

    void SetState(uint16_t bit, bool on)
    {
        if (on)
            iState.fetch_or(bit);
        else
            iState.fetch_and(uint16_t(~bit));
    }
    void SetOption(uint16_t bit, bool on)
    {
        iOptions = on ? uint16_t(iOptions | bit) : uint16_t(iOptions & ~bit);
    }
    bool HasUpdateInFlight() const;
    void WaitForUpdate() const;
    bool CreateParticleList(uint16_t capacity);
    void DestroyParticleList();
    void CreateSomeParticles(float dt);
    void CreateOneParticle();
    void UpdateBoundingBox(float blend);
    void PublishWorkList(float blend);
    void CopyFieldValues();
    void CopyEmitterValues();

    // What an update reads of one enabled field that acts on particles.
    struct FieldValues
    {
        uint8_t iKind;
        float fStrength;
        Vector3 vLocalPosition, vWorldPosition;
        Vector3 vLocalDirection, vWorldDirection;
        float fRadialPull, fRadialPullDamping;
        float fAxialDrop, fAxialDropDamping;
        float fOrbitalSpeed, fOrbitalSpeedDamping;
        float fFrequency;
    };

    // What an update reads of the instance's own settings and of its
    // parent's placement, copied with the field values.
    struct EmitterValues
    {
        uint16_t iOptions = 0;
        Box oKillBox;
        Vector3 vCustomForce{0.0f, 0.0f, 0.0f};
        Vector3 vPosition{0.0f, 0.0f, 0.0f};
        Quaternion qOrientation{0.0f, 0.0f, 0.0f, 1.0f};
        float fGenerationRateFactor = 1.0f;
        float fScaleFactor = 1.0f;
        float fLifeTimeFactor = 1.0f;
        float fInitialSpeedFactor8 = 8.0f;
        float fInitialCountFactor = 1.0f;
        bool bHasParent = false;
        // The parent's local-to-world map of points (origin and axes) and of
        // directions (rotation and shear only), as columns.
        Vector3 vPointOrigin{0.0f, 0.0f, 0.0f};
        Vector3 aPointAxes[3];
        Vector3 aDirectionAxes[3];

        Vector3 PointToWorld(Vector3 const &p) const;
        Vector3 DirectionToWorld(Vector3 const &d) const;
    };

    // The updater thread sets the initial-burst bit and reads the paused bit
    // while the main thread changes others: each change is one atomic step
    // so that neither side undoes the other's.
    std::atomic<uint16_t> iState{0};
    uint16_t iOptions = 0;
    GFXParticleSystem *pSystem = nullptr;
    GFXParticle *pParticles = nullptr;
    uint16_t iCapacity = 0;
    uint16_t iAliveCount = 0;
    // Read and changed by an update while the main thread may pause (zero)
    // or advance them.
    std::atomic<float> fEmissionAccumulator{0.0f};
    float fStartDelay = 0.0f;
    std::atomic<float> fRunningTime{0.0f};
    Vector3 vEmitterPosition{0.0f, 0.0f, 0.0f};
    Quaternion qEmitterOrientation{0.0f, 0.0f, 0.0f, 1.0f};
    float fGenerationRateFactor = 1.0f;
    float fScaleFactor = 1.0f;
    float fLifeTimeFactor = 1.0f;
    float fInitialSpeedFactor8 = 8.0f;
    float fInitialCountFactor = 1.0f;
    float fOpacity = 1.0f;
    uint8_t iLowRateSlot = 0;
    uint16_t iMaxCountLimit = 8192;
    Transform const *pParentTransform = nullptr;
    Box oBoundingBox;
    Box oKillBox;
    Vector3 vCustomForce{0.0f, 0.0f, 0.0f};
    GFXParticle *pWork = nullptr;
    uint16_t iWorkCount = 0;
    // Counted by the update, wherever it runs, and reset by the owner's
    // thread when the effect restarts or drops its particles.
    std::atomic<uint16_t> iCreatedThisFrame{0};
    float fPendingTimeStep = 0.0f;
    Array<GFXParticleField *> aFields;
    Array<GFXParticleField *> aFieldsToAdd;
    Array<GFXParticleField *> aFieldsToRemove;
    // The active fields' values as they were when the work list was handed
    // over; the update reads these, never the fields themselves.
    Array<FieldValues> aFieldValues;
    EmitterValues oEmitterValues;
    // Set by the main thread when it hands the work list over; finished is
    // set last by whoever ran the update. Kept apart from the state word so
    // that neither thread's change can undo the other's.
    std::atomic<bool> bUpdateRequested{false};
    std::atomic<bool> bUpdateFinished{false};
    // The updater the work list was handed to, so that waits end when it no
    // longer runs.
    GFXParticleSystemUpdater *pUpdater = nullptr;
    Math::RandomGenerator oRandom;

    static inline uint8_t iNextLowRateSlot = 0;
};

} // namespace Tovarin::EngineCore
