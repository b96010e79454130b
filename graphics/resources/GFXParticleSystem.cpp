/*
 * Keeps a particle system's settings and moves them between memory and a versioned file. Load
 * reads the fields in the order Save writes them, skips the rows a file is too old to have and
 * then sets flags that stand for the behaviour of older versions. Save writes the full, newest
 * layout. The texture is the one resource the system refers to, and its pointer is handled through
 * GFXEffectTexture throughout.
 */
#include "graphics/resources/GFXParticleSystem.h"

#include "files/File.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Math.h"
#include "foundation/Memory.h"
#include "graphics/resources/GFXEffectTexture.h"
#include "graphics/resources/GFXTexture.h"

namespace Tovarin::EngineCore {

GFXParticleSystem::GFXParticleSystem()
{
    SetFlag(kFlagCanBeSaved, true);
    aColors[0].SetR8G8B8A8(0xFFFF22FFu);
    aColors[1].SetR8G8B8A8(0xFF2222FFu);
    aColors[2].SetR8G8B8A8(0x222222FFu);
    aColors[3].SetR8G8B8A8(0x00000000u);
}

GFXParticleSystem::~GFXParticleSystem() { GFXEffectTexture::Set(pTexture, nullptr); }

bool GFXParticleSystem::Create(GFXParticleSystem **out)
{
    if (Memory::New(*out) == nullptr) {
        Log::Error(LogCategory::kNone, "Not enough memory to allocate particle system");
        return false;
    }
    return true;
}

void GFXParticleSystem::SetParticleTexture(GFXTexture *texture) { GFXEffectTexture::Set(pTexture, texture); }

// Additive and modulate blending exclude each other: turning one on clears the other's flag, while
// turning one off leaves the other as it is, so both may be off.
void GFXParticleSystem::SetParticleUseAdditiveBlending(bool on)
{
    Set(kFlagAdditiveBlending, on);
    if (on)
        Set(kFlagModulateBlending, false);
}

void GFXParticleSystem::SetParticleUseModulateBlending(bool on)
{
    Set(kFlagModulateBlending, on);
    if (on)
        Set(kFlagAdditiveBlending, false);
}

bool GFXParticleSystem::SearchReferencedResources(Type filter, ResourceRefList &refs, bool onlyModified,
                                                  bool) const
{
    return GFXEffectTexture::Search(pTexture, filter, refs, onlyModified);
}

bool GFXParticleSystem::Reload()
{
    GFXEffectTexture::Set(pTexture, nullptr);
    return Load();
}

// Apart from the emitter parameters and flags handled below, a field missing from the file's
// version keeps the value the object already has.
bool GFXParticleSystem::Load()
{
    File file;
    unsigned char v = 0;
    if (!OpenForLoadAndCheckHeader(file, v, kMaxVersion))
        return false;
    uint8_t type = 0;
    file >> iFlags >> type;
    iEmitterType = type;
    if (v >= 3) {
        file >> aEmitterParams[0] >> aEmitterParams[1] >> aEmitterParams[2];
    } else {
        // Older files carry no emitter parameters: each shape had fixed ones.
        switch (type) {
        case kEmitterCone:
            aEmitterParams[0] = Math::kPi / 8.0f;
            break;
        case kEmitterDisc:
            aEmitterParams[0] = -Math::kPi / 2.0f;
            aEmitterParams[1] = 50.0f;
            break;
        case kEmitterCircle:
            aEmitterParams[0] = -Math::kPi / 2.0f;
            aEmitterParams[1] = 7.0f;
            break;
        case kEmitterSphere:
            aEmitterParams[0] = -1.0f;
            aEmitterParams[1] = 10.0f;
            break;
        default:
            break;
        }
    }
    file >> iMaxCount;
    file >> iInitiallyAlive >> iGenerationRate >> iInitialSpeed >> iInitialSpeedRandom >> iLifeTime >>
        iLifeTimeRandom;
    // Both values are signed but travel as bytes: Save casts -10 to 246, and the int8_t cast here
    // turns it back into -10.
    uint8_t gravity = 0, friction = 0;
    file >> gravity >> iGravityRandom >> friction >> iTime1 >> iTime2;
    iGravity = int8_t(gravity);
    iFriction = int8_t(friction);
    for (GFXColor &c : aColors)
        file >> c;
    for (float &s : aSizes)
        file >> s;
    GFXEffectTexture::Read(file, pTexture);
    // The rows are nested by version: reading stops at the first absent one.
    if (v >= 4)
        file >> fScale;
    if (v >= 5)
        file >> iReserved >> iRotationSpeed >> iRotationSpeedRandom;
    if (v >= 6)
        file >> iPriority;
    if (v >= 7)
        file >> iScaleRandom;
    if (v >= 8)
        file >> fSoftness;
    if (v >= 9)
        file >> fInitialSpeedFactor;
    if (v >= 10)
        file >> iSheetRows >> iSheetColumns;
    if (v >= 11)
        file >> iCustomForceRandom;
    if (v >= 12)
        file >> fSheetFrequency >> fGenerationInitialDelay >> fGenerationDuration;
    if (v >= 13)
        file >> fAspectRatio;
    if (v >= 15)
        file >> vCustomAxis.x >> vCustomAxis.y >> vCustomAxis.z;
    if (v >= 16)
        file >> fMaxVelocityScale;
    // Versions 14 and 17 added no fields, so they matter just for flags. This must follow the rows
    // above, because it tests iRotationSpeed. A version 1 file with no rotation speed gets auto
    // start and depth test, but not random orientation.
    if (v < 14) {
        if (v < 2)
            Set(kFlagAutoStart, true);
        if (iRotationSpeed > 0)
            Set(kFlagRandomInitialOrientation, true);
    }
    if (v < 17)
        Set(kFlagDepthTest, true);
    // One check covers all the reads and is made before the file is closed. On failure the values
    // already read stay in the object.
    bool const ok = !file.HasError();
    file.Close();
    if (!ok)
        Log::WarningF(LogCategory::kLoadSave, "Particle system file '%s' is shorter than its version says",
                      GetName().GetBuffer());
    return ok;
}

bool GFXParticleSystem::Save(String const &path)
{
    StartSave(!path.IsEmpty());
    File file;
    // Files are written as kMaxVersion, so the fields below go out without conditions. A new field
    // belongs at the end of the list, with a higher kMaxVersion and a matching version test in
    // Load.
    if (!OpenForSaveAndSaveHeader(file, kMaxVersion, path)) {
        // StartSave is paired with FinishSave on failure too, and both get the same answer to
        // whether a path was given.
        FinishSave(!path.IsEmpty(), false);
        return false;
    }
    file << iFlags << iEmitterType << aEmitterParams[0] << aEmitterParams[1] << aEmitterParams[2]
         << iMaxCount;
    file << iInitiallyAlive << iGenerationRate << iInitialSpeed << iInitialSpeedRandom << iLifeTime
         << iLifeTimeRandom << uint8_t(iGravity) << iGravityRandom << uint8_t(iFriction) << iTime1 << iTime2;
    for (GFXColor const &c : aColors)
        file << c;
    for (float s : aSizes)
        file << s;
    file << GFXEffectTexture::SaveName(pTexture, *this);
    file << fScale << iReserved << iRotationSpeed << iRotationSpeedRandom << iPriority << iScaleRandom
         << fSoftness << fInitialSpeedFactor << iSheetRows << iSheetColumns << iCustomForceRandom
         << fSheetFrequency << fGenerationInitialDelay << fGenerationDuration << fAspectRatio << vCustomAxis.x
         << vCustomAxis.y << vCustomAxis.z << fMaxVelocityScale;
    bool const written = file.Close();
    // FinishSave stands first so that it runs even when closing failed; with the operands swapped,
    // a false written would skip it.
    return FinishSave(!path.IsEmpty(), written) && written;
}

} // namespace Tovarin::EngineCore
