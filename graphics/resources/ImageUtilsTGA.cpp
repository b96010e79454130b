/*
 * Converts between packed pixels in memory and TGA files, raw or run-length coded, and keeps a
 * 16-bit value in a block behind the image data. Encoding goes through EncodeImageTGA into a
 * Buffer, which CompressTGA hands to the caller and WriteTGA saves. Setting the value decodes and
 * re-encodes the whole file, then appends a tail whose footer points back to the block; reading it
 * needs just that tail. The worker classes at the end own their input and output buffers and free
 * them once their thread has stopped.
 */
#include "files/File.h"
#include "foundation/Buffer.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "graphics/resources/ImageUtils.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace Tovarin::EngineCore {

namespace {

constexpr uint32_t kImageTGAHeaderSize = 18;
// 7 bytes of block (tag, zero byte, 16-bit value) and the 26-byte footer.
constexpr uint32_t kImageTGAMetaDataTail = 33;
// The terminating zero belongs to the stored format: the reader compares 5 bytes, while the writer
// copies 4 into a block that is already zeroed.
constexpr char kImageTGAMetaDataTag[] = "KVRX";
// 17 characters and the terminating zero make the 18 bytes that close the file.
constexpr char kImageTGAFooterSignature[] = "TRUEVISION-XFILE.";

void PutImageTGALE16(unsigned char *p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void PutImageTGALE32(unsigned char *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Copies one pixel, turning R, G, B (A) into B, G, R (A) or back unless the
// bytes are already in file order.
void CopyImageTGAPixel(unsigned char *dst, unsigned char const *src, uint32_t bytes, bool asIs)
{
    // One- and two-byte pixels have no separate red and blue bytes to swap.
    if (asIs || bytes < 3) {
        std::memcpy(dst, src, bytes);
        return;
    }
    // `dst` must not be `src`: this write would overwrite the first byte before it is read for
    // dst[2].
    dst[0] = src[2];
    dst[1] = src[1];
    dst[2] = src[0];
    if (bytes == 4)
        dst[3] = src[3];
}

// Plans one row into packets: a positive count is a run of equal pixels, a
// negative one a raw packet of that many pixels. Each packet holds at most
// 128 pixels.
uint32_t PlanImageTGARow(unsigned char const *row, uint32_t n, uint32_t bytes, int *plan)
{
    // The first pass measures runs of equal pixels, the second joins neighbouring runs of length 1
    // into raw packets. Pixels AAABCDD give 3, 1, 1, 2 and then 3, -2, 2. `plan` needs room for n
    // entries, the case where no two neighbours are equal.
    uint32_t runs = 0;
    for (uint32_t a = 0; a < n;) {
        uint32_t i = a + 1;
        while (i < n && i - a < 128 &&
               std::memcmp(row + size_t(a) * bytes, row + size_t(i) * bytes, bytes) == 0)
            ++i;
        plan[runs++] = int(i - a);
        a = i;
    }
    // The second pass overwrites `plan` as it reads it, which works because `packets` never gets
    // ahead of `r`.
    uint32_t packets = 0;
    for (uint32_t r = 0; r < runs;) {
        if (plan[r] > 1) {
            plan[packets++] = plan[r++];
            continue;
        }
        int raw = 0;
        while (r < runs && plan[r] == 1 && raw < 128) {
            ++raw;
            ++r;
        }
        plan[packets++] = -raw;
    }
    return packets;
}

// Appends the run-length packets of one row.
bool AppendImageTGARow(Buffer &out, unsigned char const *row, uint32_t n, uint32_t bytes, bool asIs,
                       int *plan)
{
    // Planning each row by itself keeps packets from crossing a row's end.
    uint32_t const packets = PlanImageTGARow(row, n, bytes, plan);
    unsigned char pixel[4];
    for (uint32_t p = 0; p < packets; ++p) {
        if (plan[p] > 0) {
            // The high bit marks a run and the low 7 bits hold the count less one: a run of 3 is
            // 0x82, a raw packet of 2 is 0x01. That is why a packet ends at 128 pixels.
            unsigned char const header = uint8_t(0x80 + plan[p] - 1);
            CopyImageTGAPixel(pixel, row, bytes, asIs);
            if (!out.AddData(1, &header) || !out.AddData(bytes, pixel))
                return false;
            row += size_t(plan[p]) * bytes;
        } else {
            unsigned char const header = uint8_t(-plan[p] - 1);
            if (!out.AddData(1, &header))
                return false;
            for (int k = 0; k < -plan[p]; ++k, row += bytes) {
                CopyImageTGAPixel(pixel, row, bytes, asIs);
                if (!out.AddData(bytes, pixel))
                    return false;
            }
        }
    }
    return true;
}

// The whole file image: header and pixel data, rows in memory order.
bool EncodeImageTGA(Buffer &out, uint32_t width, uint32_t height, uint32_t bytes, unsigned char const *pixels,
                    bool runLength, bool fileOrder)
{
    unsigned char header[kImageTGAHeaderSize] = {};
    // Type 2 is raw true colour and 10 its run-length form; one-byte pixels add 1 for the grey
    // types 3 and 11. Byte 17 stays zero, which puts the origin at the bottom left, so the first
    // row in memory is the bottom of the picture.
    header[2] = uint8_t((runLength ? 10 : 2) + (bytes == 1 ? 1 : 0));
    PutImageTGALE16(header + 12, width);
    PutImageTGALE16(header + 14, height);
    header[16] = uint8_t(bytes * 8);
    // The image has to begin at offset 0 of the buffer, since WriteTGAMetaData uses the encoded
    // size as a file offset.
    out.Empty(false);
    if (!out.AddData(kImageTGAHeaderSize, header))
        return false;
    size_t const rowSize = size_t(width) * bytes;
    if (!runLength) {
        unsigned char pixel[4];
        for (size_t i = 0; i < size_t(width) * height; ++i) {
            CopyImageTGAPixel(pixel, pixels + i * bytes, bytes, fileOrder);
            if (!out.AddData(bytes, pixel))
                return false;
        }
        return true;
    }
    int *plan = nullptr;
    // One entry a pixel covers the worst row, and the same array serves each row in turn.
    if (!Memory::AllocArray(width, plan))
        return false;
    bool ok = true;
    // A failed row ends the loop instead of returning, so the plan is still freed.
    for (uint32_t y = 0; y < height && ok; ++y)
        ok = AppendImageTGARow(out, pixels + y * rowSize, width, bytes, fileOrder, plan);
    Memory::FreeArray(plan);
    return ok;
}

} // namespace

void ImageUtils::WarnRefused(char const *format, char const *problem)
{
    Log::WarningF(LogCategory::kLoadSave, "Refused %s image: %s", format, problem);
}

// Decodes into rows packed without padding, with red first and 3 or 4 bytes a pixel as in the
// file. The dimensions must equal those in the header, because the caller sized `out` from them.
// When run-length data turns out to be bad, `out` may already be partly filled.
bool ImageUtils::DecompressTGA(unsigned char const *data, uint32_t size, uint32_t width, uint32_t height,
                               unsigned char *out)
{
    uint32_t headerWidth = 0, headerHeight = 0, headerBytes = 0;
    if (data == nullptr || size == 0 || width == 0 || height == 0 || out == nullptr ||
        !ReadHeaderInfosTGA(data, size, headerWidth, headerHeight, headerBytes) || headerWidth != width ||
        headerHeight != height)
        return false;
    uint32_t const type = data[2];
    uint32_t const depth = data[16];
    bool const topDown = (data[17] & 0x20) != 0;
    if (depth != 24 && depth != 32) {
        WarnRefused("TGA", "only 24- and 32-bit pictures are read");
        return false;
    }
    // Grey and colour-mapped images are not decoded as if they were colour.
    if (type != 2 && type != 10) {
        WarnRefused("TGA", "only true-colour images (types 2 and 10) are read");
        return false;
    }
    uint32_t const bytes = depth / 8;
    // Byte 0 is the length of an optional identification field between header and pixels, which is
    // skipped.
    uint64_t const start = uint64_t(kImageTGAHeaderSize) + data[0];
    uint64_t const rowSize = uint64_t(width) * bytes;
    uint64_t const pixelCount = uint64_t(width) * height;
    if (type == 2) {
        if (start + pixelCount * bytes > size) {
            WarnRefused("TGA", "pixel data shorter than the header says");
            return false;
        }
        unsigned char const *src = data + start;
        for (uint32_t y = 0; y < height; ++y) {
            // Puts the bottom row first in memory whichever way the file stores it: at height 4,
            // the first row of a top-down file goes to row 3, that of a bottom-up file to row 0.
            unsigned char *row = out + (topDown ? height - 1 - y : y) * rowSize;
            for (uint32_t x = 0; x < width; ++x, src += bytes)
                CopyImageTGAPixel(row + size_t(x) * bytes, src, bytes, false);
        }
        return true;
    }
    // Run-length packets fill rows from the last one down, then the image
    // is turned upright unless it was stored top row first.
    uint64_t at = start;
    uint64_t filled = 0;
    while (filled < pixelCount) {
        if (at >= size) {
            WarnRefused("TGA", "run-length data cut short");
            return false;
        }
        unsigned char const packet = data[at++];
        // The count is stored less one, so a packet holds 1 to 128 pixels and the loop moves
        // forward each time.
        uint64_t const n = (packet & 0x7F) + 1u;
        bool const run = (packet & 0x80) != 0;
        // Checked before copying, for the pixels to be written as well as the bytes to be read; a
        // run reads one pixel however long it is.
        if (filled + n > pixelCount || at + (run ? 1 : n) * bytes > size) {
            WarnRefused("TGA", "run-length packet past the end of the image");
            return false;
        }
        for (uint64_t k = 0; k < n; ++k, ++filled) {
            // Worked out for each pixel, so a packet may cross a row's end. At width 4 and height
            // 3, pixel 0 lands in row 2 and pixel 5 in row 1, column 1.
            uint64_t const y = height - 1 - filled / width;
            uint64_t const x = filled % width;
            CopyImageTGAPixel(out + y * rowSize + x * bytes, data + at + (run ? 0 : k * bytes), bytes, false);
        }
        at += (run ? 1 : n) * bytes;
    }
    if (!topDown)
        Flip(width, height, bytes, out, true);
    return true;
}

bool ImageUtils::CompressTGA(uint32_t width, uint32_t height, uint32_t bytesPerPixel,
                             unsigned char const *pixels, Buffer &out, uint32_t &outSize, bool runLength,
                             bool fileOrder)
{
    // The header has 16 bits for each side, so larger images cannot be described. On failure
    // `outSize` is left as it was.
    if ((bytesPerPixel != 3 && bytesPerPixel != 4) || pixels == nullptr || width > 0xFFFF || height > 0xFFFF)
        return false;
    if (!EncodeImageTGA(out, width, height, bytesPerPixel, pixels, runLength, fileOrder))
        return false;
    outSize = out.GetDataSize();
    return true;
}

bool ImageUtils::WriteTGA(char const *path, uint32_t width, uint32_t height, uint32_t bytesPerPixel,
                          unsigned char const *pixels, bool runLength, bool fileOrder)
{
    // Unlike CompressTGA this also takes one- and two-byte pixels. Four is the limit because the
    // encoder builds each pixel in a 4-byte array.
    if (pixels == nullptr || bytesPerPixel == 0 || bytesPerPixel > 4 || width > 0xFFFF || height > 0xFFFF)
        return false;
    File file;
    if (!file.OpenForSave(path, true, width * height * bytesPerPixel + 82))
        return false;
    Buffer image;
    // The file is already open by now, so a failed encoding has to close it before returning.
    if (!EncodeImageTGA(image, width, height, bytesPerPixel, pixels, runLength, fileOrder)) {
        file.Close();
        return false;
    }
    file.WriteBuffer(image.GetData(), 1, image.GetDataSize());
    return file.Close();
}

// Rewrites the file as a run-length TGA, with the value in the tail. Decoding leaves the old tail
// behind, so a second call replaces the value instead of adding another, and 0 or 1 removes it.
// The file on disk is not written until DumpToFile at the end.
bool ImageUtils::WriteTGAMetaData(char const *path, uint32_t value)
{
    File file;
    if (path == nullptr || !file.OpenForLoad(path, true))
        return false;
    uint32_t width = 0, height = 0, bytes = 0;
    bool ok = file.GetDataSize() != 0 &&
              ReadHeaderInfosTGA(file.GetData(), file.GetDataSize(), width, height, bytes) &&
              (bytes == 3 || bytes == 4) && width != 0 && height != 0;
    unsigned char *pixels = nullptr;
    uint32_t const pixelSize = width * height * bytes;
    if (ok)
        ok = Memory::AllocArray(pixelSize, pixels) &&
             DecompressTGA(file.GetData(), file.GetDataSize(), width, height, pixels);
    file.Close();
    Buffer image;
    uint32_t imageSize = 0;
    if (ok && image.Reserve(width * height * 6 + 128))
        ok = CompressTGA(width, height, bytes, pixels, image, imageSize, true, false);
    Memory::FreeArray(pixels);
    if (!ok)
        return false;
    if (value > 1) {
        // Bytes 0 to 6 are the block; the footer follows with an extension offset at 7, left zero
        // for none, the developer offset at 11 and the signature at 15.
        unsigned char block[kImageTGAMetaDataTail] = {};
        std::memcpy(block, kImageTGAMetaDataTag, 4);
        PutImageTGALE16(block + 5, value & 0xFFFF);
        // The block is appended straight after the image, so the image's size is the block's
        // offset in the file.
        PutImageTGALE32(block + 11, imageSize);
        std::memcpy(block + 15, kImageTGAFooterSignature, 18);
        if (!image.AddData(kImageTGAMetaDataTail, block))
            return false;
    }
    return image.DumpToFile(path);
}

// Leaves `value` untouched and returns false when the footer or the block is not found, which is
// also the outcome after 0 or 1 was written.
bool ImageUtils::ReadTGAMetaData(char const *path, uint32_t &value)
{
    File file;
    if (path == nullptr || !file.OpenForLoad(path, true))
        return false;
    uint32_t const size = file.GetDataSize();
    unsigned char const *data = file.GetData();
    bool found = false;
    // The TGA 2.0 footer ends the file; its developer directory offset
    // must point inside the file at "KVRX", a zero byte and the value.
    constexpr uint32_t kFooter = 26;
    if (size >= kImageTGAHeaderSize + kFooter &&
        std::memcmp(data + size - 18, kImageTGAFooterSignature, 18) == 0) {
        unsigned char const *footer = data + size - kFooter;
        uint32_t const at = uint32_t(footer[4]) | (uint32_t(footer[5]) << 8) | (uint32_t(footer[6]) << 16) |
                            (uint32_t(footer[7]) << 24);
        // The block must lie behind the header and end before the footer. With a 1000-byte image
        // the file has 1033 bytes, the footer starts at 1007, and 1000 + 7 just fits.
        if (at >= kImageTGAHeaderSize && uint64_t(at) + 7 <= size - kFooter &&
            std::memcmp(data + at, kImageTGAMetaDataTag, 5) == 0) {
            value = uint32_t(data[at + 5]) | (uint32_t(data[at + 6]) << 8);
            found = true;
        }
    }
    file.Close();
    return found;
}

// ---------------------------------------------------------------------------
// Worker threads

ImageUtils::Decompressor::Decompressor(char const *name)
{
    SetName(name);
    SetProcessor(4);
}

ImageUtils::Decompressor::~Decompressor()
{
    // The buffers may be freed only after the thread has stopped, because TGADecompressor::Run
    // reads one and writes the other.
    while (IsRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Memory::FreeArray(pInputData);
    Memory::FreeArray(pOutputBuffer);
}

unsigned int ImageUtils::TGADecompressor::Run()
{
    // iWidth and iHeight must match the picture's header, or nothing is decoded. The result is
    // dropped, so the 0 returned doesn't tell whether decoding worked.
    DecompressTGA(pInputData, iInputSize, iWidth, iHeight, pOutputBuffer);
    return 0;
}

ImageUtils::DXTCompressor::DXTCompressor()
{
    SetName("DXTCompressorThread");
    SetProcessor(4);
}

// Waits for the thread to end before freeing the two buffers, which belong to this object.
ImageUtils::DXTCompressor::~DXTCompressor()
{
    while (IsRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Memory::FreeArray(pInputData);
    Memory::FreeArray(pOutputBuffer);
}

unsigned int ImageUtils::DXTCompressor::Run() { return 0; }

} // namespace Tovarin::EngineCore
