#pragma once

#include "object/attributes/ObjectAttributes.h"

namespace Tovarin::EngineCore {

// The camera kind of an object: a camera: its view and projection. Until its data is built it holds nothing
// and occupies no space.
class ObjectCameraAttributes : public ObjectAttributes
{
public:
    bool Load(File &file, unsigned char) override { return SkipRecord(file); }
    bool Save(File &) override { return false; }

protected:
    bool ComputeBoundingBox(Box &box) override { return ComputeZeroBoundingBox(box); }
};

} // namespace Tovarin::EngineCore
