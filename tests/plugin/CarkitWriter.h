#pragma once

// Writes level and car files for the car kit's tests, field by field in the
// files' little-endian layout. Every part can be bent to make broken files.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace CarkitWriter {

class Bytes
{
public:
    std::vector<uint8_t> data;

    void U8(uint8_t v) { data.push_back(v); }
    void U16(uint16_t v)
    {
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    void U32(uint32_t v)
    {
        U16(uint16_t(v));
        U16(uint16_t(v >> 16));
    }
    void F32(float f)
    {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        U32(u);
    }
    void Tag(char const *tag)
    {
        U32(0xdeadbeef); // not read
        for (int i = 0; i < 4; ++i)
            U8(uint8_t(tag[i]));
    }
    // Length, text, zero padding to a multiple of 4.
    void Counted(std::string const &text, int padding = -1)
    {
        U32(uint32_t(text.size()));
        data.insert(data.end(), text.begin(), text.end());
        int const pad = padding >= 0 ? padding : int(text.size() % 4 != 0 ? 4 - text.size() % 4 : 0);
        for (int i = 0; i < pad; ++i)
            U8(0);
    }
};

struct Level
{
    struct Checkpoint
    {
        int32_t id;
        float a, b, c, x, y, z;
    };
    struct VisVertex
    {
        float x, y, z, u, v;
    };
    struct Polygon
    {
        uint32_t attributes;
        std::vector<uint16_t> indexes;
    };

    uint32_t version = 3;
    char const *tags[5] = {"SKY ", "ROCT", "CHCK", "VIS ", "COL "};
    std::string sky = "sky";
    uint32_t octreeDepth = 0;
    float octreeBox[6] = {-10, -10, -10, 10, 10, 10};
    std::vector<uint8_t> octreeMasks;        // child masks, depth first
    std::vector<uint8_t> octreeValues = {0}; // one per node
    std::vector<Checkpoint> checkpoints;
    uint32_t visFlags = 0;
    std::vector<std::string> visStrings;
    std::vector<VisVertex> visVertices;
    std::vector<std::vector<uint16_t>> visBuffers = {{}};
    std::vector<float> colVertices; // x, y, z each
    std::vector<Polygon> polygons;
    uint32_t colVertexCountOverride = 0; // 0: the real count

    // A flat square ground of half size h at height 0, one polygon.
    void FlatGround(float h, uint32_t attributes = 1)
    {
        colVertices = {-h, 0, -h, -h, 0, h, h, 0, h, h, 0, -h};
        polygons = {{attributes, {0, 1, 2, 3}}};
    }

    std::vector<uint8_t> Write() const
    {
        Bytes b;
        b.U32(0x12345678);
        b.U32(version);
        b.Tag(tags[0]);
        b.Counted(sky);
        b.Tag(tags[1]);
        b.U32(octreeDepth);
        for (float f : octreeBox)
            b.F32(f);
        for (uint8_t m : octreeMasks)
            b.U8(m);
        for (uint8_t v : octreeValues)
            b.U8(v);
        b.Tag(tags[2]);
        b.U32(uint32_t(checkpoints.size()));
        for (Checkpoint const &c : checkpoints) {
            b.U32(uint32_t(c.id));
            for (float f : {c.a, c.b, c.c, c.x, c.y, c.z})
                b.F32(f);
        }
        b.Tag(tags[3]);
        b.U32(visFlags);
        b.U32(uint32_t(visStrings.size()));
        for (std::string const &s : visStrings)
            b.Counted(s);
        b.U32(uint32_t(visVertices.size()));
        b.U32(uint32_t(visBuffers.size()));
        for (auto const &buffer : visBuffers)
            b.U32(uint32_t(buffer.size()));
        for (VisVertex const &v : visVertices) {
            b.F32(v.x);
            b.F32(v.y);
            b.F32(v.z);
            if (visFlags & 4)
                b.U32(0xffffffff);
            if (visFlags & 2)
                for (int i = 0; i < 3; ++i)
                    b.F32(9.0f);
            b.F32(v.u);
            b.F32(v.v);
        }
        for (auto const &buffer : visBuffers)
            for (uint16_t i : buffer)
                b.U16(i);
        b.Tag(tags[4]);
        uint32_t sides = 0;
        for (Polygon const &p : polygons)
            sides += uint32_t(p.indexes.size());
        b.U32(colVertexCountOverride != 0 ? colVertexCountOverride : uint32_t(colVertices.size() / 3));
        b.U32(uint32_t(polygons.size()));
        b.U32(sides);
        for (float f : colVertices)
            b.F32(f);
        for (Polygon const &p : polygons) {
            b.U8(uint8_t(p.indexes.size()));
            b.U32(p.attributes);
            for (uint16_t i : p.indexes)
                b.U16(i);
        }
        return b.data;
    }
};

// A car file written byte by byte: 100 bytes. Wheels: radius, x, y, z.
struct Car
{
    uint32_t version = 1;
    float wheels[4][4] = {{2.0f, 1.6f, 0.4f, 2.8f},
                          {0.8f, -1.6f, 0.4f, 2.8f},
                          {0.9f, 1.6f, 0.6f, -2.4f},
                          {0.9f, -1.6f, 0.6f, -2.4f}};
    float centre[3] = {0.0f, 1.0f, 0.2f};
    float size[3] = {3.0f, 1.4f, 8.0f};

    std::vector<uint8_t> Write() const
    {
        Bytes b;
        b.U32(0);
        b.U32(version);
        b.F32(123.0f); // not used
        for (auto const &w : wheels)
            for (float f : w)
                b.F32(f);
        for (float f : centre)
            b.F32(f);
        for (float f : size)
            b.F32(f);
        return b.data;
    }
};

// A car that rests level on its wheels: wheel 0 front left, radius 0.4 in
// front and 0.45 behind after halving, wheel 0 at (-0.8, 0.2, 1.4) and
// wheel 3 at (0.8, 0.3, -1.2), and a body box clear of the ground.
inline Car RestingCar()
{
    Car car;
    float const wheels[4][4] = {{0.8f, -1.6f, 0.4f, 2.8f},
                                {0.8f, 1.6f, 0.4f, 2.8f},
                                {0.9f, -1.6f, 0.6f, -2.4f},
                                {0.9f, 1.6f, 0.6f, -2.4f}};
    std::copy(&wheels[0][0], &wheels[0][0] + 16, &car.wheels[0][0]);
    car.size[1] = 1.0f;
    car.size[2] = 5.0f;
    return car;
}

// The bytes as an open file; close with fclose.
inline FILE *Open(std::vector<uint8_t> &bytes)
{
    return bytes.empty() ? fopen("/dev/null", "rb") : fmemopen(bytes.data(), bytes.size(), "rb");
}

} // namespace CarkitWriter
