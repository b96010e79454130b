// The native sensor package: the sphere and box sensors of a scene object,
// their activity, IDs, shapes, centres, sizes and category and mask bits.
// Each callback reads its records, calls the SensorOps operation the Lua
// face calls too, and writes its results. Setters change nothing, and
// getters give their neutral value, for an object without sensors or an
// index not below the sensor count.

#include "scriptapi/native/AINativeAPI.h"

#include "foundation/Sphere.h"
#include "object/Object.h"
#include "object/attributes/ObjectSensorAttributes.h"
#include "scriptapi/native/AINativeAPIConventions.h"
#include "scriptapi/ops/SensorOps.h"

namespace Tovarin::EngineCore {

namespace {

using Args = AINativeArguments;
using Results = AINativeResults;
using Record = KVRX::AIVariable;

// A bit number that names none of the 16 bits.
constexpr uint32_t kNativeSensorNoBit = 16;

// Argument 0 is the scene object in each callback here, so this is the one place that fixes its
// position.
Object *NativeSensorObject(int count, Record const *arguments) { return Args::ToObject(count, arguments, 0); }

// Argument 1 as a zero-based index: with three sensors, 0 to 2 name one. Nothing is checked
// against the count here; that is left to GetSensorsAt or to the operation that receives the
// index.
uint32_t NativeSensorIndex(int count, Record const *arguments) { return Args::Unsigned(count, arguments, 1); }

// The sensors when argument 1 names one of their volumes, else null.
ObjectSensorAttributes *NativeSensorsAt(int count, Record const *arguments)
{
    // A non-null result vouches for the index as well as the object. The callbacks that call
    // ObjectSensorAttributes methods directly rely on this and pass the same index again.
    return SensorOps::GetSensorsAt(NativeSensorObject(count, arguments), NativeSensorIndex(count, arguments));
}

// A space argument: 0 global, 1 parent, any other value (negative ones
// included) local.
uint32_t NativeSensorSpace(int count, Record const *arguments, int index)
{
    // The value is read as signed and tested before the cast. So -1 and 7 both become kParentSpace
    // + 1, and a negative number never reaches an operation as a huge unsigned one.
    int32_t const space = Args::Integer(count, arguments, index);
    return space == 0 || space == 1 ? uint32_t(space) : uint32_t(SensorOps::kParentSpace + 1);
}

// Argument 2 as one of the 16 bits; any number outside 0 to 15 names none.
uint32_t NativeSensorBit(int count, Record const *arguments)
{
    // Read as signed so that a negative number fails the range test: 15 stays 15, while 16 and -1
    // both become 16. The callbacks do not stop at 16 but pass it on, so the bit operations must
    // accept it as a bit that does not exist.
    int32_t const bit = Args::Integer(count, arguments, 2);
    return bit >= 0 && bit < 16 ? uint32_t(bit) : kNativeSensorNoBit;
}

// Writes one boolean record and returns 1. A callback's return value is the number of result
// records it has written, which is why setters return 0.
int NativeSensorBoolean(Record *results, bool value)
{
    Results::Boolean(results[0], value);
    return 1;
}

// Three numbers, or three nils when there are none.
int NativeSensorVector(Record *results, bool found, Vector3 const &v)
{
    // The vector is read only when found is true, so callers may pass one that their operation
    // never filled.
    if (found)
        return Results::Vector(results, v);
    // Nils fill all three records, so a script that unpacks x, y and z gets three results whether
    // or not the sensor exists.
    for (int i = 0; i < 3; ++i)
        Results::Nil(results[i]);
    return 3;
}

} // namespace

int AINativeAPI::sensor_getCount(int count, Record const *arguments, Record *results)
{
    // Numbers go back to scripts as floats, hence the cast of the count.
    Results::Number(results[0], float(SensorOps::GetCount(NativeSensorObject(count, arguments))));
    return 1;
}

int AINativeAPI::sensor_setActiveAt(int count, Record const *arguments, Record *)
{
    // The lookup comes first because SetSensorActiveAt is called straight on the attributes, with
    // an index that must already be known to be in range.
    if (ObjectSensorAttributes *sensors = NativeSensorsAt(count, arguments))
        sensors->SetSensorActiveAt(NativeSensorIndex(count, arguments), Args::Boolean(count, arguments, 2));
    return 0;
}

int AINativeAPI::sensor_isActiveAt(int count, Record const *arguments, Record *results)
{
    ObjectSensorAttributes const *sensors = NativeSensorsAt(count, arguments);
    // The null test must stay on the left, as it keeps IsSensorActiveAt from running without
    // sensors. A missing sensor reads as false, the same as an inactive one.
    return NativeSensorBoolean(results,
                               sensors != nullptr && sensors->IsSensorActiveAt(NativeSensorIndex(count, arguments)));
}

int AINativeAPI::sensor_setAllActive(int count, Record const *arguments, Record *)
{
    // With no index to pass, the flag is argument 1 here, not argument 2 as in sensor_setActiveAt.
    SensorOps::SetAllActive(NativeSensorObject(count, arguments), Args::Boolean(count, arguments, 1));
    return 0;
}

int AINativeAPI::sensor_removeAll(int count, Record const *arguments, Record *)
{
    SensorOps::RemoveAll(NativeSensorObject(count, arguments));
    return 0;
}

int AINativeAPI::sensor_removeAt(int count, Record const *arguments, Record *)
{
    SensorOps::RemoveAt(NativeSensorObject(count, arguments), NativeSensorIndex(count, arguments));
    return 0;
}

int AINativeAPI::sensor_add(int count, Record const *arguments, Record *results)
{
    // Argument 1 is a byte for Add, not a sensor index. The script gets Add's own result, so it
    // can tell whether the call succeeded.
    return NativeSensorBoolean(
        results, SensorOps::Add(NativeSensorObject(count, arguments), Args::Byte(count, arguments, 1)));
}

int AINativeAPI::sensor_getIDAt(int count, Record const *arguments, Record *results)
{
    // Nil marks a missing sensor, which keeps it distinct from a sensor whose ID is 0.
    if (ObjectSensorAttributes const *sensors = NativeSensorsAt(count, arguments))
        Results::Number(results[0], float(sensors->GetSensorIDAt(NativeSensorIndex(count, arguments))));
    else
        Results::Nil(results[0]);
    return 1;
}

int AINativeAPI::sensor_setIDAt(int count, Record const *arguments, Record *)
{
    // The ID is argument 2, after the object and index, and is narrowed to a byte by Args::Byte
    // before it is stored.
    if (ObjectSensorAttributes *sensors = NativeSensorsAt(count, arguments))
        sensors->SetSensorIDAt(NativeSensorIndex(count, arguments), Args::Byte(count, arguments, 2));
    return 0;
}

int AINativeAPI::sensor_getShapeTypeAt(int count, Record const *arguments, Record *results)
{
    // The script sees the shape type's underlying number, so renumbering that type would change
    // what existing scripts receive.
    if (ObjectSensorAttributes const *sensors = NativeSensorsAt(count, arguments))
        Results::Number(results[0],
                        float(uint8_t(sensors->GetSensorShapeTypeAt(NativeSensorIndex(count, arguments)))));
    else
        Results::Nil(results[0]);
    return 1;
}

int AINativeAPI::sensor_setSphereCenterAt(int count, Record const *arguments, Record *)
{
    // The centre takes up arguments 2 to 4, which puts the space at argument 5.
    SensorOps::SetSphereCenterAt(NativeSensorObject(count, arguments), NativeSensorIndex(count, arguments),
                                 Args::Vector(count, arguments, 2), NativeSensorSpace(count, arguments, 5));
    return 0;
}

int AINativeAPI::sensor_setSphereRadiusAt(int count, Record const *arguments, Record *)
{
    SensorOps::SetSphereRadiusAt(NativeSensorObject(count, arguments), NativeSensorIndex(count, arguments),
                                 Args::Number(count, arguments, 2));
    return 0;
}

int AINativeAPI::sensor_getSphereCenterAt(int count, Record const *arguments, Record *results)
{
    // The space is argument 2 here, since a getter takes no vector. The operation fills center and
    // reports whether it did; that flag chooses between the three numbers and three nils.
    Vector3 center;
    bool const found = SensorOps::GetSphereCenterAt(NativeSensorObject(count, arguments),
                                                    NativeSensorIndex(count, arguments),
                                                    NativeSensorSpace(count, arguments, 2), center);
    return NativeSensorVector(results, found, center);
}

int AINativeAPI::sensor_getSphereRadiusAt(int count, Record const *arguments, Record *results)
{
    // The radius comes from the sensor's local sphere and there is no space argument, so it is
    // always the local value.
    if (ObjectSensorAttributes const *sensors = NativeSensorsAt(count, arguments))
        Results::Number(results[0], sensors->GetSensorLocalSphereAt(NativeSensorIndex(count, arguments)).GetRadius());
    else
        Results::Nil(results[0]);
    return 1;
}

int AINativeAPI::sensor_setBoxCenterAt(int count, Record const *arguments, Record *)
{
    // Same argument layout as sensor_setSphereCenterAt: vector at 2 to 4, space at 5.
    SensorOps::SetBoxCenterAt(NativeSensorObject(count, arguments), NativeSensorIndex(count, arguments),
                              Args::Vector(count, arguments, 2), NativeSensorSpace(count, arguments, 5));
    return 0;
}

int AINativeAPI::sensor_setBoxSizeAt(int count, Record const *arguments, Record *)
{
    // The size is arguments 2 to 4. Unlike the centre, it takes no space.
    SensorOps::SetBoxSizeAt(NativeSensorObject(count, arguments), NativeSensorIndex(count, arguments),
                            Args::Vector(count, arguments, 2));
    return 0;
}

int AINativeAPI::sensor_getBoxCenterAt(int count, Record const *arguments, Record *results)
{
    Vector3 center;
    bool const found =
        SensorOps::GetBoxCenterAt(NativeSensorObject(count, arguments), NativeSensorIndex(count, arguments),
                                  NativeSensorSpace(count, arguments, 2), center);
    return NativeSensorVector(results, found, center);
}

int AINativeAPI::sensor_getBoxSizeAt(int count, Record const *arguments, Record *results)
{
    Vector3 size;
    // The flag is needed because a size alone could not show that there was no box to measure; on
    // false the script gets three nils.
    bool const found =
        SensorOps::GetBoxSizeAt(NativeSensorObject(count, arguments), NativeSensorIndex(count, arguments), size);
    return NativeSensorVector(results, found, size);
}

int AINativeAPI::sensor_setCategoryBitAt(int count, Record const *arguments, Record *)
{
    // The bit is argument 2 and its new state argument 3. For example, index 0, bit 5 and true
    // asks for category bit 5 to be set on the first sensor, while bit 20 arrives at the operation
    // as 16.
    SensorOps::SetCategoryBitAt(NativeSensorObject(count, arguments), NativeSensorIndex(count, arguments),
                                NativeSensorBit(count, arguments), Args::Boolean(count, arguments, 3));
    return 0;
}

int AINativeAPI::sensor_getCategoryBitAt(int count, Record const *arguments, Record *results)
{
    // One boolean is all the script gets, so false can mean a clear bit or that there was no such
    // sensor.
    return NativeSensorBoolean(results, SensorOps::GetCategoryBitAt(NativeSensorObject(count, arguments),
                                                                    NativeSensorIndex(count, arguments),
                                                                    NativeSensorBit(count, arguments)));
}

int AINativeAPI::sensor_setMaskBitAt(int count, Record const *arguments, Record *)
{
    // Takes its arguments in the same order as sensor_setCategoryBitAt but goes to the mask
    // operation, so the two calls are easy to swap by mistake.
    SensorOps::SetMaskBitAt(NativeSensorObject(count, arguments), NativeSensorIndex(count, arguments),
                            NativeSensorBit(count, arguments), Args::Boolean(count, arguments, 3));
    return 0;
}

int AINativeAPI::sensor_getMaskBitAt(int count, Record const *arguments, Record *results)
{
    return NativeSensorBoolean(results, SensorOps::GetMaskBitAt(NativeSensorObject(count, arguments),
                                                                NativeSensorIndex(count, arguments),
                                                                NativeSensorBit(count, arguments)));
}

} // namespace Tovarin::EngineCore
