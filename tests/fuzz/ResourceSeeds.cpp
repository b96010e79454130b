// Seeds of the resource harnesses, each written by the engine's own writer
// for that kind (a resource's Save, a record's Save, the image encoders),
// in the harness's input form (see the top of each <harness>Fuzz.cpp).
#include "ResourceSeeds.h"

#include "devices/SNDSound.h"
#include "devices/SoundBank.h"
#include "files/File.h"
#include "files/ResourceFactory.h"
#include "foundation/Box.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXFont.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXParticleSystem.h"
#include "graphics/resources/GFXPixelMap.h"
#include "graphics/resources/GFXPolygonTrail.h"
#include "graphics/resources/GFXRenderMap.h"
#include "graphics/resources/GFXSkeleton.h"
#include "graphics/resources/GFXTextureClip.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "graphics/resources/ImageUtils.h"
#include "hud/HUDElement.h"
#include "hud/HUDTemplate.h"
#include "kernel/Kernel.h"
#include "object/AnimBank.h"
#include "object/AnimClip.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/ObjectModel.h"
#include "object/ObjectModelFactory.h"
#include "object/ObjectRecord.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "scene/Scene.h"
#include "scene/SceneLightmapManager.h"
#include "scene/SceneNavigationManager.h"
#include "scene/SceneSectorManager.h"
#include "scene/SceneSoundManager.h"
#include "scene/TerrainHeightMap.h"
#include "scene/terrain/Terrain.h"
#include "scene/terrain/TerrainGeometryMap.h"
#include "tests/devices/OggVorbisTestWriter.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

// Scratch files are written here and removed again. MakeResourceSeeds sets it before any maker
// runs.
std::filesystem::path gResourceSeedFolder;
// Once set it stays set: the makers go on after a failure, so one run can report several, and
// MakeResourceSeeds turns the flag into its result at the end.
bool gResourceSeedFailed = false;

// Writes one seed (the seed maker's own writer).
SeedWriter gResourceSeedPut = nullptr;

// Calls through the pointer without a test, so MakeResourceSeeds must have stored a writer first.
void ResourceSeedPut(char const *harness, std::string const &name, std::string const &bytes)
{
    gResourceSeedPut(harness, name, bytes);
}

// A file that cannot be opened gives an empty string and no error; ResourceSeedSaved relies on
// that to treat an unreadable file like a failed save.
std::string ResourceSeedRead(std::filesystem::path const &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Saves a resource with its own writer to a scratch file and gives the
// bytes; an empty string (and a failed run) when it could not.
template <class R> std::string ResourceSeedSaved(R *resource, char const *what)
{
    // The name is the same for every resource, so the file is read back and removed before the
    // next save begins.
    std::filesystem::path const path = gResourceSeedFolder / "resource-seed.tmp";
    // A null resource stops here without a call to Save and ends in the failure branch below, so
    // callers may pass on what a failed creation gave them.
    bool const saved = resource != nullptr && resource->Save(String(path.c_str()));
    std::string bytes = saved ? ResourceSeedRead(path) : std::string();
    // Removal also runs when the save failed and left no file; removing a path that does not exist
    // is not an error.
    std::filesystem::remove(path);
    if (bytes.empty()) {
        std::fprintf(stderr, "seed %s could not be saved\n", what);
        gResourceSeedFailed = true;
    }
    // The caller still writes its seed when this is empty, so a failed save can leave a seed of
    // the selector byte alone; the run as a whole is then marked as failed.
    return bytes;
}

// A new resource of the factory, under a temporary name: a resource saves
// only when it has a name.
template <class R> bool ResourceSeedNew(Resource::Type type, R **out)
{
    *out = static_cast<R *>(Kernel::GetInstance()->GetResourceFactory()->CreateTemporaryResource(type));
    // The cast above is unchecked, so the type passed in must be the one that belongs to R. On
    // success the caller owns the resource and releases it; a false result does not mark the run
    // as failed, which is left to the caller.
    return *out != nullptr;
}

// What a writer puts in a File, as bytes.
template <class Write> std::string ResourceSeedWritten(Write write)
{
    // Unlike ResourceSeedSaved this hands an open File to the writer, for records that are only
    // part of a file and have no save to a path of their own.
    std::filesystem::path const path = gResourceSeedFolder / "record-seed.tmp";
    File file;
    if (!file.OpenForSave(path.c_str(), true)) {
        gResourceSeedFailed = true;
        return std::string();
    }
    write(file);
    // The bytes come from the File's own data and not from the disk, so they are copied out while
    // it is still open.
    std::string const bytes(reinterpret_cast<char const *>(file.GetData()), file.GetDataSize());
    file.Close();
    std::filesystem::remove(path);
    return bytes;
}

// Only the low eight bits survive, so the value has to lie between 0 and 255. The makers use it
// for the selector byte in front of a seed and for single-byte fields.
std::string ResourceSeedByte(unsigned value) { return std::string(1, char(value)); }

// A mesh of one indexed subset: a quad of the given vertex format.
GFXMesh *ResourceSeedMesh(GFXVertexBuffer::VertexFormat format)
{
    // The caller releases the mesh. If the subset or a buffer cannot be made, the mesh is still
    // returned, only without the buffers; null means that the mesh itself could not be made.
    GFXMesh *mesh = nullptr;
    if (!ResourceSeedNew(Resource::kTypeMesh, &mesh))
        return nullptr;
    GFXMeshSubset *subset = mesh->CreateSubset();
    GFXVertexBuffer *vb = nullptr;
    GFXIndexBuffer *ib = nullptr;
    if (subset != nullptr && GFXVertexBuffer::Create(format, GFXVertexBuffer::kUsageStatic, 0, 4, &vb) &&
        GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageStatic, 0, 6, &ib)) {
        if (vb->Lock(GFXVertexBuffer::kLockWrite, 0, 0, GFXVertexBuffer::kLockOptionNone)) {
            for (uint32_t i = 0; i < 4; ++i) {
                // The low bit of i gives x and the high bit gives z, so vertices 0 to 3 lie at
                // (0,0), (1,0), (0,1) and (1,1) in the plane y = 0. The texture coordinates below
                // follow the same pattern.
                vb->SetPosition(i, float(i & 1), 0.0f, float(i >> 1));
                // The formats differ in what a vertex carries, so normals and texture coordinates
                // are written only where the buffer says it has them.
                if (vb->HasNormalInfos())
                    vb->SetNormal(i, 0.0f, 1.0f, 0.0f);
                if (vb->HasTexCoordInfos(0))
                    vb->SetTexCoord(i, 0, float(i & 1), float(i >> 1));
            }
            vb->Unlock();
        }
        // Two triangles that share the edge between vertices 1 and 2. Six indices match the count
        // given to Create, and the largest, 3, is the last of the four vertices.
        uint32_t const indices[6] = {0, 1, 2, 2, 1, 3};
        if (ib->Lock(GFXIndexBuffer::kLockWrite, 0, 0, GFXIndexBuffer::kLockOptionNone)) {
            for (uint32_t i = 0; i < 6; ++i)
                ib->SetIndex(i, indices[i]);
            ib->Unlock();
        }
        subset->SetVB(vb);
        subset->SetIB(ib);
    }
    // Runs on every path that made a mesh. The null start values matter when the index buffer
    // fails after the vertex buffer was made: then only the latter is released.
    if (vb != nullptr)
        vb->Release();
    if (ib != nullptr)
        ib->Release();
    return mesh;
}

// Each texture seed starts with a selector byte that tells the harness how to take the rest, from
// 0 for TGA up to 10 for a pixel map. These values have to stay in step with the harness, because
// nothing in the seed itself repeats them.
void MakeTextureSeeds()
{
    // An 8x8 gradient, as a plain and a run-length TGA (24 and 32 bits)
    // and a JPEG.
    std::vector<unsigned char> rgba(8 * 8 * 4);
    // The cast wraps the ramp: byte 51 is 255 and byte 52, from 260, is 4. Neighbouring bytes
    // always differ, so the run-length writer gets little to pack.
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = uint8_t(i * 5);
    std::vector<unsigned char> rgb(8 * 8 * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint8_t(i * 3);
    // Depth counts bytes per pixel, and the seed name gives bits: 3 becomes "tga24" and 4 with run
    // length becomes "tga32rle".
    for (uint32_t depth : {3u, 4u})
        for (bool runLength : {false, true}) {
            Buffer tga;
            uint32_t size = 0;
            // The writer reports the length in size, and the seed takes exactly that many bytes
            // from the buffer.
            if (!ImageUtils::CompressTGA(8, 8, depth, depth == 3 ? rgb.data() : rgba.data(), tga, size,
                                         runLength, false)) {
                // One failed variant marks the run, but the other variants are still written.
                gResourceSeedFailed = true;
                continue;
            }
            ResourceSeedPut("Texture", "tga" + std::to_string(depth * 8) + (runLength ? "rle" : ""),
                            ResourceSeedByte(0) +
                                std::string(reinterpret_cast<char const *>(tga.GetData()), size));
        }
    std::vector<unsigned char> jpg(4096);
    // Goes in as the room in the buffer and comes back as the length of the picture, so it has to
    // be set before the call.
    uint32_t jpgSize = uint32_t(jpg.size());
    if (ImageUtils::CompressJPG(8, 8, 3, rgb.data(), jpg.data(), jpgSize, 80))
        ResourceSeedPut("Texture", "jpg",
                        ResourceSeedByte(1) +
                            std::string(reinterpret_cast<char const *>(jpg.data()), jpgSize));
    else
        gResourceSeedFailed = true;

    // The block-compressed formats have no writer in the engine: their
    // seeds are 8x8 images of zero blocks behind headers laid out field by
    // field as their readers take them.
    std::string const blocks(64, '\0');
    // All header bytes start as zero, so only the fields that need another value are laid in
    // below.
    std::string dds(ImageUtils::kDDSHeaderSize, '\0');
    // Lays a value in with its lowest byte first, whatever the byte order of the machine:
    // 0x04030201 becomes 01 02 03 04. The string must already reach to at + 4, since nothing is
    // appended.
    auto const put = [](std::string &bytes, size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + size_t(i)] = char(value >> (8 * i));
    };
    std::memcpy(dds.data(), "DDS ", 4);
    put(dds, 4, 124);
    put(dds, 12, 8);   // height
    put(dds, 16, 8);   // width
    put(dds, 80, 0x4); // the pixel format is a four-character code
    std::memcpy(dds.data() + 84, "DXT1", 4);
    ResourceSeedPut("Texture", "dds_dxt1", ResourceSeedByte(2) + dds + blocks);
    // Only the four-byte tag at the front differs from the DDS seed; header fields and blocks are
    // the same.
    std::string ddz = dds;
    std::memcpy(ddz.data(), "DDZ ", 4);
    ResourceSeedPut("Texture", "ddz_dxt1", ResourceSeedByte(3) + ddz + blocks);
    std::string pvr(ImageUtils::kPVRHeaderSize, '\0');
    // Written lowest byte first, this puts the letters P, V, R and then the byte 3 at the front.
    put(pvr, 0, 0x03525650u); // "PVR" 3
    put(pvr, 24, 8);          // height
    put(pvr, 28, 8);          // width
    put(pvr, 32, 1);          // depth, surfaces, faces, levels
    put(pvr, 36, 1);
    put(pvr, 40, 1);
    put(pvr, 44, 1);
    put(pvr, 8, 3); // PVRTC 4 bits a pixel with alpha
    ResourceSeedPut("Texture", "pvr_pvrtc4", ResourceSeedByte(4) + pvr + blocks);
    // Overwrites the format in the same header after the first seed has been written, so size,
    // depth and counts carry over. The order matters: set earlier, it would change the PVRTC seed
    // too.
    put(pvr, 8, 6); // ETC1
    ResourceSeedPut("Texture", "etc_etc1", ResourceSeedByte(5) + pvr + blocks);
    // The 64 bytes are the whole header: 12 of identifier and thirteen fields of four bytes.
    // Fields that are not set below stay zero, and the level data starts right behind them.
    std::string ktx(64, '\0');
    unsigned char const identifier[12] = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};
    std::memcpy(ktx.data(), identifier, sizeof identifier);
    put(ktx, 12, 0x04030201u); // byte order
    put(ktx, 28, 0x8C92);      // ATC RGB
    put(ktx, 36, 8);           // width
    put(ktx, 40, 8);           // height
    put(ktx, 56, 1);           // levels
    std::string level(4, '\0');
    // The byte count that stands in front of the level. An 8x8 image has four 4x4 blocks, and at 8
    // bytes each that is 32, which is why only 32 of the 64 zero bytes are appended.
    put(level, 0, 32);
    ResourceSeedPut("Texture", "atc_rgb", ResourceSeedByte(6) + ktx + level + blocks.substr(0, 32));

    // The other image resources through their own writers.
    GFXRenderMap *view = nullptr;
    // A resource that cannot be created is passed over without marking the run; one that is
    // created but cannot be saved marks it.
    if (ResourceSeedNew(Resource::kTypeRenderMap, &view)) {
        view->SetDesiredWidth(128);
        view->SetDesiredHeight(64);
        ResourceSeedPut("Texture", "rendermap", ResourceSeedByte(9) + ResourceSeedSaved(view, "render map"));
        view->Release();
    }
    GFXPixelMap *canvas = nullptr;
    if (ResourceSeedNew(Resource::kTypePixelMap, &canvas)) {
        // The file holds the file word and the size only. Without a device
        // the map cannot take a size, so the saved 0 x 0 is laid over by
        // hand with 4 x 4.
        std::string saved = ResourceSeedSaved(canvas, "pixel map");
        // Replaces the last four bytes by two 16-bit numbers, low byte first, each 4. The length
        // is given because the literal holds zero bytes, and the test keeps size() - 4 from
        // wrapping when the save gave nothing.
        if (saved.size() >= 4)
            saved.replace(saved.size() - 4, 4, std::string("\x04\x00\x04\x00", 4));
        ResourceSeedPut("Texture", "pixelmap", ResourceSeedByte(10) + saved);
        canvas->Release();
    }
    GFXTextureClip *clip = nullptr;
    if (ResourceSeedNew(Resource::kTypeTextureClip, &clip)) {
        clip->SetLoopTime(2.0f);
        ResourceSeedPut("Texture", "clip", ResourceSeedByte(7) + ResourceSeedSaved(clip, "texture clip"));
        clip->Release();
    }
}

// One seed per vertex format, so that the mesh reader starts from several vertex layouts.
void MakeMeshSeeds()
{
    GFXVertexBuffer::VertexFormat const formats[] = {
        GFXVertexBuffer::kFormatPNT, GFXVertexBuffer::kFormatPNTT, GFXVertexBuffer::kFormatPC};
    for (GFXVertexBuffer::VertexFormat format : formats) {
        GFXMesh *mesh = ResourceSeedMesh(format);
        // The number of the format is part of the name, which keeps the three seeds apart. A null
        // mesh may be passed here: the save helper reports it.
        ResourceSeedPut("Mesh", "quad" + std::to_string(int(format)), ResourceSeedSaved(mesh, "mesh"));
        if (mesh != nullptr)
            mesh->Release();
    }
}

void MakeMaterialSeeds()
{
    GFXMaterial *material = nullptr;
    if (!ResourceSeedNew(Resource::kTypeMaterial, &material))
        return;
    // Only plain values are set and no texture, so nothing here names a second resource.
    material->SetDiffuse(GFXColor().SetR8G8B8A8(0x80604020u));
    material->SetOpacity(0.5f);
    material->SetShininess(0.25f);
    material->SetAlphaRef(0.1f);
    material->SetDepthBias(2.0f);
    material->SetTextureEffectType(1);
    material->SetTextureEffectParameter(0, 0.5f);
    material->SetDoubleSided(true);
    ResourceSeedPut("Material", "plain", ResourceSeedSaved(material, "material"));
    material->Release();
}

void MakeSkeletonSeeds()
{
    GFXSkeleton *skeleton = nullptr;
    if (!ResourceSeedNew(Resource::kTypeSkeleton, &skeleton))
        return;
    // The order gives the joints their indices: root 0, arm 1, hand 2. The parent calls below use
    // those indices for the child and names for the parent.
    for (char const *joint : {"root", "arm", "hand"})
        skeleton->AddEmptyJoint(String(joint));
    // Builds the chain root, arm, hand. The root gets no parent, and every parent is already in
    // the skeleton when it is named.
    skeleton->SetJointParent(1, String("root"));
    skeleton->SetJointParent(2, String("arm"));
    ResourceSeedPut("Skeleton", "arm", ResourceSeedSaved(skeleton, "skeleton"));
    skeleton->Release();
}

void MakeAnimationSeeds()
{
    AnimClip *clip = nullptr;
    if (!ResourceSeedNew(Resource::kTypeAnimClip, &clip))
        return;
    clip->AddChannel(String("Spine"));
    // Channels are found by an ID computed from the name, so this must be the same text as in
    // AddChannel.
    AnimChannel *channel = clip->GetChannel(AnimChannel::ComputeID(String("Spine")));
    if (channel != nullptr && channel->AddTrack(AnimTrack::kTrackTypeTranslation)) {
        AnimTrack *track = channel->GetTrack(AnimTrack::kTrackTypeTranslation);
        // Two keys, at 0 and 30, give the track a real span instead of a single point.
        track->SetKey(0, Vector3(0.0f, 1.0f, 0.0f));
        track->SetKey(30, Vector3(1.0f, 1.5f, -2.0f));
    }
    // Has to follow the last SetKey, because the range is worked out from the keys the clip has by
    // then.
    clip->ComputeKeyFrameRange();
    ResourceSeedPut("Animation", "clip", ResourceSeedByte(0) + ResourceSeedSaved(clip, "animation clip"));
    AnimBank *bank = nullptr;
    if (ResourceSeedNew(Resource::kTypeAnimBank, &bank)) {
        // Slot 3 is used and the slots before it are left alone, so the bank has a gap in front of
        // its clip. The clip is released only after the bank has been saved.
        bank->SetClip(3, clip);
        ResourceSeedPut("Animation", "bank", ResourceSeedByte(1) + ResourceSeedSaved(bank, "animation bank"));
        bank->Release();
    }
    clip->Release();
}

void MakeSoundSeeds()
{
    std::vector<uint8_t> const ogg =
        vantile::test::EncodeOggVorbis(vantile::test::SineWave(440.0, 0.2, 8000, 1), 1, 8000);
    std::string const image(ogg.begin(), ogg.end());
    // The same Ogg bytes go out under selectors 0 and 1, so both ways the harness loads a sound
    // start from a stream that decodes.
    ResourceSeedPut("Sound", "ogg_sound", ResourceSeedByte(0) + image);
    ResourceSeedPut("Sound", "ogg_music", ResourceSeedByte(1) + image);
    // Only the tag at the front is filled in; the other 40 bytes are zero, so the seed holds 44
    // bytes behind its selector and no usable sound data.
    ResourceSeedPut("Sound", "wave_sound", ResourceSeedByte(0) + "RIFF" + std::string(40, '\0'));

    SoundBank *bank = nullptr;
    SNDSound *sound = nullptr;
    // If the bank fails, the sound is never asked for and stays null, which the tests before the
    // releases at the end allow for.
    if (!ResourceSeedNew(Resource::kTypeSoundBank, &bank) || !ResourceSeedNew(Resource::kTypeSound, &sound))
        gResourceSeedFailed = true;
    else {
        // One sound sits in slots 0 and 7. The gap between them can be kept only by a format that
        // stores the slot with each entry, unlike version 1 below.
        bank->SetSound(0, sound);
        bank->SetSound(7, sound);
        ResourceSeedPut("SoundBank", "bank_v2", ResourceSeedSaved(bank, "sound bank"));
        // Version 1 numbers its entries in order (written by hand: the
        // bank saves version 2 only).
        std::string v1("\3\0\0\0NcX\1\2\0\0\0\5\0\0\0Click\0\0\0\0", 25);
        // The length 25 is spelled out because the literal holds zero bytes: without it the string
        // would end after its first byte. Any change to the literal must change the number as
        // well.
        ResourceSeedPut("SoundBank", "bank_v1", v1);
    }
    if (sound != nullptr)
        sound->Release();
    if (bank != nullptr)
        bank->Release();
}

// A template with a component of every kind, commands of every argument
// kind (a malformed one among them), a timer and an initial action.
void MakeHUDSeeds()
{
    HUDTemplate *tmpl = nullptr;
    if (!ResourceSeedNew(Resource::kTypeHUDTemplate, &tmpl)) {
        gResourceSeedFailed = true;
        return;
    }
    // Kind 1 comes first, because the elements after it name "Kind1" as their parent. The commands
    // below name Kind4, Kind5 and Kind15, and the Hide action names Kind1, so those have to stay
    // in the list.
    uint8_t const kinds[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 14, 15};
    for (uint8_t kind : kinds) {
        HUDTemplate::ElementDesc *element = tmpl->CreateElement(String().Format("Kind%u", kind), kind);
        element->SetVisible(true);
        element->vSize = Vector2(0.5f, 0.25f);
        element->iOpacity = 255;
        if (kind != HUDElement::kTypeContainer)
            element->sParentName = "Kind1";
        // Every element gets both texts and both actions, whatever its kind, so that these strings
        // are filled in throughout the record.
        element->oLabelText.sText = "label";
        element->oButtonText.sText = "button";
        element->sButtonOnClickAction = "Show";
        element->sOnMouseEnterAction = "Show";
    }
    HUDTemplate::ActionDesc *show = tmpl->CreateAction("Show");
    // After the command number each argument is written as <kind,length> and then its text:
    // <4,5>Kind4 has five characters and <1,3>128 has three. A changed argument needs its length
    // changed too. The last command is the malformed one: it announces 40 characters and has two.
    char const *const commands[] = {"<9><4,5>Kind4<1,3>128",
                                    "<13><1,4>1500",
                                    "<29><4,5>Kind4<2,5>Hello",
                                    "<39><4,6>Kind15<3,1>1",
                                    "<15><5,4>Tick",
                                    "<2><6,4>Hide<8,1>7",
                                    "<7><4,5>Kind5<7,4>-2.5<1,4>2e-1",
                                    "<10><4,5>Kind5<1,3>0.5<1,2>-1<1,3>250<1,1>1",
                                    "<9><1,40>12"};
    for (char const *command : commands)
        show->aCommands.Add(String(command));
    show->sComment = "seed";
    // Needed because the commands of Show, the timer and its tick action refer to one another by
    // name: Show names Tick and Hide, and Tick names Hide. With this action and the timer below,
    // each of those names exists.
    tmpl->CreateAction("Hide")->aCommands.Add(String("<4><4,5>Kind1<3,1>0"));
    HUDTemplate::TimerDesc *tick = tmpl->CreateTimer("Tick");
    tick->iPeriod = 250;
    tick->sOnTickAction = "Hide";
    tmpl->SetInitialAction("Show");
    ResourceSeedPut("HUDTemplate", "every_kind_v12", ResourceSeedSaved(tmpl, "hud template"));
    tmpl->Release();
    // Version 1, written by hand: a label with the fields of that version.
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<char const *>(&v), sizeof(v)); };
    // Like u32 this copies the number as the machine holds it, so the version 1 seed comes out
    // right on a machine that stores the low byte first.
    auto f32 = [](float f) { return std::string(reinterpret_cast<char const *>(&f), sizeof(f)); };
    // A length in four bytes and then the characters, with no ending zero: "Hi" takes six bytes.
    // The section helper below frames a body in the same way, and its length does not count
    // itself.
    auto str = [&](std::string const &text) { return u32(uint32_t(text.size())) + text; };
    auto section = [&](std::string const &body) { return u32(uint32_t(body.size())) + body; };
    std::string const bytes1 =
        ResourceSeedByte(255) + ResourceSeedByte(0) + ResourceSeedByte(0) + ResourceSeedByte(127);
    // The fields have no tags and are told apart by position alone, so one field left out or given
    // another width would shift everything after it.
    std::string const label = str("Lbl") + ResourceSeedByte(4) + str("") + u32(1) + f32(0.0f) + f32(0.0f) +
                              f32(1.0f) + f32(1.0f) + f32(0.0f) + f32(0.0f) + bytes1 + u32(0xFFFFFFFFu) +
                              u32(0) + u32(0) + str("") + str("Hi") + f32(0.5f) + f32(0.0f) +
                              ResourceSeedByte(0) + ResourceSeedByte(0) + ResourceSeedByte(0) + str("");
    // Two zero bytes stand for an empty list. With the section length in front, each of the two
    // empty sections takes six bytes.
    std::string const noEntries(2, '\0');
    // The file word with its length, the version byte 1, and then four sections in fixed order.
    // The second one holds the count 1 and the single label.
    std::string const v1 = u32(3) + "NcX" + ResourceSeedByte(1) + section(str("")) + section(u32(1) + label) +
                           section(noEntries) + section(noEntries);
    ResourceSeedPut("HUDTemplate", "label_v1", v1);
}

// The effects, the font and the height map do not depend on one another: each is made, given a few
// settings, saved and released, and one that cannot be created is passed over.
void MakeEffectSeeds()
{
    GFXParticleSystem *system = nullptr;
    if (ResourceSeedNew(Resource::kTypeParticleSystem, &system)) {
        system->SetEmitterType(GFXParticleSystem::kEmitterSphere);
        system->SetEmitterParam(2, 9.0f);
        system->SetParticleFriction(-0.5f);
        system->SetSystemUseAutoIdle(true);
        ResourceSeedPut("ParticleSystem", "sphere", ResourceSeedSaved(system, "particle system"));
        system->Release();
    }
    GFXPolygonTrail *trail = nullptr;
    if (ResourceSeedNew(Resource::kTypePolygonTrail, &trail)) {
        trail->SetSegmentMaxCount(12);
        trail->SetSegmentMiddleColor(GFXColor().SetR8G8B8A8(0x00FF0080u));
        trail->SetSegmentEndSpacing(0.05f);
        ResourceSeedPut("PolygonTrail", "ribbon", ResourceSeedSaved(trail, "polygon trail"));
        trail->Release();
    }
    GFXFont *font = nullptr;
    if (ResourceSeedNew(Resource::kTypeFont, &font)) {
        font->StaticFontSetCodePage(GFXFont::kCodePageISO8859_5);
        // Gives one glyph a width of its own, so that the saved width table is not uniform by our
        // hand.
        font->StaticFontSetGlyphWidth('A', 0.25f);
        font->SetGlyphScale(0.75f);
        ResourceSeedPut("Font", "texture", ResourceSeedSaved(font, "font"));
        font->Release();
    }
    TerrainHeightMap *heights = nullptr;
    if (ResourceSeedNew(Resource::kTypeTerrainHeightMap, &heights)) {
        // The two sides differ, 4 and 3, so the seed is not square.
        heights->SetSize(4, 3);
        heights->SetUnitSize(2);
        ResourceSeedPut("TerrainHeightMap", "small", ResourceSeedSaved(heights, "terrain height map"));
        heights->Release();
    }
}

// A 2x2 grid of 3x3 chunks, 8 units each, sloping along x.
void ResourceSeedTerrain(Terrain &terrain)
{
    // Three points on a side leave two gaps, so the unit size below is 8 / (3 - 1) = 4. The size
    // has to stay divisible by the gaps and the result within a byte, since the cast drops the
    // rest.
    constexpr float kSize = 8.0f;
    constexpr uint8_t kSide = 3;
    for (uint32_t row = 0; row < 2; ++row)
        for (uint32_t column = 0; column < 2; ++column) {
            uint32_t index = 0;
            // AddChunk gives the new chunk's index, which all later calls for this chunk use. A
            // failure ends the terrain where it stands, before the tree is rebuilt.
            if (!terrain.AddChunk(index))
                return;
            // The corner of the chunk in the scene: column 1, row 0 starts at x 8 and z 0.
            float const x0 = float(column) * kSize, z0 = float(row) * kSize;
            TerrainGeometryMap &map = *terrain.GetChunkGeometryMapAt(index);
            map.SetSize(kSide);
            map.SetUnitSize(uint8_t(kSize / float(kSide - 1)));
            for (uint8_t b = 0; b < kSide; ++b)
                for (uint8_t a = 0; a < kSide; ++a) {
                    // Heights depend on the column and on b, not on the row: column 0 holds 0,
                    // 0.25 and 0.5, column 1 holds 2, 2.25 and 2.5.
                    map.SetHeight(a, b, 0.25f * (x0 + float(b)));
                    map.SetNormal(a, b, Vector3(0.0f, 1.0f, 0.0f));
                }
            // The box is 4 high, which leaves room above the highest point, 2.5.
            terrain.SetChunkBoundingBoxAt(index,
                                          Box(Vector3(x0, 0.0f, z0), Vector3(x0 + kSize, 4.0f, z0 + kSize)));
            terrain.UpdateChunkBoundingBoxAt(index);
            // The position is the middle of the chunk on the ground and not its corner: a chunk
            // from x 8 to 16 gets x 12.
            terrain.SetChunkPositionAt(index, Vector3(x0 + kSize * 0.5f, 0.0f, z0 + kSize * 0.5f));
        }
    // Done once, after every chunk has its box and position.
    terrain.RebuildChunkTree();
}

// A shape object wearing a quad mesh, with its mesh instance at half
// opacity.
Object *ResourceSeedShape(GFXMesh *mesh)
{
    // The caller owns the object and releases it. A shape whose mesh instance could not be made is
    // still returned, so later code asks for the instance again and tests it.
    Object *object = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeShape, 0);
    if (object == nullptr)
        return nullptr;
    ObjectShapeAttributes *shape = object->GetShapeAttributes();
    if (shape != nullptr && shape->CreateMeshInstance(mesh))
        shape->GetMeshInstance()->SetOpacity(0.5f);
    return object;
}

void MakeSceneSeeds()
{
    // The mesh and the shape serve every seed below. The single-record seeds are written first,
    // while the shape has neither the material nor the light-map coordinates it gets later for the
    // scene.
    GFXMesh *mesh = ResourceSeedMesh(GFXVertexBuffer::kFormatPNT);
    Object *shape = ResourceSeedShape(mesh);

    // One object record, and the mesh instance record inside it.
    if (shape != nullptr) {
        // Selector 0 makes the harness read one object record; the model file further down uses 1.
        ResourceSeedPut("ObjectModel", "shape",
                        ResourceSeedByte(0) + ResourceSeedWritten([&](File &file) { shape->Save(file); }));
        // The harness needs a version to read the record by, and since the instance is saved
        // inside an object's record, that version is the object record's.
        if (GFXMeshInstance *instance = shape->GetShapeAttributes()->GetMeshInstance())
            ResourceSeedPut("MeshInstance", "half",
                            ResourceSeedByte(Object::kRecordVersion) +
                                ResourceSeedWritten([&](File &file) { instance->Save(file); }));
    }
    ObjectModelFactory *models = Kernel::GetInstance()->GetObjectModelFactory();
    if (ObjectModel *model = models != nullptr
                                 ? models->CreateObjectModel(Object::kTypeShape | Object::kTypeLight)
                                 : nullptr) {
        // A model saves itself to a path, so its bytes are read back from a scratch file. The file
        // is removed on both outcomes.
        std::filesystem::path const path = gResourceSeedFolder / "model-seed.tmp";
        if (model->SaveToDisk(String(path.c_str())))
            ResourceSeedPut("ObjectModel", "model", ResourceSeedByte(1) + ResourceSeedRead(path));
        else
            gResourceSeedFailed = true;
        std::filesystem::remove(path);
        model->Release();
    }

    Scene *scene = nullptr;
    if (Memory::New(scene, String("SeedScene")) == nullptr)
        return;
    if (shape != nullptr)
        scene->AddObject(shape);
    // The light and the camera are not needed here again, so their own references are dropped as
    // soon as they are in the scene. The shape is kept, because the light map below needs it.
    if (Object *light = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeLight, 0)) {
        scene->AddObject(light);
        light->Release();
    }
    if (Object *camera = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeCamera, 0)) {
        scene->AddObject(camera);
        camera->Release();
    }
    if (scene->CreateTerrain())
        ResourceSeedTerrain(*scene->GetTerrain());
    // Runs after all objects are in, and before the sectors are built from the scene.
    scene->UpdateAllObjects();
    if (shape != nullptr) {
        // A light map is kept only for a shape whose instance has light-map
        // coordinates, and those only under a material that takes a light
        // map (saving the instance drops them otherwise).
        GFXMeshInstance *instance = shape->GetShapeAttributes()->GetMeshInstance();
        GFXMaterial *lit = nullptr;
        if (instance != nullptr && ResourceSeedNew(Resource::kTypeMaterial, &lit)) {
            // Both settings belong together: the material has to receive pre-lighting, and the
            // kind it receives has to be the light map.
            lit->SetPreLightingReceiver(true);
            lit->SetPreLightingType(GFXMaterial::kPreLightingLightMap);
            instance->SetMaterial(0, lit);
            lit->Release();
        }
        GFXVertexBuffer *uvs = nullptr;
        if (instance != nullptr &&
            GFXVertexBuffer::Create(GFXVertexBuffer::kFormatT, GFXVertexBuffer::kUsageStatic, 0, 4, &uvs)) {
            if (uvs->Lock(GFXVertexBuffer::kLockWrite, 0, 0, GFXVertexBuffer::kLockOptionNone)) {
                // Four coordinates, one for each vertex of the quad and in the same order, spread
                // the light map once over the whole quad.
                for (uint32_t i = 0; i < 4; ++i)
                    uvs->SetTexCoord(i, 0, float(i & 1), float(i >> 1));
                uvs->Unlock();
            }
            // Index 0 is the mesh's only subset, the same one that got the material above.
            instance->SetLightMapVB(0, uvs);
            uvs->Release();
        }
        unsigned char pixels[4 * 4 * 3];
        // 4 x 4 pixels of three bytes make 48. The values wrap as in the textures: byte 28 is 252
        // and byte 29, from 261, is 5.
        for (size_t i = 0; i < sizeof(pixels); ++i)
            pixels[i] = uint8_t(i * 9);
        // The light map is filed under the shape's ID, which ties it to the object saved in the
        // same scene.
        if (!scene->GetLightmapManager()->AddLightmap(
                shape->GetID(), SceneLightmapManager::kLightmapFormatRGB24, 4, 4, pixels)) {
            std::fprintf(stderr, "seed light map could not be added\n");
            gResourceSeedFailed = true;
        }
    }
    // The depth limit has to be set before Sectorize, which builds the sectors that the scene file
    // and the last section seed hold.
    scene->GetSectorManager()->SetMaxDepth(3);
    scene->GetSectorManager()->Sectorize();

    // The whole scene file, then each section alone: selector, version,
    // then the section as the file frames it.
    std::filesystem::path const path = gResourceSeedFolder / "scene-seed.tmp";
    if (scene->Save(String(path.c_str())))
        ResourceSeedPut("Scene", "terrain", ResourceSeedRead(path));
    else
        gResourceSeedFailed = true;
    std::filesystem::remove(path);
    std::string const version = ResourceSeedByte(Scene::kFileVersion);
    // The begin and end calls must enclose the write, since they add the framing that the harness
    // expects. The lambdas take the scene by reference, which works because each is run before the
    // call returns.
    auto const section = [&](uint8_t selector, char const *name, auto write) {
        ResourceSeedPut("SceneSection", name,
                        ResourceSeedByte(selector) + version + ResourceSeedWritten([&](File &file) {
                            file.BeginWriteSection();
                            write(file);
                            file.EndWriteSection();
                        }));
    };
    // The selectors 0 to 4 are the harness's numbers for the sections. All five are written from
    // the one scene built above, so the scene may be released only after the last of them.
    section(0, "navigation", [&](File &file) { scene->GetNavigationManager()->Save(file); });
    section(1, "sound", [&](File &file) { scene->GetSoundManager()->Save(file); });
    section(2, "lightmap", [&](File &file) { scene->GetLightmapManager()->Save(file); });
    section(3, "terrain", [&](File &file) { scene->GetTerrain()->Save(file); });
    section(4, "sectors", [&](File &file) { scene->GetSectorManager()->Save(file); });
    scene->Release();
    if (shape != nullptr)
        shape->Release();
    if (mesh != nullptr)
        mesh->Release();
}

} // namespace

// The folder and the writer are stored before anything else, because every helper reads them from
// the globals. If the kernel does not start, no seed is written and the result is false. Otherwise
// all makers run even after a failure, and false then means that at least one seed was marked as
// failed.
bool MakeResourceSeeds(std::filesystem::path const &folder, SeedWriter put)
{
    gResourceSeedFolder = folder;
    gResourceSeedPut = put;
    Kernel *kernel = Kernel::GetInstance();
    if (!kernel->Init(Kernel::kModeRuntime))
        return false;
    MakeTextureSeeds();
    MakeMeshSeeds();
    MakeMaterialSeeds();
    MakeSkeletonSeeds();
    MakeAnimationSeeds();
    MakeSoundSeeds();
    MakeEffectSeeds();
    MakeHUDSeeds();
    MakeSceneSeeds();
    // The kernel goes down last, because the makers create and release their resources through its
    // factories.
    kernel->Shutdown();
    return !gResourceSeedFailed;
}
