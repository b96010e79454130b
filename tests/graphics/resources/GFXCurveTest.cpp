/*
 * Checks the defaults and assignment of a curve, and the reference counting of three particle
 * field classes. The curve test reads a new object, gives it distinctive values and compares an
 * assigned copy with them. The field test runs one sequence for each class through the base
 * pointer and judges lifetime by the allocator's running count.
 */
#include "graphics/resources/GFXCurve.h"
#include "foundation/Memory.h"
#include "graphics/resources/GFXParticleField.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace Tovarin::EngineCore {

TEST(GFXCurve, NewCurvesAreEmptyAndWhiteAndCopiesKeepEverything)
{
    GFXCurve curve;
    EXPECT_EQ(curve.GetPointCount(), 0u);
    EXPECT_EQ(curve.GetType(), Curve3::Polyline);
    EXPECT_EQ(curve.GetStartColor().GetR8G8B8A8(), 0xFFFFFFFFu);
    EXPECT_EQ(curve.GetEndColor().GetR8G8B8A8(), 0xFFFFFFFFu);
    EXPECT_EQ(curve.GetUserByte(0), 0);
    EXPECT_EQ(curve.GetUserByte(1), 0);

    // Start and end colours differ, and only user byte 1 is set, so a copy that mixes up fields
    // shows.
    curve.SetType(Curve3::BSpline);
    curve.AddPoint(Vector3(1.0f, 2.0f, 3.0f));
    curve.AddPoint(Vector3(4.0f, 5.0f, 6.0f));
    curve.SetStartColor(GFXColor().SetR8G8B8A8(0x11223344u));
    curve.SetEndColor(GFXColor().SetR8G8B8A8(0x55667788u));
    curve.SetUserByte(1, 9);
    curve.SetUserValue(-3);
    GFXCurve copy;
    copy = curve;
    EXPECT_EQ(copy.GetType(), Curve3::BSpline);
    ASSERT_EQ(copy.GetPointCount(), 2u);
    EXPECT_TRUE(copy.GetPointAt(1).IsEqualTo(Vector3(4.0f, 5.0f, 6.0f), 1e-6f));
    EXPECT_EQ(copy.GetStartColor().GetR8G8B8A8(), 0x11223344u);
    EXPECT_EQ(copy.GetEndColor().GetR8G8B8A8(), 0x55667788u);
    EXPECT_EQ(copy.GetUserByte(1), 9);
    EXPECT_EQ(copy.GetUserValue(), -3);
}

TEST(GFXParticleFields, AReleaseFreesOnlyTheLastReference)
{
    std::vector<std::function<GFXParticleField *()>> const makers = {
        [] {
            GFXParticleAttractorField *f = nullptr;
            return static_cast<GFXParticleField *>(Memory::New(f));
        },
        [] {
            GFXParticleVortexField *f = nullptr;
            return static_cast<GFXParticleField *>(Memory::New(f));
        },
        [] {
            GFXParticleTurbulenceField *f = nullptr;
            return static_cast<GFXParticleField *>(Memory::New(f));
        },
    };
    for (size_t k = 0; k < makers.size(); ++k) {
        SCOPED_TRACE(k);
        // Taken anew for each class, after the vector of makers has made its own allocations. A
        // field must cost exactly one allocation.
        uint32_t const before = Memory::GetAllocCount();
        GFXParticleField *field = makers[k]();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(Memory::GetAllocCount(), before + 1);
        field->AddRef();
        field->Release();
        EXPECT_EQ(field->GetRefCount(), 1u);
        EXPECT_EQ(Memory::GetAllocCount(), before + 1);
        // This frees the field, so afterwards only the allocation count may be looked at, not the
        // object.
        field->Release();
        EXPECT_EQ(Memory::GetAllocCount(), before);
    }
}

} // namespace Tovarin::EngineCore
