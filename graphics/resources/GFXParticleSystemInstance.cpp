/*
 * Runs one showing of a particle effect: it creates particles, moves and ages them, and keeps a
 * bounding box around them. RunOneFrame drives this. It publishes a finished update, then copies
 * particles, fields and emitter values, and either hands the work to the updater or runs
 * UpdateParticles itself. pParticles is the published list, pWork the one an update changes.
 * bUpdateRequested and bUpdateFinished tell who may touch pWork: requested alone means the update
 * owns it, both set means a result waits for PublishWorkList. Code that frees the lists or resets
 * the work count must call WaitForUpdate first.
 */
#include "graphics/resources/GFXParticleSystemInstance.h"

#include "files/File.h"
#include "files/ResourceFactory.h"
#include "files/ResourceRef.h"
#include "foundation/Memory.h"
#include "foundation/Perlin.h"
#include "foundation/Ray3.h"
#include "graphics/resources/GFXEffectBoundingBox.h"
#include "graphics/resources/GFXEffectTexture.h"
#include "graphics/resources/GFXParticleField.h"
#include "graphics/resources/GFXParticleSystem.h"
#include "graphics/resources/GFXParticleSystemUpdater.h"
#include "kernel/Kernel.h"
#include "kernel/SceneObjectIterator.h"
#include "object/Object.h"
#include "object/Transform.h"
#include "scene/Scene.h"
#include "scene/SceneDynamicsManager.h"
#include "scene/terrain/Terrain.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace Tovarin::EngineCore {

namespace {

// Gives the processor away for about a millisecond between polls, so that waiting for an update
// does not take time from the thread doing it.
void ParticleInstanceSleep() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// A particle lives at most 255 / 8 s (just under 32 s) at the default life
// time factor, so a longer head start shows nothing more; a negative delay
// read from a file is held to it, so that the first frame's pre-run stays
// short whatever the file says.
constexpr float kParticleMaxPreRunTime = 32.0f;

// Only the negative side is limited: -100 becomes -32, while -5 and any positive delay pass
// unchanged. Without a system the delay is 0.
float ParticleInitialDelay(GFXParticleSystem const *system)
{
    float const delay = system != nullptr ? system->GetParticleGenerationInitialDelay() : 0.0f;
    return delay < -kParticleMaxPreRunTime ? -kParticleMaxPreRunTime : delay;
}

// The point is taken by value because the transform rewrites it in place. Without a parent, local
// and world space are the same and it returns unchanged.
Vector3 ParticlePointToWorld(Transform const *parent, Vector3 p)
{
    if (parent != nullptr)
        parent->LocalToGlobal(p, true, true, true, true);
    return p;
}

// CopyEmitterValues stores only the images of the three axes for this map, with no origin, so it
// must stay free of translation.
Vector3 ParticleDirectionToWorld(Transform const *parent, Vector3 d)
{
    if (parent != nullptr)
        parent->LocalToGlobal(d, false, true, false, true);
    return d;
}

// Asks for the first collider only, since one is enough. UpdateParticles uses the answer to avoid
// the lock and the ray casts in scenes that have none.
bool ParticleSceneHasColliders(Scene const *scene)
{
    SceneObjectIterator it(scene);
    return it.GetFirstObject(Object::kTypeCollider) != nullptr;
}

} // namespace

GFXParticleSystemInstance::GFXParticleSystemInstance()
    : oKillBox(Vector3(-9999.0f, -9999.0f, -9999.0f), Vector3(9999.0f, 9999.0f, 9999.0f))
{
    // Slots run 0, 1, 2, 3 and wrap to 0 through the mask. RunOneFrame compares the slot with the
    // low two bits of iFrameIndex to pick the one frame in four on which an instance that is out
    // of view updates.
    iLowRateSlot = iNextLowRateSlot;
    iNextLowRateSlot = uint8_t((iNextLowRateSlot + 1) & 3);
}

GFXParticleSystemInstance::~GFXParticleSystemInstance()
{
    // The lists go first because this waits for an update in flight, which still reads pSystem.
    // Releasing the system earlier could destroy it under that update.
    DestroyParticleList();
    if (pSystem != nullptr)
        pSystem->Release();
    // Also settles the queued additions and gives back the references they hold, so it must come
    // before the queues are emptied below.
    RemoveAllFields();
    aFieldsToAdd.RemoveAll();
    aFieldsToRemove.RemoveAll();
}

// ---------------------------------------------------------------------------
// System and playback

void GFXParticleSystemInstance::SetParticleSystem(GFXParticleSystem *system)
{
    // Must come before the release: if the same system were set again, releasing it first could
    // drop the last reference to the object about to be stored.
    if (system == pSystem)
        return;
    if (pSystem != nullptr)
        pSystem->Release();
    pSystem = system;
    if (pSystem == nullptr)
        return;
    pSystem->AddRef();
    // The state is touched only for systems without auto start. With auto start, an instance that
    // was stopped or paused before stays so.
    if (!pSystem->UseSystemAutoStart())
        Stop();
}

// After Pause the effect goes on where it was. After Stop the restart request is still set, so the
// next RunOneFrame goes through Reinit and the effect begins anew.
void GFXParticleSystemInstance::Play() { SetState(kStateStopped | kStatePaused, false); }

void GFXParticleSystemInstance::Pause()
{
    // Pausing only ends the creation of particles; those alive still move and age until they die.
    // Clearing the accumulator drops emission time already saved up, so Play does not release it
    // as a sudden group.
    SetState(kStatePaused, true);
    fEmissionAccumulator = 0.0f;
}

void GFXParticleSystemInstance::Stop()
{
    // The lists stay allocated for a later Play. A result still being computed is not published,
    // because RunOneFrame returns early while stopped and Reinit discards it on restart.
    SetState(kStateStopped | kStatePaused | kStateRestartRequested, true);
    SetState(kStateInitialBurstDone | kStateStarted, false);
    iAliveCount = 0;
}

// ---------------------------------------------------------------------------
// Lists

bool GFXParticleSystemInstance::HasUpdateInFlight() const
{
    // An update handed to an updater that no longer runs never finishes:
    // waiting for it would never end.
    if (!bUpdateRequested.load() || bUpdateFinished.load())
        return false;
    // Without an updater the update runs inside RunOneFrame itself, and it counts as in flight
    // until it sets bUpdateFinished.
    return pUpdater == nullptr || pUpdater->IsRunning();
}

// Blocks the caller by polling. On return the worker no longer uses pWork, and a finished result
// may still be waiting to be published or thrown away.
void GFXParticleSystemInstance::WaitForUpdate() const
{
    while (HasUpdateInFlight())
        ParticleInstanceSleep();
}

// Both lists come from one allocation: a capacity of 128 allocates 256 particles, with pWork
// starting at element 128. Only pParticles may therefore be freed. A capacity of 0 succeeds
// without lists, and RunOneFrame then passes through its rebuild branch each time and reports
// nothing alive.
bool GFXParticleSystemInstance::CreateParticleList(uint16_t capacity)
{
    if (capacity == 0)
        return true;
    GFXParticle *lists = nullptr;
    if (!Memory::AllocArray(uint32_t(capacity) * 2u, lists))
        return false;
    pParticles = lists;
    pWork = lists + capacity;
    iCapacity = capacity;
    return true;
}

// The wait must come first, since an update in flight writes into the memory freed here. Clearing
// both flags also forgets an update left with an updater that has stopped, so a new one can be
// requested.
void GFXParticleSystemInstance::DestroyParticleList()
{
    WaitForUpdate();
    if (pParticles != nullptr)
        Memory::FreeArray(pParticles);
    pParticles = nullptr;
    pWork = nullptr;
    iCapacity = 0;
    iAliveCount = 0;
    iWorkCount = 0;
    iCreatedThisFrame.store(0, std::memory_order_relaxed);
    bUpdateRequested.store(false);
    bUpdateFinished.store(false);
}

// Call only when no update is running on pWork. The count is set before the box because
// UpdateBoundingBox samples the published list, and the flags are cleared last, which allows the
// next update to be requested.
void GFXParticleSystemInstance::PublishWorkList(float blend)
{
    for (uint16_t i = 0; i < iWorkCount; ++i)
        pParticles[i] = pWork[i];
    iAliveCount = iWorkCount;
    UpdateBoundingBox(blend);
    SetState(kStateBoundingBoxChanged, true);
    bUpdateRequested.store(false);
    bUpdateFinished.store(false);
}

// ---------------------------------------------------------------------------
// Frame

bool GFXParticleSystemInstance::RunOneFrame(float dt, bool forced, Scene const *scene)
{
    // Capacity is the smallest of three limits: 2000, 500 and a system maximum of 128 give 128.
    // Once a system is known to exist, its 16-bit maximum also guarantees that the cast to
    // uint16_t below loses nothing.
    uint32_t capacity = iParticlesMaxCountLimit;
    if (iMaxCountLimit < capacity)
        capacity = iMaxCountLimit;
    if (pSystem != nullptr && pSystem->GetParticleMaxCount() < capacity)
        capacity = pSystem->GetParticleMaxCount();

    if (!bParticlesEnabled)
        return false;
    if (pSystem == nullptr) {
        DestroyParticleList();
        return false;
    }
    if (IsStopped())
        return false;
    // A changed limit rebuilds the lists and restarts the effect; living particles are not carried
    // over. The frame ends here with nothing alive, and simulation begins with the next call.
    if (pParticles == nullptr || iCapacity != capacity) {
        DestroyParticleList();
        if (!CreateParticleList(uint16_t(capacity)))
            return false;
        Reinit(scene);
        return iAliveCount > 0;
    }
    if ((iState & kStateRestartRequested) != 0) {
        Reinit(scene);
        return iAliveCount > 0;
    }

    // The flag lasts for one frame only: PublishWorkList sets it again if a new box is made below.
    SetState(kStateBoundingBoxChanged, false);

    if ((iState & kStateStarted) == 0) {
        // Set before the pre-run because the nested RunOneFrame calls come through here too;
        // otherwise each would start a pre-run of its own.
        SetState(kStateStarted, true);
        float const delay = ParticleInitialDelay(pSystem);
        if (delay < 0.0f) {
            // Pre-run the effect so that it shows as if it had been running.
            float const total = -delay;
            float const step = total < 0.1f ? total : 0.1f;
            // The count is taken from the exact quotient of the two
            // single-precision values: 1 / 0.1f is just below 10, giving 9.
            int const n = int(double(total) / double(step));
            // Forced steps ignore idling, pausing and the low rate and run without the updater, so
            // each is complete and published before the next starts. A delay of -32 gives 319
            // steps; one of -0.05 gives a single step of 0.05.
            for (int i = 0; i < n; ++i)
                RunOneFrame(step, true, scene);
        }
    }

    // Collects the result of an update handed over in an earlier call, so threaded particles show
    // up a frame late at the soonest. When nothing was alive, the old box enclosed no particles,
    // and the blend is 1 instead of dt.
    if (bUpdateRequested.load() && bUpdateFinished.load()) {
        bool const wasEmpty = iAliveCount == 0;
        PublishWorkList(wasEmpty ? 1.0f : dt);
    }

    // Stands after publishing, so that a finished update is not held back, and before the time is
    // added, so that an idle effect stands still and later continues without a jump.
    if (pSystem->UseSystemAutoIdle()) {
        bool const idle = pSystem->GetSystemAutoIdleVisibilityDelay() < GetLastRenderingTimeDelta();
        SetState(kStateIdle, idle);
        if (idle && !forced)
            return true;
    }

    // Time adds up over frames in which no update can be handed over. Four low-rate frames of
    // 0.016 s become one step of 0.064 s.
    fPendingTimeStep += dt;
    fRunningTime += dt;

    // While a request is open the update owns pWork and the copied values, so nothing below may
    // run.
    if (!bUpdateRequested.load()) {
        // An instance not rendered for half a second or more is updated on just one frame in four,
        // the one matching its slot.
        bool const lowRate = !forced && GetLastRenderingTimeDelta() >= 0.5f;
        if (!lowRate || (iFrameIndex & 3u) == iLowRateSlot) {
            // Queued field changes must be applied before the copy, or a field just added or
            // removed would take effect one update late.
            FlushPendingFields();
            CopyFieldValues();
            CopyEmitterValues();
            // Nothing is alive and nothing may be created, so there is no work. Clearing the times
            // keeps the pause from becoming one long step, and makes the start delay and the
            // emission window count from the moment of resuming.
            if (!forced && IsPaused() && iAliveCount == 0) {
                fPendingTimeStep = 0.0f;
                fRunningTime = 0.0f;
            } else {
                // The update changes this copy, while pParticles keeps the last published state
                // for readers on this side.
                for (uint16_t i = 0; i < iAliveCount; ++i)
                    pWork[i] = pParticles[i];
                iWorkCount = iAliveCount;
                // Finished is cleared before requested is set, so the pair never looks like a
                // result ready to publish. Both are set before the push because the worker may
                // finish before the push returns.
                bUpdateFinished.store(false);
                bUpdateRequested.store(true);
                GFXParticleSystemUpdater *updater = Kernel::GetInstance()->GetParticleSystemUpdater();
                // Collider collisions rule out the worker, as do forced steps, whose caller needs
                // the result at once.
                bool const threaded = !pSystem->UseSystemSynchronousUpdate() &&
                                      !pSystem->UseCollisionsWithColliders() && !forced && updater != nullptr;
                if (threaded) {
                    pUpdater = updater;
                    // If the push is refused, the request is withdrawn and the pending time kept,
                    // so the next attempt covers this frame as well.
                    if (updater->PushParticleSystem(this, fPendingTimeStep, scene))
                        fPendingTimeStep = 0.0f;
                    else
                        bUpdateRequested.store(false);
                } else {
                    pUpdater = nullptr;
                    // Runs to the end on this thread, so the result can be published right away
                    // instead of in the next frame.
                    UpdateParticles(fPendingTimeStep, forced, scene);
                    fPendingTimeStep = 0.0f;
                    PublishWorkList(dt);
                }
            }
        }
    }

    return iAliveCount > 0;
}

// Returns the instance to its state before the first frame but keeps the allocated lists. A result
// not yet published is dropped, which is why an update in flight must end first.
void GFXParticleSystemInstance::Reinit(Scene const *)
{
    WaitForUpdate();
    fEmissionAccumulator = 0.0f;
    fRunningTime = 0.0f;
    float const delay = ParticleInitialDelay(pSystem);
    float const initiallyAlive = pSystem != nullptr ? pSystem->GetParticleInitialyAlive() : 0.0f;
    // Effects with neither a delay nor initial particles start spread over
    // the first second.
    fStartDelay = delay + (std::fabs(delay) + initiallyAlive > 0.0f ? 0.0f : oRandom.Rand(0.0f, 1.0f));
    iAliveCount = 0;
    iWorkCount = 0;
    iCreatedThisFrame.store(0, std::memory_order_relaxed);
    fPendingTimeStep = 0.0f;
    bUpdateRequested.store(false);
    bUpdateFinished.store(false);
    // With these cleared, the next RunOneFrame does the pre-run again and the next emission begins
    // with the initial burst.
    SetState(kStateRestartRequested | kStateInitialBurstDone | kStateStarted, false);
}

// ---------------------------------------------------------------------------
// Update

void GFXParticleSystemInstance::UpdateParticles(float dt, bool forced, Scene const *scene)
{
    // Advances pWork by dt. It takes emitter and field values from the copies made before the
    // hand-over, not from the live members. New particles are added before the loop, so they age
    // and move by this same step.
    GFXParticleSystem const &system = *pSystem;
    // The count belongs to the update: it is reset here, on the thread that
    // runs it, never by the main thread while an update is in flight.
    iCreatedThisFrame.store(0, std::memory_order_relaxed);
    if ((forced || !IsPaused()) && fRunningTime > fStartDelay &&
        (!system.GetParticleGenerationUseDuration() ||
         fRunningTime < system.GetParticleGenerationDuration() + fStartDelay))
        CreateSomeParticles(dt);

    // The clamp bounds the share of velocity taken in one step. Friction 0.5 with dt 0.1 gives
    // 0.8; a long step stops at 1, so drag can halt a particle but not reverse it.
    float friction = system.GetParticleFriction() * dt * 16.0f;
    friction = friction < -1.0f ? -1.0f : (friction > 1.0f ? 1.0f : friction);
    uint16_t const rotationStep =
        bRotationsEnabled ? uint16_t(system.GetParticleRotationSpeed() * 65535.0f) : 0;
    // A full turn is 65535 angle units. At rotation speed 1 a particle with spin 127 turns 65535 x
    // dt, which is one turn per second.
    float const angleIncrement = float(rotationStep) / 127.0f * dt;
    float const sizeScale = system.GetParticleScale() * oEmitterValues.fScaleFactor;
    // Ages run at 8 units per second, matching the life byte: a life of 128 ends after 16 s, or
    // after 32 s with a life time factor of 2.
    float const ageStep = dt * 8.0f / oEmitterValues.fLifeTimeFactor;
    float const t1 = system.GetParticleTime1();
    float const t2 = system.GetParticleTime2();
    GFXColor colors[4] = {system.GetParticleColor0(), system.GetParticleColor1(), system.GetParticleColor2(),
                          system.GetParticleColor3()};
    // The ambient colour is applied to local copies once per update, so the shared system keeps
    // its own colours and other instances are unaffected.
    if (system.ModulateColorBySceneAmbient() && scene != nullptr)
        for (GFXColor &c : colors)
            c = c * scene->GetAmbientColor();
    float const sizes[4] = {system.GetParticleSize0(), system.GetParticleSize1(), system.GetParticleSize2(),
                            system.GetParticleSize3()};

    bool const terrainCollisions =
        system.UseCollisionsWithTerrain() && scene != nullptr && scene->GetTerrain() != nullptr;
    SceneDynamicsManager *dynamics = scene != nullptr ? scene->GetDynamicsManager() : nullptr;
    bool const colliderCollisions = system.UseCollisionsWithColliders() && scene != nullptr &&
                                    dynamics != nullptr && ParticleSceneHasColliders(scene);
    bool const destroyOnCollision = system.DestroyParticleOnCollision();
    bool const killBox = (oEmitterValues.iOptions & kOptionKillBox) != 0;
    bool const customForce = (oEmitterValues.iOptions & kOptionCustomForce) != 0;
    bool const objectSpace = system.UseSystemObjectTransform() && oEmitterValues.bHasParent;

    // Held for the whole loop rather than per ray. The loop must not return early, or the unlock
    // after it would be missed.
    if (colliderCollisions)
        dynamics->LockObjectStaticGeom();

    // The index moves on only for particles that survive, because a removed one is replaced in its
    // slot by the last.
    uint16_t i = 0;
    while (i < iWorkCount) {
        GFXParticle &p = pWork[i];
        p.fAge += ageStep;
        // Survivors have an age no greater than their life, which the friction and key
        // calculations below rely on. A life of 0 ends with the first step in which time passes.
        bool remove = p.fAge > float(p.iLife);
        // The box is compared with the position as stored, so it lies in the particles' own space.
        // The test precedes the move: a particle that leaves the box in this step is removed in
        // the next.
        if (!remove && killBox && !oEmitterValues.oKillBox.IsInside(p.vPosition))
            remove = true;
        if (!remove && colliderCollisions) {
            Vector3 d = p.vVelocity * dt;
            float const length = d.Length();
            // A particle that hardly moves has no direction to cast along, and dividing by its
            // length would fail.
            if (length > 1e-6f) {
                Vector3 origin = p.vPosition;
                if (objectSpace) {
                    origin = oEmitterValues.PointToWorld(origin);
                    d = oEmitterValues.DirectionToWorld(d);
                }
                Object *hitObject = nullptr;
                Vector3 hitPoint, hitNormal;
                float hitDistance = 0.0f;
                unsigned char surface = 0;
                Ray3 const ray(origin, d / length, length);
                if (dynamics->LaunchRayOnObjectStaticGeom(ray, hitObject, hitPoint, hitNormal, hitDistance,
                                                          surface)) {
                    // Averaging a velocity with its mirror image cancels the part along the
                    // normal, so the particle slides instead of bouncing: (3, -4, 0) on a floor
                    // mirrors to (3, 4, 0) and leaves (3, 0, 0).
                    if (destroyOnCollision)
                        remove = true;
                    else
                        p.vVelocity = (p.vVelocity + p.vVelocity.Reflect(hitNormal)) * 0.5f;
                }
            }
        }
        if (!remove) {
            // Integration.
            p.vPosition += p.vVelocity * dt;
            // The position has already moved with the old velocity, so gravity and the forces
            // below show in the position from the next step on. A byte of 32 takes 1 unit per
            // second from the vertical speed in each second.
            if (p.iGravity != 0)
                p.vVelocity.y -= float(p.iGravity) * dt / 32.0f;
            if (std::fabs(friction) > 1e-6f) {
                // Drag grows with age: with friction 0.8, a particle halfway through its life
                // loses 0.4 of its velocity in this step, a newborn one almost nothing.
                float const k = p.fAge / float(p.iLife) * friction;
                p.vVelocity -= p.vVelocity * k;
            }
            float const life = float(p.iLife);
            // The key times scale with this particle's own life. For a life of 120 and keys at one
            // and two thirds, T1 is 40 and T2 is 80; at age 60, u is 20 / 40 = 0.5, midway between
            // keys 1 and 2.
            float const T1 = life * t1;
            float const T2 = life * t2;
            float size;
            if (p.fAge < T1) {
                // Needs no guard against zero: ages are not negative, so an age below T1 means T1
                // is above zero.
                float const u = p.fAge / T1;
                p.oColor = colors[0];
                p.oColor.FadeToColor(colors[1], u);
                size = sizes[0] + (sizes[1] - sizes[0]) * u;
            } else if (p.fAge < T2) {
                float const u = (p.fAge - T1) / (T2 - T1 + 1e-6f);
                p.oColor = colors[1];
                p.oColor.FadeToColor(colors[2], u);
                size = sizes[1] + (sizes[2] - sizes[1]) * u;
            } else {
                // When time 2 is 1, T2 equals the life and the divisor would be 0 without the
                // small term.
                float const u = (p.fAge - T2) / (life - T2 + 1e-6f);
                p.oColor = colors[2];
                p.oColor.FadeToColor(colors[3], u);
                size = sizes[2] + (sizes[3] - sizes[2]) * u;
            }
            // The particle's own scale byte is at most 255, so it can only shrink the size. The
            // system and instance scales then apply alike to each particle.
            p.fSize = size * float(p.iScale) / 255.0f * sizeScale;
            if (rotationStep != 0) {
                int n = int(float(p.iSpin < 0 ? -p.iSpin : p.iSpin) * angleIncrement);
                // At least one unit per step, or slow spins would truncate to 0 at short time
                // steps and never turn.
                if (n < 1)
                    n = 1;
                if (p.iSpin > 0)
                    p.iAngle = uint16_t((uint32_t(p.iAngle) + uint32_t(n)) % 65535u);
                else
                    p.iAngle = uint16_t((uint32_t(p.iAngle) + 65535u - uint32_t(n)) % 65535u);
            }
            // Each particle feels its own share of the force, drawn at birth and kept in
            // iCustomForce, so that they do not move in lockstep.
            if (customForce)
                p.vVelocity += oEmitterValues.vCustomForce * (float(p.iCustomForce) / 255.0f * dt);

            for (uint32_t f = 0; f < aFieldValues.GetCount(); ++f) {
                FieldValues const &field = aFieldValues[f];
                // The field must be in the same space as the particle, so the copy carries both
                // positions and the choice is made here.
                Vector3 const P = objectSpace ? field.vLocalPosition : field.vWorldPosition;
                float const strength = field.fStrength;
                switch (field.iKind) {
                case GFXParticleField::kKindAttractor: {
                    // The 1 in the divisor keeps the pull finite at the centre. Its strength is d
                    // / (1 + d x d): 0.5 at distance 1, where it peaks, and 0.3 at distance 3.
                    Vector3 const toP = P - p.vPosition;
                    p.vVelocity += toP / (1.0f + toP.SqrLength()) * (strength * dt);
                    break;
                }
                case GFXParticleField::kKindVortex: {
                    Vector3 const D = objectSpace ? field.vLocalDirection : field.vWorldDirection;
                    // Q points from the particle to the vortex axis, at right angles to it. With D
                    // = (0, 1, 0) and rel = (2, 5, 0), Q is (-2, 0, 0), N is (-1, 0, 0) and D x N
                    // is (0, 0, 1), the direction of the orbit.
                    Vector3 const rel = p.vPosition - P;
                    float const G = rel.SqrLength();
                    // The three strengths weaken with G, the squared distance to the vortex
                    // position, while k below weakens with the squared distance to its axis.
                    float const axial = field.fAxialDrop / (field.fAxialDropDamping * G + 1.0f);
                    float const radial = field.fRadialPull / (field.fRadialPullDamping * G + 1.0f);
                    float const orbital = field.fOrbitalSpeed / (field.fOrbitalSpeedDamping * G + 1.0f);
                    Vector3 const Q = -(rel - D * rel.DotProduct(D));
                    Vector3 const N = Q.Normalized();
                    float const k = strength / (Q.SqrLength() + 1.0f);
                    // The orbital value multiplies the radial pull as well as the turning, so an
                    // orbital speed of 0 leaves only the push along the axis.
                    p.vVelocity += (D * axial + (D.CrossProduct(N) + Q * radial) * orbital) * (dt * k);
                    break;
                }
                case GFXParticleField::kKindTurbulence: {
                    Vector3 const d = p.vPosition - P;
                    float const fq = field.fFrequency;
                    // Each component takes its noise from the other two coordinates, so the push
                    // along x does not change as a particle moves along x.
                    p.vVelocity += Vector3(Perlin::Turbulence(d.y, d.z, fq), Perlin::Turbulence(d.x, d.z, fq),
                                           Perlin::Turbulence(d.x, d.y, fq)) *
                                   (strength * dt);
                    break;
                }
                default:
                    break;
                }
            }

            // Tested after the move and the forces, so the particle is corrected in the step in
            // which it sinks below the ground. A position for which the terrain gives no height
            // counts as no hit.
            if (terrainCollisions) {
                Vector3 const world = objectSpace ? oEmitterValues.PointToWorld(p.vPosition) : p.vPosition;
                float height = 0.0f;
                Vector3 normal(0.0f, 1.0f, 0.0f);
                if (scene->GetTerrain()->GetHeightAndNormal(world.x, world.z, height, normal) &&
                    height > p.vPosition.y) {
                    if (destroyOnCollision) {
                        remove = true;
                    } else {
                        p.vPosition.y = height;
                        p.vVelocity = (p.vVelocity + p.vVelocity.Reflect(normal)) * 0.5f;
                    }
                }
            }
        }
        if (remove) {
            // The last particle takes this slot and is visited next.
            --iWorkCount;
            // With five particles and slot 1 removed, particle 4 moves into slot 1 and four
            // remain. Removing the last one needs no copy. The order of particles is not kept.
            if (i < iWorkCount)
                pWork[i] = pWork[iWorkCount];
            continue;
        }
        ++i;
    }

    if (colliderCollisions)
        dynamics->UnlockObjectStaticGeom();
    // Must stay the last access: once this is set, the main thread may publish the work list and
    // start a new update on it.
    bUpdateFinished.store(true);
}

// Appends particles to the work list, first the one-time initial burst, then the steady emission.
// Both stop when the list is full, as CreateOneParticle does not check for room.
void GFXParticleSystemInstance::CreateSomeParticles(float dt)
{
    if ((iState & kStateInitialBurstDone) == 0) {
        float share = pSystem->GetParticleInitialyAlive() * oEmitterValues.fInitialCountFactor;
        if (share > 1.0f)
            share = 1.0f;
        // With a capacity of 128 and the default share of 128 / 255, this is 64.25, so 64
        // particles are created at once.
        uint32_t n = uint32_t(float(iCapacity) * share);
        for (uint32_t k = 0; k < n && iWorkCount < iCapacity; ++k)
            CreateOneParticle();
        SetState(kStateInitialBurstDone, true);
    }
    float const rate = pSystem->GetParticleGenerationRate() * oEmitterValues.fGenerationRateFactor;
    if (iWorkCount < iCapacity && rate > 1e-6f) {
        // Seconds between two particles. A capacity of 128 at the default rate gives 1 / 64.25,
        // about 0.016 s. The rate test above keeps the divisor from being zero.
        float const interval = 1.0f / (rate * float(iCapacity));
        while (fEmissionAccumulator > interval && iWorkCount < iCapacity) {
            CreateOneParticle();
            fEmissionAccumulator -= interval;
        }
    }
    // Added after the loop, so the time of this step is spent in the next one. It also grows while
    // the list is full, so slots that become free are refilled quickly.
    fEmissionAccumulator += dt;
}

// Writes the next free slot of pWork; the caller must have made sure that iWorkCount is below
// iCapacity. Position and direction are built around an unrotated emitter, then turned by its
// orientation and, if needed, taken to world space.
void GFXParticleSystemInstance::CreateOneParticle()
{
    GFXParticleSystem const &system = *pSystem;
    Vector3 const E = oEmitterValues.vPosition;
    float const P0 = system.GetEmitterParam(0);
    float const P1 = system.GetEmitterParam(1);
    Vector3 position = E;
    Vector3 direction(0.0f, 1.0f, 0.0f);
    switch (system.GetEmitterType()) {
    case GFXParticleSystem::kEmitterPoint:
        // A random point in a cube serves as direction; only where it points matters, since
        // SetLength below sets the speed.
        direction.Set(oRandom.Rand(-1.0f, 1.0f), oRandom.Rand(-1.0f, 1.0f), oRandom.Rand(-1.0f, 1.0f));
        break;
    case GFXParticleSystem::kEmitterCone: {
        // The parameter is the largest angle from the emitter's -Z axis: d = 0 gives (0, 0, -1),
        // and r turns the tilted direction around that axis.
        float const d = oRandom.Rand(0.0f, P0);
        float const r = oRandom.Rand(-Math::kPi, Math::kPi);
        float const sd = Math::FastSin(d);
        direction.Set(Math::FastSin(r) * sd, sd * Math::FastCos(r), -Math::FastCos(d));
        break;
    }
    case GFXParticleSystem::kEmitterDisc:
    case GFXParticleSystem::kEmitterCircle: {
        // A disc draws the radius evenly between 0 and P1, which places particles more densely
        // near the centre; a circle uses the rim alone.
        float const R =
            system.GetEmitterType() == GFXParticleSystem::kEmitterDisc ? oRandom.Rand(0.0f, P1) : P1;
        float const r = oRandom.Rand(-Math::kPi, Math::kPi);
        float const cr = Math::FastCos(r);
        float const sr = Math::FastSin(r);
        position = E + Vector3(cr * R, sr * R, 0.0f);
        float const sp = Math::FastSin(P0);
        // The angle leans the launch outwards: 0 goes straight along -Z, and a quarter turn sends
        // particles away from the centre within the plane.
        direction.Set(sp * cr, sp * sr, -Math::FastCos(P0));
        break;
    }
    case GFXParticleSystem::kEmitterSphere: {
        float const a = oRandom.Rand(-Math::kPi, Math::kPi);
        float const b = oRandom.Rand(-Math::kPi, Math::kPi);
        float const cb = Math::FastCos(b);
        // The factor before P1 has length 1, so particles start on the surface of the sphere and
        // none inside it.
        position = E + Vector3(Math::FastCos(a) * cb, Math::FastSin(a) * cb, Math::FastSin(b)) * P1;
        direction = position * P0;
        break;
    }
    case GFXParticleSystem::kEmitterLine:
        // Spreads particles over 2 x P1 along X. The launch angle turns from -Z at 0 to +Y at a
        // quarter turn.
        position = E + Vector3(oRandom.Rand(-P1, P1), 0.0f, 0.0f);
        direction.Set(0.0f, Math::FastSin(P0), -Math::FastCos(P0));
        break;
    default:
        // Shapes without a placement rule emit upwards from the emitter.
        break;
    }

    GFXParticle &p = pWork[iWorkCount];
    p.fAge = 0.0f;
    // The factors are between 0 and 1, so the product fits the byte. The default life and
    // randomness of 128 give lives from about 63 to 128, or roughly 8 to 16 s.
    p.iLife = uint8_t((1.0f - oRandom.Rand(0.0f, system.GetParticleLifeTimeRandom())) *
                      system.GetParticleLifeTime() * 255.0f);
    p.iGravity = int8_t((1.0f - oRandom.Rand(0.0f, system.GetParticleGravityRandom())) *
                        system.GetParticleGravity() * 127.0f);
    float const speed = (1.0f - oRandom.Rand(0.0f, system.GetParticleInitialSpeedRandom())) *
                        system.GetParticleInitialSpeed() * system.GetParticleInitialSpeedFactor() *
                        oEmitterValues.fInitialSpeedFactor8;
    // From here on the direction is a velocity, since its length is the launch speed.
    direction.SetLength(speed);
    p.iScale = uint8_t((1.0f - oRandom.Rand(0.0f, system.GetParticleScaleRandom())) * 255.0f);
    // Size and colour are starting values only: the loop in UpdateParticles sets both again in the
    // same update, before the particle is published.
    p.fSize = system.GetParticleSize0() * float(p.iScale) / 255.0f;
    p.oColor = system.GetParticleColor0();
    p.iAngle = system.UseRandomInitialOrientation() ? uint16_t(oRandom.Rand(0.0f, 65535.0f)) : uint16_t(0);
    p.iSpin = 0;
    if (system.GetParticleRotationSpeed() > 1e-6f) {
        // The sign picks the direction of turning at random and the size is at most 127, so the
        // result fits a signed byte.
        float const r = oRandom.Rand(-1.0f, 1.0f);
        float const sign = r > 0.0f ? 1.0f : (r < 0.0f ? -1.0f : 0.0f);
        p.iSpin =
            int8_t((1.0f - oRandom.Rand(0.0f, system.GetParticleRotationSpeedRandom())) * 127.0f * sign);
    }
    // A particle born while the option is off keeps a share of 0, so it does not react if a custom
    // force is switched on later.
    p.iCustomForce =
        (oEmitterValues.iOptions & kOptionCustomForce) != 0
            ? uint8_t((1.0f - oRandom.Rand(0.0f, system.GetParticleCustomForceRandom())) * 255.0f)
            : uint8_t(0);
    Quaternion const &q = oEmitterValues.qOrientation;
    // Rotation is about the emitter, so its position is taken off before and added back after. The
    // identity is skipped as it would change nothing.
    if (!(q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && q.w == 1.0f)) {
        position = E + q.TransformVector(position - E);
        direction = q.TransformVector(direction);
    }
    // Particles that follow the parent stay in its space. The others are fixed in the world now,
    // using the parent's placement from the copied values.
    if (oEmitterValues.bHasParent && !system.UseSystemObjectTransform()) {
        position = oEmitterValues.PointToWorld(position);
        direction = oEmitterValues.DirectionToWorld(direction);
    }
    p.vPosition = position;
    p.vVelocity = direction;
    ++iWorkCount;
    iCreatedThisFrame.fetch_add(1, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// Bounding box

void GFXParticleSystemInstance::UpdateBoundingBox(float blend)
{
    // Estimates the box from the published list by sampling instead of visiting each particle,
    // then blends it into the previous box. Only the thread that owns the published list may call
    // this, since it also reads the live parent transform.
    Box box;
    bool const toWorld =
        pSystem != nullptr && pSystem->UseSystemObjectTransform() && pParentTransform != nullptr;
    if (iAliveCount > 0) {
        Vector3 const first = toWorld ? ParticlePointToWorld(pParentTransform, pParticles[0].vPosition)
                                      : pParticles[0].vPosition;
        box.Set(first, first);
        // The first particle is already in the box, so at most 16 more are drawn from the rest.
        // With a single particle the loop does not run.
        uint32_t const samples = iAliveCount < 16 ? iAliveCount : 16;
        for (uint32_t s = 0; s < samples && iAliveCount > 1; ++s) {
            uint32_t index = uint32_t(oRandom.Rand(1.0f, float(iAliveCount - 1)));
            if (index >= iAliveCount)
                index = iAliveCount - 1u;
            Vector3 const p = toWorld ? ParticlePointToWorld(pParentTransform, pParticles[index].vPosition)
                                      : pParticles[index].vPosition;
            box.AddPoint(p);
        }
        float largest = 0.0f;
        if (pSystem != nullptr) {
            float const sizes[4] = {pSystem->GetParticleSize0(), pSystem->GetParticleSize1(),
                                    pSystem->GetParticleSize2(), pSystem->GetParticleSize3()};
            for (float s : sizes)
                largest = s > largest ? s : largest;
        }
        // Positions ignore size, so the box grows on each side by the largest size key. Default
        // sizes with scales of 1 give 1 x 1.44. The particles' own scale can only shrink them, so
        // it needs no part here.
        float const margin =
            (pSystem != nullptr ? pSystem->GetParticleScale() : 1.0f) * 1.44f * fScaleFactor * largest;
        Vector3 const m(margin, margin, margin);
        box.Set(box.GetMin() - m, box.GetMax() + m);
    } else {
        // With nothing alive the box shrinks to the emitter point. The emitter is placed relative
        // to the parent whether or not particles follow it, so the parent applies here in both
        // cases.
        Vector3 const e = pParentTransform != nullptr
                              ? ParticlePointToWorld(pParentTransform, vEmitterPosition)
                              : vEmitterPosition;
        box.Set(e, e);
    }
    GFXEffectBlendBoundingBox(oBoundingBox, box, blend);
}

// ---------------------------------------------------------------------------
// Fields

// The update reads the fields through this copy, made on the main thread
// each time the work list is handed over: the owner moves its fields in
// world space every frame, possibly while the update runs.
void GFXParticleSystemInstance::CopyFieldValues()
{
    aFieldValues.RemoveAll(false, true);
    for (uint32_t i = 0; i < aFields.GetCount(); ++i) {
        GFXParticleField const *field = aFields[i];
        if (!field->IsEnabled())
            continue;
        // Starts from zero, so values that belong to another kind of field are defined even though
        // the update does not read them.
        FieldValues values = {};
        values.iKind = field->GetKind();
        values.fStrength = field->fStrength;
        switch (values.iKind) {
        case GFXParticleField::kKindAttractor: {
            auto const *a = static_cast<GFXParticleAttractorField const *>(field);
            // Other attractor shapes do not act on particles.
            if (a->iShapeType != GFXParticleAttractorField::kShapePoint)
                continue;
            values.vLocalPosition = a->aLocal[0];
            values.vWorldPosition = a->aWorld[0];
            break;
        }
        case GFXParticleField::kKindVortex: {
            auto const *v = static_cast<GFXParticleVortexField const *>(field);
            values.vLocalPosition = v->vLocalPosition;
            values.vWorldPosition = v->vWorldPosition;
            values.vLocalDirection = v->vLocalDirection;
            values.vWorldDirection = v->vWorldDirection;
            values.fRadialPull = v->fRadialPull;
            values.fRadialPullDamping = v->fRadialPullDamping;
            values.fAxialDrop = v->fAxialDrop;
            values.fAxialDropDamping = v->fAxialDropDamping;
            values.fOrbitalSpeed = v->fOrbitalSpeed;
            values.fOrbitalSpeedDamping = v->fOrbitalSpeedDamping;
            break;
        }
        case GFXParticleField::kKindTurbulence: {
            auto const *t = static_cast<GFXParticleTurbulenceField const *>(field);
            values.vLocalPosition = t->vLocalPosition;
            values.vWorldPosition = t->vWorldPosition;
            values.fFrequency = t->fFrequency;
            break;
        }
        default:
            continue;
        }
        // If the array cannot grow, the fields copied so far act in this update and the rest are
        // left out.
        if (aFieldValues.Add(values) == Array<FieldValues>::kInvalidIndex)
            break;
    }
}

// Takes a snapshot for the update, so that changes to the emitter or its parent made meanwhile
// take effect only from the next update.
void GFXParticleSystemInstance::CopyEmitterValues()
{
    EmitterValues &v = oEmitterValues;
    v.iOptions = iOptions;
    v.oKillBox = oKillBox;
    v.vCustomForce = vCustomForce;
    v.vPosition = vEmitterPosition;
    v.qOrientation = qEmitterOrientation;
    v.fGenerationRateFactor = fGenerationRateFactor;
    v.fScaleFactor = fScaleFactor;
    v.fLifeTimeFactor = fLifeTimeFactor;
    v.fInitialSpeedFactor8 = fInitialSpeedFactor8;
    v.fInitialCountFactor = fInitialCountFactor;
    // Without a parent the axes below keep old contents, so PointToWorld and DirectionToWorld may
    // be called only when this is true, as the update does.
    v.bHasParent = pParentTransform != nullptr;
    if (!v.bHasParent)
        return;
    // Both maps are affine, so the images of the origin and of the unit
    // axes describe them whole.
    v.vPointOrigin = ParticlePointToWorld(pParentTransform, Vector3(0.0f, 0.0f, 0.0f));
    Vector3 const axes[3] = {Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f)};
    for (int i = 0; i < 3; ++i) {
        // The origin is taken off because a transformed point includes the translation, which
        // PointToWorld adds once by itself.
        v.aPointAxes[i] = ParticlePointToWorld(pParentTransform, axes[i]) - v.vPointOrigin;
        v.aDirectionAxes[i] = ParticleDirectionToWorld(pParentTransform, axes[i]);
    }
}

// Rebuilds the parent's map from its snapshot. For a parent that doubles and shifts by 5 along X,
// the origin is (5, 0, 0) and the X axis (2, 0, 0), so (3, 0, 0) becomes 5 + 2 x 3 = 11 on X.
Vector3 GFXParticleSystemInstance::EmitterValues::PointToWorld(Vector3 const &p) const
{
    return vPointOrigin + aPointAxes[0] * p.x + aPointAxes[1] * p.y + aPointAxes[2] * p.z;
}

// Adds no origin, so moving the parent does not alter a velocity.
Vector3 GFXParticleSystemInstance::EmitterValues::DirectionToWorld(Vector3 const &d) const
{
    return aDirectionAxes[0] * d.x + aDirectionAxes[1] * d.y + aDirectionAxes[2] * d.z;
}

// The list holds one reference per field and ignores duplicates. While an update is in flight the
// change is queued, and the reference is taken at once so that the field lives until
// FlushPendingFields.
void GFXParticleSystemInstance::AddField(GFXParticleField *field)
{
    if (field == nullptr)
        return;
    if (HasUpdateInFlight()) {
        uint32_t pending = 0;
        // The field is still in aFields with its reference, so cancelling the queued removal is
        // enough and no new reference is taken.
        if (aFieldsToRemove.Search(field, pending)) {
            aFieldsToRemove.RemoveAt(pending, 1);
            return;
        }
        if (aFieldsToAdd.Add(field) != Array<GFXParticleField *>::kInvalidIndex)
            field->AddRef();
        return;
    }
    if (!aFields.Contains(field) && aFields.Add(field) != Array<GFXParticleField *>::kInvalidIndex)
        field->AddRef();
}

// Mirrors AddField. A field that was only queued for addition is dropped from the queue together
// with the reference the queue held.
void GFXParticleSystemInstance::RemoveField(GFXParticleField *field)
{
    if (field == nullptr)
        return;
    if (HasUpdateInFlight()) {
        uint32_t pending = 0;
        if (aFieldsToAdd.Search(field, pending)) {
            aFieldsToAdd.RemoveAt(pending, 1);
            field->Release();
            return;
        }
        // Takes no reference: the one held by aFields keeps the field alive until the queue is
        // applied.
        aFieldsToRemove.Add(field);
        return;
    }
    uint32_t index = 0;
    if (aFields.Search(field, index)) {
        aFields.RemoveAt(index, 1);
        field->Release();
    }
}

// Applies queued changes; call it only while no update is in flight. Additions pass their
// reference on to aFields, so no further AddRef is needed.
void GFXParticleSystemInstance::FlushPendingFields()
{
    for (uint32_t i = 0; i < aFieldsToAdd.GetCount(); ++i) {
        GFXParticleField *field = aFieldsToAdd[i];
        // Already in the list, which holds its own reference, so the one taken when queueing is
        // given back.
        if (aFields.Contains(field))
            field->Release();
        else
            aFields.Add(field);
    }
    for (uint32_t i = 0; i < aFieldsToRemove.GetCount(); ++i) {
        uint32_t index = 0;
        // A field queued twice for removal is found only the first time, so it is released once.
        if (aFields.Search(aFieldsToRemove[i], index)) {
            aFields.RemoveAt(index, 1);
            aFieldsToRemove[i]->Release();
        }
    }
    aFieldsToAdd.RemoveAll(false);
    aFieldsToRemove.RemoveAll(false);
}

// Flushing first brings queued additions into aFields, so one loop gives back the references of
// both.
void GFXParticleSystemInstance::RemoveAllFields()
{
    WaitForUpdate();
    FlushPendingFields();
    for (uint32_t i = 0; i < aFields.GetCount(); ++i)
        aFields[i]->Release();
    aFields.RemoveAll();
}

// ---------------------------------------------------------------------------
// Record

bool GFXParticleSystemInstance::Load(File &file)
{
    // Reads what Save wrote, in the same order. The result is false if the system could not be
    // obtained, even when the rest was read.
    if (!file.BeginReadSection())
        return false;
    Resource *found = GFXEffectTexture::ReadInstanceResource(file, Resource::kTypeParticleSystem);
    bool const set = found != nullptr;
    if (set) {
        SetParticleSystem(static_cast<GFXParticleSystem *>(found));
        // SetParticleSystem took its own reference, so the one that came with the lookup is given
        // back here.
        found->Release();
    }
    // Read even when no system was found, so the emitter placement is restored and the reads stay
    // in step with the record.
    file >> vEmitterPosition.x >> vEmitterPosition.y >> vEmitterPosition.z;
    file >> qEmitterOrientation.x >> qEmitterOrientation.y >> qEmitterOrientation.z >> qEmitterOrientation.w;
    file.EndReadSection();
    return set && !file.HasError();
}

// Writes the system by name and the emitter's position and orientation. Factors, limits, options
// and fields are not part of the record, so their owner has to set them again after loading.
bool GFXParticleSystemInstance::Save(File &file) const
{
    file.BeginWriteSection();
    file << uint8_t(1) << (pSystem != nullptr ? pSystem->GetNameForSaveInPack() : String());
    file << vEmitterPosition.x << vEmitterPosition.y << vEmitterPosition.z;
    file << qEmitterOrientation.x << qEmitterOrientation.y << qEmitterOrientation.z << qEmitterOrientation.w;
    file.EndWriteSection();
    return true;
}

bool GFXParticleSystemInstance::SearchReferencedResources(Resource::Type filter, ResourceRefList &refs,
                                                          bool onlyModified) const
{
    if (pSystem == nullptr)
        return false;
    // Both searches run before the results are combined. Joining the calls directly with || would
    // skip the system's own references whenever the system itself was added.
    bool const added =
        GFXEffectTexture::AddReference(pSystem, Resource::kTypeParticleSystem, filter, refs, onlyModified);
    bool const inner = pSystem->SearchReferencedResources(filter, refs, onlyModified, false);
    return added || inner;
}

} // namespace Tovarin::EngineCore
