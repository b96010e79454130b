// The texture file readers: DDS, DDZ (zlib-compressed DDS), ETC and PVR
// (PVR containers), ATC (KTX container), TGA and JPEG. Each opens its file
// through the file layer, checks the header against what the file holds,
// and hands the texels to CreateFromMemory; a JPEG is decoded on a worker
// thread. Headers that claim more than the file holds, or sizes the device
// cannot take, are refused with a warning naming the file.

#include "files/Compressor.h"
#include "files/File.h"
#include "files/ResourceFactory.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXTexture.h"
#include "kernel/Kernel.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <zlib.h>

namespace Tovarin::EngineCore {

namespace {

constexpr uint32_t kTextureLoaderDDSMinimumSize = 125;
constexpr uint32_t kTextureLoaderKTXHeaderSize = 64;
constexpr uint32_t kTextureLoaderTGAHeaderSize = 18;
constexpr unsigned char kTextureLoaderKTXIdentifier[12] = {0xAB, 'K',  'T',  'X',  ' ',  '1',
                                                           '1',  0xBB, '\r', '\n', 0x1A, '\n'};

GFXDeviceCaps const &TextureLoaderCaps()
{
    static GFXDeviceCaps const none = {};
    Kernel *kernel = Kernel::GetInstance();
    GFXDevice *device = kernel != nullptr ? kernel->GetGFXDevice() : nullptr;
    return device != nullptr ? device->GetCaps() : none;
}

uint32_t ReadTextureLoaderLE32(unsigned char const *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void WarnTextureLoader(char const *format, String const &path)
{
    Log::WarningF(LogCategory::kLoadSave, format, path.GetBuffer());
}

// Frees a counted array when the scope ends.
struct TextureLoaderScratch
{
    unsigned char *pData = nullptr;
    ~TextureLoaderScratch()
    {
        if (pData != nullptr)
            Memory::FreeArray(pData);
    }
    bool Alloc(uint64_t size)
    {
        return size != 0 && size <= 0xFFFFFFFFu && Memory::AllocArray(uint32_t(size), pData);
    }
};

// A texture needs both sides between 1 and the device's largest texture.
bool CheckTextureLoaderSize(String const &path, uint32_t width, uint32_t height)
{
    uint32_t const limit = std::min<uint32_t>(TextureLoaderCaps().maxTextureSize, 0xFFFF);
    if (width != 0 && height != 0 && width <= limit && height <= limit)
        return true;
    Log::WarningF(LogCategory::kLoadSave, "The file \"%s\" has a size the device cannot take (%ux%u)",
                  path.GetBuffer(), width, height);
    return false;
}

// A header's level count, at least 1 and at most the whole chain.
uint32_t ClampTextureLoaderMips(uint32_t mips, uint32_t width, uint32_t height)
{
    uint32_t chain = 1;
    for (uint32_t side = std::max(width, height); side > 1; side >>= 1)
        ++chain;
    return std::clamp<uint32_t>(mips, 1, chain);
}

bool CheckTextureLoaderData(String const &path, uint64_t need, uint64_t have)
{
    if (need <= have)
        return true;
    Log::WarningF(LogCategory::kLoadSave,
                  "The file \"%s\" is shorter than its header says (%llu bytes of texels needed, %llu there)",
                  path.GetBuffer(), static_cast<unsigned long long>(need),
                  static_cast<unsigned long long>(have));
    return false;
}

// Inflates a zlib stream until `out` is full; false when the stream is
// damaged or ends first.
bool InflateTextureLoaderData(unsigned char const *in, uint32_t inSize, unsigned char *out, uint32_t outSize)
{
    z_stream stream = {};
    if (inflateInit(&stream) != Z_OK)
        return false;
    stream.next_in = const_cast<Bytef *>(in);
    stream.avail_in = inSize;
    stream.next_out = out;
    stream.avail_out = outSize;
    int result = Z_OK;
    while (stream.avail_out != 0 && result == Z_OK)
        result = inflate(&stream, Z_NO_FLUSH);
    inflateEnd(&stream);
    return stream.avail_out == 0 && (result == Z_OK || result == Z_STREAM_END || result == Z_BUF_ERROR);
}

// The texture format of a DDS format; 0 for none.
uint32_t GetTextureLoaderDDSCode(uint32_t ddsFormat)
{
    switch (ddsFormat) {
    case 1:
        return GFXTexture::kFormatDXT1;
    case 3:
        return GFXTexture::kFormatDXT3;
    case 5:
        return GFXTexture::kFormatDXT5;
    case 6:
        return GFXTexture::kFormatRGB8;
    case 7:
        return GFXTexture::kFormatRGBA8;
    case 8:
        return GFXTexture::kFormatR5G6B5;
    case 9:
        return GFXTexture::kFormatR4G4B4A4;
    default:
        return 0;
    }
}

// DDS and DDZ share the header and the texel layouts; DDZ texels are a
// zlib stream.
// Opens a texture candidate whole; one that no open would find costs no
// file.
bool OpenTextureFile(File &file, String const &path)
{
    return !File::FindsNothingToOpen(path) && file.OpenForLoad(path.GetBuffer(), true, "", false);
}

bool LoadTextureDDSFile(GFXTexture &texture, String const &path, bool zipped)
{
    if (path.GetLength() < 2)
        return false;
    File file;
    if (!OpenTextureFile(file, path))
        return false;
    unsigned char const *data = file.GetData();
    uint32_t const size = file.GetDataSize();
    if (size < kTextureLoaderDDSMinimumSize)
        return false;
    if (std::memcmp(data, zipped ? "DDZ " : "DDS ", 4) != 0) {
        WarnTextureLoader(zipped ? "The file \"%s\" doesn't appear to be a valid .ddz file !"
                                 : "The file \"%s\" doesn't appear to be a valid .dds file !",
                          path);
        return false;
    }
    ImageUtils::DDSHeader header;
    if (!ImageUtils::ReadDDSHeader(data, size, header)) {
        WarnTextureLoader("The file \"%s\" ends inside its header", path);
        return false;
    }
    uint32_t const code = GetTextureLoaderDDSCode(header.iDDSFormat);
    if (code == 0) {
        WarnTextureLoader(zipped
                              ? "The file \"%s\" doesn't appear to be R8G8B8, A8R8G8B8, DXT1, DXT3, or DXT5 !"
                              : "The file \"%s\" doesn't appear to be R5G6B5, R8G8B8, A8R8G8B8, A4R4G4B4, "
                                "DXT1, DXT3, or DXT5 !",
                          path);
        return false;
    }
    if (!zipped && (header.iWidth < 8 || header.iHeight < 8))
        WarnTextureLoader(
            "The file \"%s\" has a width and/or height smaller than 8, this may crash on some systems", path);
    if (!CheckTextureLoaderSize(path, header.iWidth, header.iHeight))
        return false;
    // The texel bytes follow from the format, the size and the levels,
    // whatever the pitch field says; every level must be in the file.
    uint32_t const mips = ClampTextureLoaderMips(header.iMipCount, header.iWidth, header.iHeight);
    uint64_t const need = ImageUtils::ComputeChainDataSize(code, header.iWidth, header.iHeight, mips);
    uint32_t const have = size - ImageUtils::kDDSHeaderSize;
    // zlib inflates at most about 1032 bytes from one: a stream that
    // cannot hold the texels is refused before the buffer is made.
    if (!CheckTextureLoaderData(path, zipped ? need / Compressor::kZLIBMaxExpansion : need, have))
        return false;
    TextureLoaderScratch texels;
    if (!texels.Alloc(need)) {
        WarnTextureLoader("Not enough memory to read the file \"%s\"", path);
        return false;
    }
    unsigned char const *from = data + ImageUtils::kDDSHeaderSize;
    if (!zipped)
        std::memcpy(texels.pData, from, need);
    else if (!InflateTextureLoaderData(from, have, texels.pData, uint32_t(need))) {
        WarnTextureLoader("The file \"%s\" holds a damaged or short compressed stream", path);
        return false;
    }
    file.Close();
    GFXTexture_DDSHeader const record = {header.iWidth, header.iHeight, header.iDDSFormat, mips,
                                         texels.pData};
    return texture.CreateFromDDSHeader(&record, int(need));
}

// ETC and PVR files are PVR containers of ETC1 or PVRTC blocks.
bool LoadTexturePVRFile(GFXTexture &texture, String const &path, bool etc)
{
    GFXDeviceCaps const &caps = TextureLoaderCaps();
    if ((etc ? caps.etc1Textures : caps.pvrtcTextures) == 0)
        return false;
    File file;
    if (!OpenTextureFile(file, path))
        return false;
    unsigned char const *data = file.GetData();
    uint32_t const size = file.GetDataSize();
    if (size <= ImageUtils::kPVRHeaderSize)
        return false;
    ImageUtils::PVRHeader header;
    if (!ImageUtils::ReadPVRHeader(data, size, header)) {
        WarnTextureLoader(etc ? "The file \"%s\" doesn't appear to be a valid .etc file !"
                              : "The file \"%s\" doesn't appear to be a valid .pvr file !",
                          path);
        return false;
    }
    uint32_t code = header.iPVRTCFormat;
    if (etc)
        code = header.iPixelType == (header.bVersion3 ? 6u : 0x36u) ? uint32_t(GFXTexture::kFormatETC1) : 0;
    if (code == 0) {
        WarnTextureLoader(etc ? "The file \"%s\" doesn't appear to be compressed using ETC1 !"
                              : "The file \"%s\" doesn't appear to be compressed using PVRTC2 or PVRTC4 !",
                          path);
        return false;
    }
    if (!CheckTextureLoaderSize(path, header.iWidth, header.iHeight))
        return false;
    // The metadata and the texels must lie inside the file.
    uint64_t const room = header.iDataOffset <= size ? size - header.iDataOffset : 0;
    uint32_t const mips = ClampTextureLoaderMips(header.iMipCount, header.iWidth, header.iHeight);
    uint64_t const need = ImageUtils::ComputeChainDataSize(code, header.iWidth, header.iHeight, mips);
    if (!CheckTextureLoaderData(path, header.iDataSize, room) ||
        !CheckTextureLoaderData(path, need, header.iDataSize))
        return false;
    return texture.CreateFromMemory(GFXTexture::Format(code), GFXTexture::kUsageStatic,
                                    GFXTexture::kFlagAllowCompression, uint16_t(header.iWidth),
                                    uint16_t(header.iHeight), 1, data + header.iDataOffset, uint8_t(mips), 0);
}

// The side a texture file is resized to: the next power of two, halved
// down to the device's limit.
uint32_t GetTextureLoaderSide(uint32_t side, uint32_t limit)
{
    uint32_t p = side == 0 ? 2 : 1;
    while (p < side)
        p <<= 1;
    while (limit != 0 && p > limit && p > 1)
        p >>= 1;
    return p;
}

} // namespace

bool GFXTexture::CreateFromFile(String const &path)
{
    uint32_t const length = path.GetLength();
    String ext = length >= 3 ? String(path.GetBuffer() + length - 3) : String("");
    ext.ToUpper();
    auto const is = [&](char const *kind) { return std::strcmp(ext.GetBuffer(), kind) == 0; };
    if (is("DDZ"))
        return CreateFromFileDDZ(path);
    if (is("DDS"))
        return CreateFromFileDDS(path);
    if (is("ETC"))
        return CreateFromFileETC(path);
    if (is("ATC"))
        return CreateFromFileATC(path);
    if (is("PVR"))
        return CreateFromFilePVR(path);
    if (is("TGA"))
        return CreateFromFileTGA(path);
    if (is("JPG"))
        return CreateFromFileJPG(path);
    if (is("BMP") || is("TPL") || is("GXT"))
        return false;
    Log::Warning(LogCategory::kLoadSave, "Unknown texture file format");
    return false;
}

bool GFXTexture::CreateFromDDSHeader(GFXTexture_DDSHeader const *header, int size)
{
    if (header == nullptr || header->pData == nullptr || size <= 0)
        return false;
    uint32_t const code = GetTextureLoaderDDSCode(header->iDDSFormat);
    if (code == 0 || header->iWidth > 0xFFFF || header->iHeight > 0xFFFF || header->iMipCount > 0xFF ||
        ImageUtils::ComputeChainDataSize(code, header->iWidth, header->iHeight, header->iMipCount) >
            uint64_t(size)) {
        ImageUtils::WarnRefused("DDS", "texel data shorter than its size and levels need");
        return false;
    }
    unsigned char *texels = header->pData;
    size_t const bytes = size_t(size);
    if (header->iDDSFormat == 6 || header->iDDSFormat == 7) {
        // B, G, R (A) becomes R, G, B (A).
        size_t const step = header->iDDSFormat == 6 ? 3 : 4;
        for (size_t i = 0; i + step <= bytes; i += step)
            std::swap(texels[i], texels[i + 2]);
    } else if (header->iDDSFormat == 9) {
        Kernel *kernel = Kernel::GetInstance();
        GFXDevice *device = kernel != nullptr ? kernel->GetGFXDevice() : nullptr;
        // A4R4G4B4 becomes R4G4B4A4, except for Direct3D 9, which takes it
        // as it is.
        if (device == nullptr || device->GetDriver() != GFXDevice::kDriverDirect3D9)
            for (size_t i = 0; i + 2 <= bytes; i += 2) {
                uint32_t const v = uint32_t(texels[i]) | (uint32_t(texels[i + 1]) << 8);
                uint32_t const rotated = ((v << 4) | (v >> 12)) & 0xFFFF;
                texels[i] = uint8_t(rotated);
                texels[i + 1] = uint8_t(rotated >> 8);
            }
    }
    return CreateFromMemory(Format(code), kUsageStatic, 0, uint16_t(header->iWidth),
                            uint16_t(header->iHeight), 1, texels, uint8_t(header->iMipCount), 0);
}

bool GFXTexture::CreateFromFileDDS(String const &path) { return LoadTextureDDSFile(*this, path, false); }

bool GFXTexture::CreateFromFileDDZ(String const &path) { return LoadTextureDDSFile(*this, path, true); }

bool GFXTexture::CreateFromFileETC(String const &path) { return LoadTexturePVRFile(*this, path, true); }

bool GFXTexture::CreateFromFilePVR(String const &path) { return LoadTexturePVRFile(*this, path, false); }

bool GFXTexture::CreateFromFileATC(String const &path)
{
    if (TextureLoaderCaps().atcTextures == 0)
        return false;
    File file;
    if (!OpenTextureFile(file, path))
        return false;
    unsigned char const *data = file.GetData();
    uint32_t const size = file.GetDataSize();
    if (size <= kTextureLoaderKTXHeaderSize)
        return false;
    if (std::memcmp(data, kTextureLoaderKTXIdentifier, sizeof kTextureLoaderKTXIdentifier) != 0) {
        WarnTextureLoader("The file \"%s\" doesn't appear to be a valid .atc file !", path);
        return false;
    }
    auto word = [&](uint32_t offset) { return ReadTextureLoaderLE32(data + offset); };
    uint32_t const internalFormat = word(28);
    uint32_t const code =
        internalFormat == 0x8C92 ? kFormatATCRGB : (internalFormat == 0x8C93 ? kFormatATCRGBA : 0);
    if (code == 0) {
        WarnTextureLoader("The file \"%s\" doesn't appear to be compressed using ATC !", path);
        return false;
    }
    uint32_t const width = word(36);
    uint32_t const height = word(40);
    if (!CheckTextureLoaderSize(path, width, height))
        return false;
    uint32_t const levels = ClampTextureLoaderMips(word(56), width, height);
    TextureLoaderScratch texels;
    uint64_t const need = ImageUtils::ComputeChainDataSize(code, width, height, levels);
    if (!CheckTextureLoaderData(path, need + 4 * levels, size - kTextureLoaderKTXHeaderSize))
        return false;
    if (!texels.Alloc(need)) {
        WarnTextureLoader("Not enough memory to read the file \"%s\"", path);
        return false;
    }
    // Each level is its byte count and its blocks; the key/value data
    // before them is skipped.
    uint64_t at = uint64_t(kTextureLoaderKTXHeaderSize) + word(60);
    uint64_t filled = 0;
    for (uint32_t level = 0, w = width, h = height; level < levels; ++level) {
        uint64_t const expected = ImageUtils::ComputeLevelDataSize(code, w, h);
        if (at + 4 > size || word(uint32_t(at)) != expected || at + 4 + expected > size) {
            Log::WarningF(LogCategory::kLoadSave, "The file \"%s\" does not hold level %u as its header says",
                          path.GetBuffer(), level);
            return false;
        }
        std::memcpy(texels.pData + filled, data + at + 4, expected);
        filled += expected;
        at += 4 + ((expected + 3) & ~uint64_t(3));
        w = std::max<uint32_t>(w / 2, 1);
        h = std::max<uint32_t>(h / 2, 1);
    }
    file.Close();
    return CreateFromMemory(Format(code), kUsageStatic, kFlagAllowCompression, uint16_t(width),
                            uint16_t(height), 1, texels.pData, uint8_t(levels), 0);
}

bool GFXTexture::CreateFromFileTGA(String const &path)
{
    File file;
    if (!OpenTextureFile(file, path))
        return false;
    unsigned char const *data = file.GetData();
    uint32_t const size = file.GetDataSize();
    if (size < kTextureLoaderTGAHeaderSize) {
        WarnTextureLoader("Invalid size image file : '%s'", path);
        return false;
    }
    uint32_t const type = data[2];
    if (type != 2 && type != 10) {
        Log::WarningF(LogCategory::kLoadSave, "Unknown TGA image format (%d) : '%s'", int(type),
                      path.GetBuffer());
        return false;
    }
    uint32_t const colourMap = data[1];
    uint32_t const depth = data[16];
    if (colourMap != 0 || (depth != 24 && depth != 32)) {
        Log::WarningF(LogCategory::kLoadSave, "Unknown TGA image format (%d/%d) : '%s'", int(colourMap),
                      int(depth), path.GetBuffer());
        return false;
    }
    if (data[8] != 0 || data[9] != 0 || data[10] != 0 || data[11] != 0)
        WarnTextureLoader("TGA internal offset not supported, image wil be incorrect : '%s'", path);
    uint32_t const width = uint32_t(data[12]) | (uint32_t(data[13]) << 8);
    uint32_t const height = uint32_t(data[14]) | (uint32_t(data[15]) << 8);
    uint32_t const bpp = depth / 8;
    if (width == 0 || height == 0) {
        WarnTextureLoader("Invalid size image file : '%s'", path);
        return false;
    }
    // The decoder takes sides up to its limit; larger pictures are refused
    // before any room is made for them.
    if (width > ImageUtils::kMaxImageSide || height > ImageUtils::kMaxImageSide) {
        WarnTextureLoader("Could not decode the TGA file '%s'", path);
        return false;
    }
    // The pixels, raw or in run-length packets of at most 128, must fit in
    // the file before room is made for them.
    uint64_t const pixelCount = uint64_t(width) * height;
    uint64_t const least = type == 2 ? pixelCount * bpp : (pixelCount + 127) / 128 * (1 + bpp);
    uint64_t const start = uint64_t(kTextureLoaderTGAHeaderSize) + data[0];
    if (!CheckTextureLoaderData(path, least, size > start ? size - start : 0))
        return false;
    // A stacked volume carries its slice count in the metadata block; a
    // count of 0 is taken as 1 and must divide the height.
    uint32_t slices = 1;
    if (!ImageUtils::ReadTGAMetaData(path.GetBuffer(), slices) || slices == 0)
        slices = 1;
    if (height % slices != 0) {
        Log::WarningF(LogCategory::kLoadSave, "The slice count %u of '%s' does not divide its height %u",
                      slices, path.GetBuffer(), height);
        return false;
    }
    // A picture larger than the device takes is refused before room is made
    // for its pixels.
    uint32_t const sliceHeight = height / slices;
    if (!CheckTextureLoaderSize(path, width, sliceHeight))
        return false;
    TextureLoaderScratch pixels;
    if (!pixels.Alloc(pixelCount * bpp) ||
        !ImageUtils::DecompressTGA(data, size, width, height, pixels.pData)) {
        WarnTextureLoader("Could not decode the TGA file '%s'", path);
        return false;
    }
    file.Close();

    // Each slice is resized on its own so that slices do not blend.
    uint32_t const limit = TextureLoaderCaps().maxTextureSize;
    uint32_t const w = GetTextureLoaderSide(width, limit);
    uint32_t const h = GetTextureLoaderSide(sliceHeight, limit);
    unsigned char const *source = pixels.pData;
    TextureLoaderScratch resized;
    if (w != width || h != sliceHeight) {
        Log::WarningF(LogCategory::kLoadSave, "Resizing texture '%s' from %dx%d to %dx%d", path.GetBuffer(),
                      int(width), int(sliceHeight), int(w), int(h));
        if (!resized.Alloc(uint64_t(w) * h * slices * bpp))
            return false;
        for (uint32_t s = 0; s < slices; ++s)
            ImageUtils::Resample(width, sliceHeight, bpp, source + size_t(width) * sliceHeight * bpp * s, w,
                                 h, resized.pData + size_t(w) * h * bpp * s);
        source = resized.pData;
    }
    return CreateFromMemory(bpp == 4 ? kFormatRGBA8 : kFormatRGB8, kUsageStatic, kFlagAllowCompression,
                            uint16_t(w), uint16_t(h), uint16_t(slices), source, slices > 1 ? 1 : 0, 0);
}

bool GFXTexture::CreateFromFileJPG(String const &path)
{
    File file;
    if (!OpenTextureFile(file, path))
        return false;
    unsigned char const *data = file.GetData();
    uint32_t const size = file.GetDataSize();
    uint32_t width = 0, height = 0;
    if (size == 0 || (data[0] != 0xFF && data[0] != 0xD8) ||
        !ImageUtils::ReadHeaderInfosJPG(data, size, width, height) || width == 0 || height == 0) {
        WarnTextureLoader("The file \"%s\" is not a readable JPEG picture", path);
        return false;
    }
    // The decoder makes room for the whole picture when it resamples: one
    // larger than the device takes is refused first.
    if (!CheckTextureLoaderSize(path, width, height))
        return false;
    // Sides become powers of two, no larger than the device takes.
    uint32_t const limit = TextureLoaderCaps().maxTextureSize;
    width = GetTextureLoaderSide(width, limit);
    height = GetTextureLoaderSide(height, limit);

    // A decode still pending for this texture ends first (its decoder would
    // otherwise be lost when the new one takes its place).
    while (!FinishLoading())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ImageUtils::JPGDecompressor *decoder = nullptr;
    if (Memory::New(decoder) == nullptr)
        return false;
    if (!Memory::AllocArray(size, decoder->pInputData) ||
        !Memory::AllocArray(width * height * 3, decoder->pOutputBuffer)) {
        Memory::Delete(decoder);
        WarnTextureLoader("Not enough memory to read the file \"%s\"", path);
        return false;
    }
    std::memcpy(decoder->pInputData, data, size);
    file.Close();
    decoder->iInputSize = size;
    decoder->iWidth = width;
    decoder->iHeight = height;
    pPendingDecoder = decoder;
    if (decoder->Start()) {
        GetFactory()->AddLoadPendingResource(this);
        return true;
    }
    // No thread: decode here and finish at once.
    decoder->bSucceeded.store(ImageUtils::DecompressJPG(decoder->pInputData, decoder->iInputSize, width,
                                                        height, decoder->pOutputBuffer));
    bool const decoded = decoder->bSucceeded.load();
    return FinishLoading() && decoded;
}

} // namespace Tovarin::EngineCore
