#pragma once

#include "object/attributes/ObjectAttributes.h"

namespace Tovarin::EngineCore {

// The light kind of an object: a light. Until its data is built it holds nothing and gives no box.
class ObjectLightAttributes : public ObjectAttributes
{
public:
    bool Load(File &file, unsigned char) override { return SkipRecord(file); }
    bool Save(File &) override { return false; }

protected:
    bool ComputeBoundingBox(Box &) override { return false; }
};

} // namespace Tovarin::EngineCore
