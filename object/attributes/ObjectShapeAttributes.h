#pragma once

#include "object/attributes/ObjectAttributes.h"

namespace Tovarin::EngineCore {

// The shape kind of an object: a mesh or curves. Until they are built it holds nothing and gives no box.
class ObjectShapeAttributes : public ObjectAttributes
{
public:
    bool Load(File &file, unsigned char) override { return SkipRecord(file); }
    bool Save(File &) override { return false; }

protected:
    bool ComputeBoundingBox(Box &) override { return false; }
};

} // namespace Tovarin::EngineCore
