#pragma once

// The kit's collision shapes. A dynamic body takes one collision object:
// a convex box, a list of suspension lines, or a combination of those. The
// static polygon mesh is CollisionObjectAABBMesh.

#include "platform/physkit/PKMath.h"

#include <memory>
#include <vector>

namespace PK {

class CollisionObject
{
public:
    enum class Kind
    {
        kConvex,
        kLineList,
        kCombo,
        kAABBMesh,
    };

    explicit CollisionObject(Kind kind) : m_kind(kind) {}
    virtual ~CollisionObject() = default;
    CollisionObject(CollisionObject const &) = delete;
    CollisionObject &operator=(CollisionObject const &) = delete;

    Kind GetKind() const { return m_kind; }

private:
    Kind m_kind;
};

// A box given by its centre and half size in body space.
class CollisionObjectConvex : public CollisionObject
{
public:
    CollisionObjectConvex(Vector3 centre, Vector3 halfSize)
        : CollisionObject(Kind::kConvex), m_centre(centre), m_halfSize(halfSize)
    {
    }
    Vector3 GetCentre() const { return m_centre; }
    Vector3 GetHalfSize() const { return m_halfSize; }

private:
    Vector3 m_centre;
    Vector3 m_halfSize;
};

// Suspension lines in body space; a line's index is its part attribute.
class CollisionObjectLineList : public CollisionObject
{
public:
    struct Line
    {
        Vector3 start;
        Vector3 end;
    };

    CollisionObjectLineList() : CollisionObject(Kind::kLineList) {}
    void AddLine(Vector3 start, Vector3 end) { m_lines.push_back({start, end}); }
    std::vector<Line> const &GetLines() const { return m_lines; }

private:
    std::vector<Line> m_lines;
};

// Owns its parts.
class CollisionObjectCombo : public CollisionObject
{
public:
    CollisionObjectCombo() : CollisionObject(Kind::kCombo) {}
    void Add(std::unique_ptr<CollisionObject> part) { m_parts.push_back(std::move(part)); }
    std::vector<std::unique_ptr<CollisionObject>> const &GetParts() const { return m_parts; }

private:
    std::vector<std::unique_ptr<CollisionObject>> m_parts;
};

} // namespace PK
