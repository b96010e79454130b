// Texture files of every format the texture reader takes, and the other
// image resources: byte 0 picks the kind (below), the rest is the file,
// loaded through the resource factory as the player loads it.
#include "ResourceFuzz.h"

namespace {

struct TextureFuzzKind
{
    Tovarin::EngineCore::Resource::Type eType;
    char const *sExtension;
};

using Tovarin::EngineCore::Resource;

constexpr TextureFuzzKind kTextureFuzzKinds[] = {
    {Resource::kTypeTexture, "tga"},       {Resource::kTypeTexture, "jpg"},
    {Resource::kTypeTexture, "dds"},       {Resource::kTypeTexture, "ddz"},
    {Resource::kTypeTexture, "pvr"},       {Resource::kTypeTexture, "etc"},
    {Resource::kTypeTexture, "atc"},       {Resource::kTypeTextureClip, "txc"},
    {Resource::kTypeTextureCube, "tcm"},   {Resource::kTypeRenderMap, "rmp"},
    {Resource::kTypePixelMap, "pmp"},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size)
{
    FuzzSupport::Input input(data, size);
    TextureFuzzKind const &kind =
        kTextureFuzzKinds[input.TakeByte() % (sizeof(kTextureFuzzKinds) / sizeof(kTextureFuzzKinds[0]))];
    ResourceFuzz::LoadAndRelease(kind.eType, "FuzzTexture", kind.sExtension, input.Data(), input.Size());
    return 0;
}
