#pragma once

#include "object/attributes/ObjectAttributes.h"

namespace Tovarin::EngineCore {

// The collider kind of an object: a collision shape. Until its data is built it holds nothing and occupies no
// space.
class ObjectColliderAttributes : public ObjectAttributes
{
public:
    bool Load(File &file, unsigned char) override { return SkipRecord(file); }
    bool Save(File &) override { return false; }

protected:
    bool ComputeBoundingBox(Box &box) override { return ComputeZeroBoundingBox(box); }
};

} // namespace Tovarin::EngineCore
