/*
 * Keeps a square grid of heights with packed normals and optional texture coordinates, reads it by
 * position or bilinearly, and converts it to and from a compact record. Grid positions turn into
 * array indices through IndexOf, which multiplies by iSize, so the size and the element array have
 * to change together. ComputeNormals derives normals from heights, and ComputeRelaxedUVs reads
 * both, so after a height edit they run in that order. Save rounds the heights in memory and picks
 * a storage width from their range. Load checks the header and the remaining bytes before it
 * alters the map, then rebuilds what Save leaves out.
 */
#include "scene/terrain/TerrainGeometryMap.h"

#include "files/File.h"
#include "foundation/Math.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Tovarin::EngineCore {

namespace {

constexpr float kGeometryMapNormalScale = 127.0f;
constexpr float kGeometryMapNormalUnscale = 1.0f / 127.0f;
// Load multiplies by this step and Save by its reciprocal below. Both belong to the record format:
// changing either one rescales heights that pass through a file.
constexpr float kGeometryMapHeightStep = 0.01f;
constexpr float kGeometryMapStepsPerUnit = 100.0f;
constexpr float kGeometryMap8BitRange = 255.0f;
constexpr float kGeometryMap16BitRange = 65535.0f;
constexpr int kGeometryMapNormalYSquared = 127 * 127;

// The ring of eight neighbours (offsets along the first and the second
// index), turning so that the cross product of two that follow each other
// points up on flat ground.
constexpr int kGeometryMapRing[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

// The negated test sends NaN to 0 together with negative input, so the result can be converted to
// a grid index.
float GeometryMapClampUnit(float t)
{
    if (!(t > 0.0f))
        return 0.0f;
    return t < 1.0f ? t : 1.0f;
}

// A component outside -1..1 (a normal that is not of unit length) packs
// as the nearest byte the range allows.
int8_t GeometryMapPackComponent(float c)
{
    // NaN fails both range tests, and c == c then turns it into 0, because converting NaN to an
    // integer is undefined.
    float const clamped = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : (c == c ? c : 0.0f));
    // The cast truncates toward zero: 0.6 gives 76.2 and is stored as 76, -0.6 as -76. After the
    // clamp the byte stays within -127..127.
    return static_cast<int8_t>(clamped * kGeometryMapNormalScale);
}

} // namespace

// Unlike Copy, this takes the relaxed coordinates too. The copy constructor runs through here, so
// a new field has to be added here as well as in Copy.
TerrainGeometryMap &TerrainGeometryMap::operator=(TerrainGeometryMap const &other)
{
    if (&other == this)
        return *this;
    iSize = other.iSize;
    iUnitSize = other.iUnitSize;
    iFlags = other.iFlags;
    iSpare = other.iSpare;
    aElements.Copy(other.aElements);
    aRelaxedUVs.Copy(other.aRelaxedUVs);
    return *this;
}

bool TerrainGeometryMap::SetSize(uint8_t n)
{
    // Asking for the size already held keeps the elements and their values. The relaxed
    // coordinates are not resized here, which is why their readers compare counts.
    if (n == iSize && aElements.GetCount() == uint32_t(n) * n)
        return true;
    aElements.RemoveAll(false, true);
    // The test on n keeps a request for size 0 from being taken for an allocation failure.
    if (aElements.AddEmpty(uint32_t(n) * n, true) == Array<Element>::kInvalidIndex && n != 0) {
        // The old elements are gone: keep the size honest about what is held.
        aElements.RemoveAll(true, true);
        iSize = 0;
        return false;
    }
    iSize = n;
    return true;
}

void TerrainGeometryMap::SetComputeNormalsAtLoadingTime(bool on)
{
    iFlags = on ? uint8_t(iFlags | kFlagComputeNormalsAtLoadingTime)
                : uint8_t(iFlags & ~kFlagComputeNormalsAtLoadingTime);
}

void TerrainGeometryMap::SetHeight(uint8_t a, uint8_t b, float height)
{
    if (IsInside(a, b))
        aElements[IndexOf(a, b)].fHeight = height;
}

float TerrainGeometryMap::GetHeight(uint8_t a, uint8_t b) const
{
    return IsInside(a, b) ? aElements[IndexOf(a, b)].fHeight : 0.0f;
}

void TerrainGeometryMap::EncodeNormal(Element &e, Vector3 const &n)
{
    e.iNormalX = GeometryMapPackComponent(n.x);
    e.iNormalY = GeometryMapPackComponent(n.y);
    e.iNormalZ = GeometryMapPackComponent(n.z);
}

Vector3 TerrainGeometryMap::DecodeNormal(Element const &e)
{
    return Vector3(float(e.iNormalX) * kGeometryMapNormalUnscale,
                   float(e.iNormalY) * kGeometryMapNormalUnscale,
                   float(e.iNormalZ) * kGeometryMapNormalUnscale);
}

void TerrainGeometryMap::SetNormal(uint8_t a, uint8_t b, Vector3 const &normal)
{
    if (IsInside(a, b))
        EncodeNormal(aElements[IndexOf(a, b)], normal);
}

// Outside the grid this gives a zero vector, while GetInterpolatedNormal on an empty map gives
// straight up.
Vector3 TerrainGeometryMap::GetNormal(uint8_t a, uint8_t b) const
{
    return IsInside(a, b) ? DecodeNormal(aElements[IndexOf(a, b)]) : Vector3(0.0f, 0.0f, 0.0f);
}

void TerrainGeometryMap::SetRelaxedUV(uint8_t a, uint8_t b, Vector2 const &uv)
{
    // The coordinate array can be empty or of another length than the grid, so the index is
    // checked against its own count as well.
    if (IsInside(a, b) && IndexOf(a, b) < aRelaxedUVs.GetCount())
        aRelaxedUVs[IndexOf(a, b)] = uv;
}

Vector2 TerrainGeometryMap::GetRelaxedUV(uint8_t a, uint8_t b) const
{
    if (IsInside(a, b) && IndexOf(a, b) < aRelaxedUVs.GetCount())
        return aRelaxedUVs[IndexOf(a, b)];
    return Vector2(0.0f, 0.0f);
}

void TerrainGeometryMap::Clear(float height, Vector3 const &normal)
{
    for (uint32_t i = 0; i < aElements.GetCount(); ++i) {
        aElements[i].fHeight = height;
        EncodeNormal(aElements[i], normal);
    }
}

void TerrainGeometryMap::Copy(TerrainGeometryMap const &other)
{
    if (&other == this)
        return;
    iSize = other.iSize;
    iUnitSize = other.iUnitSize;
    iFlags = other.iFlags;
    iSpare = other.iSpare;
    aElements.Copy(other.aElements);
}

// ---------------------------------------------------------------------------
// Bilinear reads

TerrainGeometryMap::Bilinear TerrainGeometryMap::ComputeBilinear(float u, float v) const
{
    uint32_t const d = uint32_t(iSize) - 1;
    float const x = float(d) * GeometryMapClampUnit(u);
    float const y = float(d) * GeometryMapClampUnit(v);
    uint32_t const a0 = std::min(uint32_t(x), d);
    uint32_t const b0 = std::min(uint32_t(y), d);
    // At u = 1 the cell would reach past the last line, so both indices fall on d. Either weight
    // then gives the same value, and fa is set to 1.
    uint32_t const a1 = std::min(a0 + 1, d);
    uint32_t const b1 = std::min(b0 + 1, d);
    Bilinear r;
    r.i00 = IndexOf(a0, b0);
    r.i10 = IndexOf(a1, b0);
    r.i01 = IndexOf(a0, b1);
    r.i11 = IndexOf(a1, b1);
    r.fa = a0 == a1 ? 1.0f : x - float(a0);
    r.fb = b0 == b1 ? 1.0f : y - float(b0);
    return r;
}

float TerrainGeometryMap::GetInterpolatedHeight(float u, float v) const
{
    if (iSize == 0)
        return 0.0f;
    Bilinear const w = ComputeBilinear(u, v);
    auto const h = [this](uint32_t i) { return aElements[i].fHeight; };
    // Blends along the first index on both lines, then between the lines: fa is the share of the
    // higher a, fb that of the higher b.
    return w.fb * (w.fa * h(w.i11) + (1.0f - w.fa) * h(w.i01)) +
           (1.0f - w.fb) * (w.fa * h(w.i10) + (1.0f - w.fa) * h(w.i00));
}

Vector3 TerrainGeometryMap::GetInterpolatedNormal(float u, float v) const
{
    if (iSize == 0)
        return Vector3(0.0f, 1.0f, 0.0f);
    Bilinear const w = ComputeBilinear(u, v);
    auto const n = [this](uint32_t i) { return DecodeNormal(aElements[i]); };
    Vector3 r = (n(w.i11) * w.fa + n(w.i01) * (1.0f - w.fa)) * w.fb +
                (n(w.i10) * w.fa + n(w.i00) * (1.0f - w.fa)) * (1.0f - w.fb);
    // A blend of unit vectors that differ is shorter than 1, and the packed bytes are truncated as
    // well, so the length is restored here.
    return r.Normalize();
}

Vector2 TerrainGeometryMap::GetInterpolatedRelaxedUV(float u, float v) const
{
    // Equal counts ensure that indices computed for the element grid are valid in the coordinate
    // array too.
    if (iSize == 0 || aRelaxedUVs.GetCount() != aElements.GetCount())
        return Vector2(0.0f, 0.0f);
    Bilinear const w = ComputeBilinear(u, v);
    auto const t = [this](uint32_t i) { return aRelaxedUVs[i]; };
    Vector2 const top = t(w.i11) * Vector2(w.fa, w.fa) + t(w.i01) * Vector2(1.0f - w.fa, 1.0f - w.fa);
    Vector2 const bottom = t(w.i10) * Vector2(w.fa, w.fa) + t(w.i00) * Vector2(1.0f - w.fa, 1.0f - w.fa);
    return top * Vector2(w.fb, w.fb) + bottom * Vector2(1.0f - w.fb, 1.0f - w.fb);
}

// ---------------------------------------------------------------------------
// Derived values

float TerrainGeometryMap::ComputeMinHeight() const
{
    // An empty map returns this start value, FLT_MAX, and ComputeMaxHeight returns -FLT_MAX. Save
    // replaces both with 0.
    float m = FLT_MAX;
    for (uint32_t i = 0; i < aElements.GetCount(); ++i)
        m = Math::Min(m, aElements[i].fHeight);
    return m;
}

float TerrainGeometryMap::ComputeMaxHeight() const
{
    float m = -FLT_MAX;
    for (uint32_t i = 0; i < aElements.GetCount(); ++i)
        m = Math::Max(m, aElements[i].fHeight);
    return m;
}

// Sums the cross products of neighbouring directions around the ring, one for each triangle that
// lies wholly in the grid: eight for an inner element, four on an edge, two in a corner. Needs a
// size of at least 1.
Vector3 TerrainGeometryMap::ComputeNormalAt(uint32_t a, uint32_t b) const
{
    int const last = int(iSize) - 1;
    float const unit = float(iUnitSize);
    float const h = aElements[IndexOf(a, b)].fHeight;
    Vector3 toNeighbour[8];
    bool inside[8];
    for (int k = 0; k < 8; ++k) {
        int const na = int(a) + kGeometryMapRing[k][0];
        int const nb = int(b) + kGeometryMapRing[k][1];
        inside[k] = na >= 0 && nb >= 0 && na <= last && nb <= last;
        // Clamping keeps the height read below within the array for neighbours off the grid. Their
        // vectors are filled in but left out of the sum through inside.
        uint32_t const ca = uint32_t(std::clamp(na, 0, last));
        uint32_t const cb = uint32_t(std::clamp(nb, 0, last));
        // World x follows the second index, world z the first.
        toNeighbour[k] = Vector3(float(kGeometryMapRing[k][1]) * unit, aElements[IndexOf(ca, cb)].fHeight - h,
                                 float(kGeometryMapRing[k][0]) * unit)
                             .Normalize();
    }
    Vector3 sum(0.0f, 0.0f, 0.0f);
    for (int k = 0; k < 8; ++k) {
        // The modulo closes the ring, pairing the last neighbour with the first.
        int const next = (k + 1) % 8;
        if (inside[k] && inside[next])
            sum += toNeighbour[k].CrossProduct(toNeighbour[next]);
    }
    return sum.Normalize();
}

void TerrainGeometryMap::ComputeNormals(bool innerOnly)
{
    if (iSize == 0)
        return;
    // With innerOnly the border normals stay as they are. For sizes 1 and 2 the range is empty, as
    // every element is on the border.
    uint32_t const first = innerOnly ? 1 : 0;
    uint32_t const end = innerOnly ? uint32_t(iSize) - 1 : uint32_t(iSize);
    // Heights are read and normals written, so the results do not depend on the order of the
    // visits.
    for (uint32_t b = first; b < end; ++b)
        for (uint32_t a = first; a < end; ++a)
            EncodeNormal(aElements[IndexOf(a, b)], ComputeNormalAt(a, b));
}

// Starts with coordinates proportional to surface length along each grid line, then smooths them
// for the given number of rounds, drawing them toward steeper neighbours. It reads the stored
// normals, so these have to match the heights. When memory runs out no coordinates remain, and
// HasRelaxedUVs returns false.
void TerrainGeometryMap::ComputeRelaxedUVs(uint16_t rounds)
{
    uint32_t const n = iSize;
    uint32_t const count = n * n;
    aRelaxedUVs.RemoveAll(false, true);
    if (aRelaxedUVs.AddEmpty(count, true) == Array<Vector2>::kInvalidIndex && count != 0) {
        aRelaxedUVs.RemoveAll(true, true);
        return;
    }
    if (count == 0)
        return;
    Array<Vector3> previous;
    Array<Vector3> next;
    if (previous.AddEmpty(count, true) == Array<Vector3>::kInvalidIndex ||
        next.AddEmpty(count, true) == Array<Vector3>::kInvalidIndex) {
        aRelaxedUVs.RemoveAll(true, true);
        return;
    }
    float const inverseUnit = Math::InvIfNotNull(float(iUnitSize));
    auto const h = [&](uint32_t a, uint32_t b) { return aElements[IndexOf(a, b)].fHeight * inverseUnit; };
    // Length of the surface between two neighbours, in unit sizes. For heights 0, 0, 0.75 at unit
    // size 1 the steps are 1 and 1.25, so the coordinates become 0, 0.444 and 1: the slope gets
    // the larger share.
    auto const step = [](float d) { return Math::Sqrt(d * d + 1.0f); };
    // Surface lengths along the first index (U, per line b) and along the
    // second one (V, per column a), each over the length of its whole line.
    for (uint32_t b = 0; b < n; ++b) {
        float total = 0.0f;
        for (uint32_t k = 1; k < n; ++k)
            total += step(h(k, b) - h(k - 1, b));
        float const inverse = Math::InvIfNotNull(total);
        float run = 0.0f;
        for (uint32_t a = 0; a < n; ++a) {
            if (a > 0)
                run += step(h(a, b) - h(a - 1, b));
            previous[IndexOf(a, b)].x = run * inverse;
        }
    }
    for (uint32_t a = 0; a < n; ++a) {
        float total = 0.0f;
        for (uint32_t k = 1; k < n; ++k)
            total += step(h(a, k) - h(a, k - 1));
        float const inverse = Math::InvIfNotNull(total);
        float run = 0.0f;
        for (uint32_t b = 0; b < n; ++b) {
            if (b > 0)
                run += step(h(a, b) - h(a, b - 1));
            previous[IndexOf(a, b)].y = run * inverse;
            // z carries the steepness: 0 on flat ground, 1 where the normal is horizontal. It
            // steers the smoothing and is dropped at the end.
            previous[IndexOf(a, b)].z = 1.0f - DecodeNormal(aElements[IndexOf(a, b)]).y;
        }
    }
    for (uint16_t round = 0; round < rounds && n > 2; ++round) {
        // Each round reads previous and writes next, so no element sees a neighbour's new value.
        // The full copy also carries over the border, which the inner loops skip and which
        // therefore stays fixed.
        next.Copy(previous);
        for (uint32_t b = 1; b + 1 < n; ++b) {
            for (uint32_t a = 1; a + 1 < n; ++a) {
                Vector3 const &o = previous[IndexOf(a, b)];
                Vector3 const &am = previous[IndexOf(a - 1, b)];
                Vector3 const &ap = previous[IndexOf(a + 1, b)];
                Vector3 const &bm = previous[IndexOf(a, b - 1)];
                Vector3 const &bp = previous[IndexOf(a, b + 1)];
                // Squares the difference in steepness but keeps its sign. With steepness 0 before
                // and 0.5 after, p is 0.25 and the neighbours weigh 0.75 and 1.25.
                float const p = (ap.z - am.z) * Math::Abs(ap.z - am.z);
                float const r = (bp.z - bm.z) * Math::Abs(bp.z - bm.z);
                Vector3 &out = next[IndexOf(a, b)];
                // The old value counts two thirds, the weighted neighbours one third. With p =
                // 0.25 and x values 0.25, 0.5, 0.75, the middle one moves to about 0.521, toward
                // the steeper side.
                out.x = (((1.0f - p) * am.x + (1.0f + p) * ap.x) * 0.5f + 2.0f * o.x) / 3.0f;
                out.y = (((1.0f + r) * bp.y + (1.0f - r) * bm.y) * 0.5f + 2.0f * o.y) / 3.0f;
                // The four weights add up to 4, so the factor 0.25 makes this a true average;
                // steepness spreads along with the coordinates.
                out.z =
                    (((1.0f + p) * ap.z + (1.0f - p) * am.z + (1.0f - r) * bm.z + (1.0f + r) * bp.z) * 0.25f +
                     2.0f * o.z) /
                    3.0f;
            }
        }
        previous.Copy(next);
    }
    for (uint32_t i = 0; i < count; ++i)
        aRelaxedUVs[i].Set(GeometryMapClampUnit(previous[i].x), GeometryMapClampUnit(previous[i].y));
}

// ---------------------------------------------------------------------------
// Record

float TerrainGeometryMap::RoundHeightsForSave(float &maximum)
{
    float minimum = FLT_MAX;
    maximum = -FLT_MAX;
    for (uint32_t i = 0; i < aElements.GetCount(); ++i) {
        float const d = aElements[i].fHeight * kGeometryMapStepsPerUnit;
        // Floor goes downward for negative heights too: -0.256 gives -25.6, floor -26 and a
        // remainder of 0.4, hence -0.26.
        float const e = Math::Floor(d);
        // An exact half rounds down.
        float const rounded = (d - e > 0.5f ? e + 1.0f : e) / kGeometryMapStepsPerUnit;
        aElements[i].fHeight = rounded;
        minimum = Math::Min(minimum, rounded);
        maximum = Math::Max(maximum, rounded);
    }
    return minimum;
}

// Writes version, size, unit size, flags, spare byte, the minimum when steps are used, the count,
// then the elements. Load reads in the same order, so the two have to change together.
bool TerrainGeometryMap::Save(File &file)
{
    file << kRecordVersion;
    float maximum = 0.0f;
    float minimum = RoundHeightsForSave(maximum);
    if (aElements.IsEmpty()) {
        minimum = 0.0f;
        maximum = 0.0f;
    }
    // Clears the width chosen by an earlier save or load, since the heights may have changed
    // since.
    iFlags = uint8_t(iFlags & ~(kFlag8BitHeights | kFlag16BitHeights));
    float const range = (maximum - minimum) * kGeometryMapStepsPerUnit;
    // Heights from 10.00 to 12.50 span 250 steps and take one byte each; up to 13.00 they span 300
    // and take two. Ranges of 65535 steps or more are written as plain floats.
    if (range < kGeometryMap8BitRange)
        iFlags |= kFlag8BitHeights;
    else if (range < kGeometryMap16BitRange)
        iFlags |= kFlag16BitHeights;
    file << iSize << iUnitSize << iFlags << iSpare;
    if ((iFlags & (kFlag8BitHeights | kFlag16BitHeights)) != 0)
        file << minimum;
    // The largest size, 255, gives 65025 elements, which still fits 16 bits.
    file << static_cast<uint16_t>(aElements.GetCount());
    bool const bordersOnly = ComputeNormalsAtLoadingTime();
    for (uint32_t b = 0; b < iSize; ++b) {
        for (uint32_t a = 0; a < iSize; ++a) {
            Element const &e = aElements[IndexOf(a, b)];
            // Heights were rounded to hundredths above: the nearest step
            // keeps them, where truncating would lose one to float error.
            float const steps = std::round((e.fHeight - minimum) * kGeometryMapStepsPerUnit);
            if ((iFlags & kFlag8BitHeights) != 0)
                file << static_cast<uint8_t>(steps);
            else if ((iFlags & kFlag16BitHeights) != 0)
                file << static_cast<uint16_t>(steps);
            else
                file << e.fHeight;
            // The y byte is left out because Load derives it from x and z. Inner normals are left
            // out when they are to be recomputed from heights; a border element has just part of
            // its ring in this grid, so its normal is stored.
            if (!bordersOnly || IsBorder(a, b))
                file << e.iNormalX << e.iNormalZ;
        }
    }
    return !file.HasError();
}

bool TerrainGeometryMap::Load(File &file)
{
    uint8_t version = 0, size = 0, unitSize = 0, flags = 0, spare = 0;
    float minimum = 0.0f;
    uint16_t count = 0;
    file >> version >> size >> unitSize >> flags >> spare;
    if (version > kRecordVersion) {
        file.MarkReadError("a terrain geometry map of a newer version");
        return false;
    }
    if ((flags & (kFlag8BitHeights | kFlag16BitHeights)) != 0)
        file >> minimum;
    file >> count;
    if (file.HasError())
        return false;
    // Later reads use size for the grid and count for the byte total, so the two must agree.
    if (uint32_t(count) != uint32_t(size) * size) {
        file.MarkReadError("a terrain geometry map whose element count is not its size squared");
        return false;
    }
    uint32_t const heightBytes = (flags & kFlag8BitHeights) != 0    ? 1
                                 : (flags & kFlag16BitHeights) != 0 ? 2
                                                                    : 4;
    // Version 0 records hold the y byte as well.
    uint32_t const normalBytes = version == 0 ? 3 : 2;
    bool const bordersOnly = (flags & kFlagComputeNormalsAtLoadingTime) != 0;
    // The border of a square has 4 * size - 4 elements: 64 of 289 for size 17. That formula gives
    // 0 for size 1 and goes below zero for size 0, so small grids, being all border, use count.
    uint32_t const normals = !bordersOnly ? count : size <= 2 ? count : 4u * size - 4u;
    uint64_t const needed = uint64_t(count) * heightBytes + uint64_t(normals) * normalBytes;
    uint32_t const left = file.GetDataSize() > file.GetOffset() ? file.GetDataSize() - file.GetOffset() : 0;
    // For size 17 with byte heights and border normals, version 1 needs 289 + 128 = 417 bytes. A
    // refusal up to this point leaves the map as it was.
    if (needed > left) {
        file.MarkReadError("a terrain geometry map cut short");
        return false;
    }
    // Keeps SetSize from returning early for an equal size, so the old elements are dropped.
    iSize = 0;
    if (!SetSize(size))
        return false;
    iUnitSize = unitSize;
    iFlags = flags;
    iSpare = spare;
    // The record holds no positions; the order of these loops, b outside and a inside, is what
    // ties values to elements.
    for (uint32_t b = 0; b < size; ++b) {
        for (uint32_t a = 0; a < size; ++a) {
            Element &e = aElements[IndexOf(a, b)];
            if ((flags & kFlag8BitHeights) != 0) {
                uint8_t q = 0;
                file >> q;
                e.fHeight = float(q) * kGeometryMapHeightStep + minimum;
            } else if ((flags & kFlag16BitHeights) != 0) {
                uint16_t q = 0;
                file >> q;
                e.fHeight = float(q) * kGeometryMapHeightStep + minimum;
            } else {
                file >> e.fHeight;
            }
            // Gives skipped inner elements a defined normal until ComputeNormals fills them in.
            e.iNormalX = e.iNormalY = e.iNormalZ = 0;
            if (bordersOnly && !IsBorder(a, b))
                continue;
            signed char x = 0, y = 0, z = 0;
            file >> x;
            if (version == 0)
                file >> y;
            file >> z;
            if (version != 0) {
                // Bytes that lie about a unit vector give a flat y of 0.
                int const ySquared = kGeometryMapNormalYSquared - int(x) * x - int(z) * z;
                // For x = 60 and z = 40, 16129 - 3600 - 1600 leaves 10929, whose root truncates to
                // 104. The derived y is zero or positive.
                y = static_cast<signed char>(ySquared > 0 ? int(std::sqrt(float(ySquared))) : 0);
            }
            e.iNormalX = x;
            e.iNormalY = y;
            e.iNormalZ = z;
        }
    }
    // Has to wait until the whole grid is read, since a normal depends on the heights of all eight
    // neighbours.
    if (bordersOnly)
        ComputeNormals(true);
    return !file.HasError();
}

} // namespace Tovarin::EngineCore
