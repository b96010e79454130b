#pragma once

#include "files/ResourceKind.h"

namespace Tovarin::EngineCore {

// The resource kind of mouse-cursor images, in the "Cursors/" folder. It
// carries no data: loading always fails and saving writes an empty file.
// The HUD's cursor shapes come from the tree, not from this resource.
class HUDCursor : public ResourceKind<HUDCursor, Resource::kTypeHUDCursor>
{
public:
    static constexpr char const *kClassName = "HUDCursor";

    bool Load() override;
    bool Reload() override { return Load(); }
    // Writes an empty file at the path, or at the cursor's own save path
    // when the path is empty; false, with a warning, when it cannot.
    bool Save(String const &path) override;

private:
    // Animated cursor files are not read.
    bool CreateFromFileANI(String const &) { return false; }
};

} // namespace Tovarin::EngineCore
