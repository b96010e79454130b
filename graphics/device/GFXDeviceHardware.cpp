/*
 * Carries the device's calls for buffers, textures, render targets and occlusion queries to the
 * back end of the driver kind in force. SetHardwareBackEnd fills a table shared by all devices,
 * and CallDeviceHardware picks the entry anew on each call, so a kind's back end has to be
 * registered before its calls can reach hardware. Each method names the kinds it serves; for the
 * others the caller gets a fallback result, usually false. Objects the device has to find again,
 * such as occlusion queries and the numbered render-to-texture objects, are also entered in its
 * own hash tables, keyed by handle.
 */
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXTexture.h"

#include <type_traits>
#include <utility>

namespace Tovarin::EngineCore {

namespace {

// One hardware table per driver kind; kinds fit in a byte.
GFXHardwareBackEnd const *aDeviceHardwareBackEnds[256] = {};

// Sets of the driver kinds that have hardware tables.
constexpr uint32_t kDeviceHardwareGL = 1;
constexpr uint32_t kDeviceHardwareDX9 = 2;
constexpr uint32_t kDeviceHardwareDX11 = 4;
// The sets are bit masks, so they combine and test with plain bit operations: Direct3D is 2 | 4 =
// 6, and all kinds together are 7. The driver kinds themselves are not bits and must go through
// GetDeviceHardwareKindBit first.
constexpr uint32_t kDeviceHardwareDX = kDeviceHardwareDX9 | kDeviceHardwareDX11;
constexpr uint32_t kDeviceHardwareAll = kDeviceHardwareGL | kDeviceHardwareDX;

// The kind in force: the device's kind as the per-context dispatch
// mirrors it.
uint8_t GetDeviceHardwareKind() { return GFXDeviceContext::GetDriverKind(); }

// Turns a driver kind into its one-bit set. A kind without hardware tables, such as the null
// driver, gives 0, the empty set, which no mask can match; that is what sends its calls to the
// fallback even if a table were registered for it.
uint32_t GetDeviceHardwareKindBit(uint8_t kind)
{
    switch (kind) {
    case GFXDevice::kDriverOpenGL:
        return kDeviceHardwareGL;
    case GFXDevice::kDriverDirect3D9:
        return kDeviceHardwareDX9;
    case GFXDevice::kDriverDirect3D11:
        return kDeviceHardwareDX11;
    default:
        return 0;
    }
}

// True when the bit of the kind in force is in the mask. For Direct3D 11, 4 & kDeviceHardwareDX
// (6) is 4, so true; 4 & kDeviceHardwareGL (1) is 0, so false.
bool IsDeviceHardwareKindIn(uint32_t kinds)
{
    return (GetDeviceHardwareKindBit(GetDeviceHardwareKind()) & kinds) != 0;
}

// Calls a routine of the table of the kind in force when that kind is one
// of `kinds` and its table has the routine; `fallback` otherwise (and after
// a routine that gives no result).
template <class Routine, class Result, class... Args>
Result CallDeviceHardware(GFXDevice &device, uint32_t kinds, Routine GFXHardwareBackEnd::*routine,
                          Result fallback, Args &&...args)
{
    // The kind is a uint8_t and the array has 256 entries, so the index cannot leave the array.
    // Entries that were never set are null, which the next test catches.
    GFXHardwareBackEnd const *table = aDeviceHardwareBackEnds[GetDeviceHardwareKind()];
    // The order matters: the table pointer has to be tested before a member is read through it. A
    // null member means the back end does not offer that routine, so back ends may leave out what
    // they cannot do.
    if (!IsDeviceHardwareKindIn(kinds) || table == nullptr || table->*routine == nullptr)
        return fallback;
    // Chosen at compile time, since a void routine has no result to return. Arguments that are
    // variables are forwarded as references, so a routine taking GFXHandle & writes straight into
    // the caller's handle; this is how the create calls hand back what they made.
    if constexpr (std::is_void_v<std::invoke_result_t<Routine, GFXDevice &, Args...>>) {
        (table->*routine)(device, std::forward<Args>(args)...);
        return fallback;
    } else
        return (table->*routine)(device, std::forward<Args>(args)...);
}

// Direct3D buffers are interfaces the device releases itself; OpenGL's
// are destroyed by their back end.
void DestroyDeviceHardwareBuffer(GFXDevice &device, GFXHandle &handle, GFXDevice::HardwareList list,
                                 void (*GFXHardwareBackEnd::*routine)(GFXDevice &, GFXHandle &))
{
    // Once the device is no longer initialized nothing is released here, and the handle keeps its
    // value.
    if (!device.IsInitialized())
        return;
    // Reaches a table for OpenGL alone; for the Direct3D kinds the mask does not match and the
    // call does nothing. The handle goes by reference, and for OpenGL this function leaves it as
    // the back end's routine left it, because the next test returns.
    CallDeviceHardware(device, kDeviceHardwareGL, routine, false, handle);
    if (!IsDeviceHardwareKindIn(kDeviceHardwareDX) || handle == 0)
        return;
    // The table is read directly because ReleaseInterface takes just the handle, without the
    // device argument that CallDeviceHardware passes first. Without a table or routine the steps
    // below still run, so the list and the handle are brought up to date either way.
    GFXHardwareBackEnd const *table = aDeviceHardwareBackEnds[GetDeviceHardwareKind()];
    if (table != nullptr && table->ReleaseInterface != nullptr)
        table->ReleaseInterface(handle);
    // Needs the handle's value to find the entry, so it has to come before the handle is zeroed.
    // The zero in turn makes a second destroy return early.
    device.RemoveHardwareObject(list, handle);
    handle = 0;
}

// Switching the render target empties the viewport and scissor words, so
// the viewport set up afterwards is written whatever it was before.
void ClearDeviceHardwareViewportAndScissor(GFXDeviceContext *context)
{
    // Both callers clear before they ask the back end to switch the target, and call SetupViewport
    // after a successful switch.
    context->SetViewport(0, 0, 0, 0);
    context->SetScissor(0, 0, 0, 0);
}

} // namespace

// Stores the pointer, not a copy, so the table must stay alive as long as it is registered.
// Registering again replaces the earlier one, and null takes the kind out of service: its calls
// then give their fallbacks. The change holds for all devices, as the array is shared.
void GFXDevice::SetHardwareBackEnd(Driver kind, GFXHardwareBackEnd const *backEnd)
{
    aDeviceHardwareBackEnds[kind] = backEnd;
}

// ---------------------------------------------------------------------------
// Vertex and index buffers

bool GFXDevice::CreateHardwareVertexBuffer(GFXHandle &handle, uint32_t stride, uint32_t size, uint8_t usage,
                                           uint32_t creationValue, uint8_t)
{
    // The last parameter is unnamed and does not reach the back end. A kind without a table gives
    // false and leaves the handle as it was.
    return CallDeviceHardware(*this, kDeviceHardwareAll, &GFXHardwareBackEnd::CreateHardwareVertexBuffer,
                              false, handle, stride, size, usage, creationValue);
}

bool GFXDevice::UpdateHardwareVertexBuffer(GFXHandle handle, uint32_t offset, uint32_t size, void const *data,
                                           uint8_t lockOption)
{
    // The Direct3D kinds update both buffer kinds with one routine.
    if (IsDeviceHardwareKindIn(kDeviceHardwareDX))
        return UpdateHardwareIndexBuffer(handle, offset, size, data, lockOption);
    // Reached when the kind is not a Direct3D one; the null driver falls through to here too and
    // gets false.
    return CallDeviceHardware(*this, kDeviceHardwareGL, &GFXHardwareBackEnd::UpdateHardwareVertexBuffer,
                              false, handle, offset, size, data, lockOption);
}

void GFXDevice::DestroyHardwareVertexBuffer(GFXHandle &handle)
{
    // The list and the routine have to name the same sort of buffer: OpenGL uses the routine,
    // Direct3D the list.
    DestroyDeviceHardwareBuffer(*this, handle, kHardwareVertexBuffers,
                                &GFXHardwareBackEnd::DestroyHardwareVertexBuffer);
}

bool GFXDevice::CreateHardwareIndexBuffer(GFXHandle &handle, uint8_t indexSize, uint32_t size, uint8_t usage,
                                          uint32_t creationValue)
{
    return CallDeviceHardware(*this, kDeviceHardwareAll, &GFXHardwareBackEnd::CreateHardwareIndexBuffer,
                              false, handle, indexSize, size, usage, creationValue);
}

bool GFXDevice::UpdateHardwareIndexBuffer(GFXHandle handle, uint32_t offset, uint32_t size, void const *data,
                                          uint8_t lockOption)
{
    return CallDeviceHardware(*this, kDeviceHardwareAll, &GFXHardwareBackEnd::UpdateHardwareIndexBuffer,
                              false, handle, offset, size, data, lockOption);
}

void GFXDevice::DestroyHardwareIndexBuffer(GFXHandle &handle)
{
    DestroyDeviceHardwareBuffer(*this, handle, kHardwareIndexBuffers,
                                &GFXHardwareBackEnd::DestroyHardwareIndexBuffer);
}

// ---------------------------------------------------------------------------
// Render buffers and textures

bool GFXDevice::CreateHardwareRenderBuffer(GFXHandle &handle, uint32_t format, uint32_t width,
                                           uint32_t height, GFXHandle &second)
{
    // Kinds other than Direct3D take this branch, but the mask lets just OpenGL through, so the
    // null driver gets false here.
    if (!IsDeviceHardwareKindIn(kDeviceHardwareDX))
        return CallDeviceHardware(*this, kDeviceHardwareGL, &GFXHardwareBackEnd::CreateHardwareRenderBuffer,
                                  false, handle, format, width, height, second);
    // Direct3D: a one-level render-buffer texture; the owner's second
    // handle receives the texture's third handle.
    GFXHandle scratch = 0;
    // In the order of CreateHardwareTexture2D's parameters: one mip level, usage 3, no flags, no
    // initial data with the data format equal to the texture's, then the second handle into
    // scratch and the third into the owner's second, and no border color.
    return CallDeviceHardware(*this, kDeviceHardwareDX, &GFXHardwareBackEnd::CreateHardwareTexture2D, false,
                              handle, format, width, height, 1u, uint8_t(3), 0u, nullptr, format, scratch,
                              second, 0u);
}

void GFXDevice::DestroyHardwareRenderBuffer(GFXHandle &handle, GFXHandle &second)
{
    if (!bInitialized)
        return;
    // The masks of this call and the next do not overlap, so at most one of them reaches a routine
    // and no branch is needed. Direct3D 11 has its render buffers destroyed by the texture
    // routine, with a zero scratch handle standing for the one the owner does not hold.
    CallDeviceHardware(*this, kDeviceHardwareGL | kDeviceHardwareDX9,
                       &GFXHardwareBackEnd::DestroyHardwareRenderBuffer, false, handle, second);
    GFXHandle scratch = 0;
    CallDeviceHardware(*this, kDeviceHardwareDX11, &GFXHardwareBackEnd::DestroyHardwareTexture2D, false,
                       handle, second, scratch);
}

// The fallback is itself a test: the null driver matches no mask, gets the fallback and so reports
// success, while a hardware kind that lacks the routine reports failure. On the null driver the
// three handles are not written, so callers cannot take a zero handle as a sign of failure there.
bool GFXDevice::CreateHardwareTexture2D(GFXHandle &handle, uint32_t format, uint32_t width, uint32_t height,
                                        uint32_t mipCount, uint8_t usage, uint32_t flags, void const *data,
                                        uint32_t dataFormat, GFXHandle &second, GFXHandle &third,
                                        uint32_t borderColor)
{
    // The null device keeps every texture in system memory.
    return CallDeviceHardware(*this, kDeviceHardwareAll, &GFXHardwareBackEnd::CreateHardwareTexture2D,
                              GetDeviceHardwareKind() == kDriverNull, handle, format, width, height, mipCount,
                              usage, flags, data, dataFormat, second, third, borderColor);
}

// Follows CreateHardwareTexture2D: true on the null driver without touching any hardware, so code
// that uploads textures runs the same way without a graphics device.
bool GFXDevice::UpdateHardwareTexture2D(GFXHandle handle, uint32_t level, uint32_t x, uint32_t y,
                                        uint32_t width, uint32_t height, uint32_t rowLength, void const *data,
                                        uint32_t dataFormat, GFXHandle second, uint32_t last)
{
    return CallDeviceHardware(*this, kDeviceHardwareAll, &GFXHardwareBackEnd::UpdateHardwareTexture2D,
                              GetDeviceHardwareKind() == kDriverNull, handle, level, x, y, width, height,
                              rowLength, data, dataFormat, second, last);
}

void GFXDevice::DestroyHardwareTexture2D(GFXHandle &handle, GFXHandle &second, GFXHandle &third)
{
    // The same guard as for buffers: after the device is shut down the call does nothing and the
    // three handles keep their values. The back end sees all three by reference.
    if (bInitialized)
        CallDeviceHardware(*this, kDeviceHardwareAll, &GFXHardwareBackEnd::DestroyHardwareTexture2D, false,
                           handle, second, third);
}

// Volume textures are served on OpenGL and Direct3D 9. Direct3D 11 and the null driver get false,
// unlike 2D textures, where the null driver reports success.
bool GFXDevice::CreateHardwareTexture3D(GFXHandle &handle, uint32_t format, uint32_t width, uint32_t height,
                                        uint32_t depth, uint32_t mipCount, uint8_t usage, uint32_t flags,
                                        void const *data, uint32_t dataFormat, GFXHandle &second,
                                        GFXHandle &third, uint32_t borderColor)
{
    return CallDeviceHardware(*this, kDeviceHardwareGL | kDeviceHardwareDX9,
                              &GFXHardwareBackEnd::CreateHardwareTexture3D, false, handle, format, width,
                              height, depth, mipCount, usage, flags, data, dataFormat, second, third,
                              borderColor);
}

void GFXDevice::DestroyHardwareTexture3D(GFXHandle &handle, GFXHandle &second, GFXHandle &third)
{
    if (bInitialized)
        CallDeviceHardware(*this, kDeviceHardwareGL | kDeviceHardwareDX9,
                           &GFXHardwareBackEnd::DestroyHardwareTexture3D, false, handle, second, third);
}

// Cube textures are created on OpenGL alone; on other kinds the result is false and the handle is
// not written.
bool GFXDevice::CreateHardwareTextureCUBE(GFXHandle &handle, uint32_t format, uint32_t edge,
                                          uint32_t levelCount, void const *const *faces, uint32_t dataSize)
{
    return CallDeviceHardware(*this, kDeviceHardwareGL, &GFXHardwareBackEnd::CreateHardwareTextureCUBE, false,
                              handle, format, edge, levelCount, faces, dataSize);
}

bool GFXDevice::UpdateHardwareTextureCUBE(GFXHandle handle, uint32_t const *values, void const *const *faces,
                                          uint32_t dataSize)
{
    // Direct3D 9 makes no cube texture, and reports its update as done.
    return CallDeviceHardware(*this, kDeviceHardwareGL, &GFXHardwareBackEnd::UpdateHardwareTextureCUBE,
                              GetDeviceHardwareKind() == kDriverDirect3D9, handle, values, faces, dataSize);
}

void GFXDevice::DestroyHardwareTextureCUBE(GFXHandle &handle)
{
    if (!bInitialized)
        return;
    CallDeviceHardware(*this, kDeviceHardwareGL, &GFXHardwareBackEnd::DestroyHardwareTextureCUBE, false,
                       handle);
    // No back-end routine runs for Direct3D 9: the handle is struck from the device's list and
    // then zeroed, in that order because the list is searched by its value.
    if (IsDeviceHardwareKindIn(kDeviceHardwareDX9) && handle != 0) {
        RemoveHardwareObject(kHardwareTexturesCube, handle);
        handle = 0;
    }
}

// ---------------------------------------------------------------------------
// Render to framebuffer and render to texture

bool GFXDevice::CreateRenderToFramebufferObject(GFXTexture *color, GFXTexture *depth, GFXTexture *secondColor,
                                                GFXHandle &handle)
{
    // Direct3D 9 and the null driver have no framebuffer objects in this sense and get false.
    return CallDeviceHardware(*this, kDeviceHardwareGL | kDeviceHardwareDX11,
                              &GFXHardwareBackEnd::CreateRenderToFramebufferObject, false, color, depth,
                              secondColor, handle);
}

void GFXDevice::DestroyRenderToFramebufferObject(GFXHandle &handle)
{
    if (!bInitialized)
        return;
    // OpenGL leaves both the object and the handle's final value to its back end, hence the early
    // return before the handle is zeroed below.
    if (IsDeviceHardwareKindIn(kDeviceHardwareGL)) {
        CallDeviceHardware(*this, kDeviceHardwareGL, &GFXHardwareBackEnd::DestroyRenderToFramebufferObject,
                           false, handle);
        return;
    }
    // Under Direct3D 11 destroying the object means dropping its record; the textures it names are
    // not touched here. The handle is the key, so it is zeroed after the removal. For the
    // remaining kinds zeroing is all that happens.
    if (IsDeviceHardwareKindIn(kDeviceHardwareDX11))
        hRenderToFramebufferObjects.Remove(reinterpret_cast<void const *>(handle));
    handle = 0;
}

// The viewport is set up after the switch, so it is worked out with the new target in force; if
// the switch fails the viewport is left alone. DisableRenderToFramebuffer keeps the same order on
// the way back.
bool GFXDevice::EnableRenderToFramebuffer(GFXHandle handle)
{
    if (!CallDeviceHardware(*this, kDeviceHardwareGL | kDeviceHardwareDX11,
                            &GFXHardwareBackEnd::EnableRenderToFramebuffer, false, handle))
        return false;
    SetupViewport(1.0f, nullptr);
    return true;
}

bool GFXDevice::DisableRenderToFramebuffer()
{
    if (!CallDeviceHardware(*this, kDeviceHardwareGL | kDeviceHardwareDX11,
                            &GFXHardwareBackEnd::DisableRenderToFramebuffer, false))
        return false;
    SetupViewport(1.0f, nullptr);
    return true;
}

bool GFXDevice::CreateRenderToTextureObject(GFXTexture *color, GFXTexture *depth, GFXTexture *secondColor,
                                            GFXHandle &handle)
{
    return CallDeviceHardware(*this, kDeviceHardwareAll, &GFXHardwareBackEnd::CreateRenderToTextureObject,
                              false, color, depth, secondColor, handle);
}

// Files the textures under the handle's value, so the handle must already hold its final number.
// The entry also keeps the address of the caller's handle variable, which therefore has to stay
// where it is while the entry can be followed. The textures are stored as bare pointers.
void GFXDevice::RegisterRenderToObject(PointerHashTable<FBOData> &table, GFXHandle &handle, GFXTexture *color,
                                       GFXTexture *depth, GFXTexture *secondColor)
{
    FBOData entry;
    entry.pColor = color;
    entry.pDepth = depth;
    entry.pSecondColor = secondColor;
    entry.pOwnerHandle = &handle;
    table.Add(reinterpret_cast<void const *>(handle), entry);
}

// Numbers run 1, 2, 3 and so on, and are not handed out again while the counter keeps counting up.
// Starting at 1 keeps 0 free to mean no object. One counter serves all devices, so two devices do
// not share a number.
GFXHandle GFXDevice::TakeRenderToObjectNumber()
{
    static GFXHandle next = 1;
    return next++;
}

namespace {

// A texture with its device object and the view or surface drawn into.
bool DeviceHardwareHasTarget(GFXTexture const *texture)
{
    return texture != nullptr && texture->GetDeviceHandle() != 0 && texture->GetDeviceHandle3() != 0;
}

} // namespace

// Makes no device object: it checks that the textures can be drawn into together, takes a number
// and records the set under it. The handle is zeroed first, so each refusal leaves it at 0. A
// depth texture with its surface is required; colorRequired decides whether a depth-only set is
// allowed. The second color texture is recorded as given, without these checks.
bool GFXDevice::CreateRenderToTextureObject_DX(GFXTexture *color, GFXTexture *depth, GFXTexture *secondColor,
                                               GFXHandle &handle, bool colorRequired)
{
    handle = 0;
    if (!oCaps.framebufferObjects || !DeviceHardwareHasTarget(depth))
        return false;
    // A color texture may be smaller than the depth texture but not larger in either direction.
    // With a depth of 1024x512, a color of 512x512 or 1024x512 fits and 1024x1024 does not, since
    // 1024 > 512 in height.
    bool const colorFits = color == nullptr ? !colorRequired
                                            : DeviceHardwareHasTarget(color) &&
                                                  color->GetWidth() <= depth->GetWidth() &&
                                                  color->GetHeight() <= depth->GetHeight();
    if (!colorFits)
        return false;
    handle = TakeRenderToObjectNumber();
    RegisterRenderToObject(hRenderToTextureObjects, handle, color, depth, secondColor);
    return true;
}

void GFXDevice::DestroyRenderToTextureObject(GFXHandle &handle)
{
    if (!bInitialized)
        return;
    // As for framebuffer objects, OpenGL's back end owns the object and the handle. The Direct3D
    // kinds drop the record that CreateRenderToTextureObject_DX can make, and the handle goes to 0
    // after it has served as the key.
    if (IsDeviceHardwareKindIn(kDeviceHardwareGL)) {
        CallDeviceHardware(*this, kDeviceHardwareGL, &GFXHardwareBackEnd::DestroyRenderToTextureObject, false,
                           handle);
        return;
    }
    if (IsDeviceHardwareKindIn(kDeviceHardwareDX))
        hRenderToTextureObjects.Remove(reinterpret_cast<void const *>(handle));
    handle = 0;
}

bool GFXDevice::EnableRenderToTexture(GFXHandle handle)
{
    GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
    if (context == nullptr)
        return false;
    // Has to precede the switch and SetupViewport. Cleared later, it would wipe out the viewport
    // just set; left out, a new viewport equal to the old one could be taken as unchanged and not
    // be written for the new target.
    ClearDeviceHardwareViewportAndScissor(context);
    if (!CallDeviceHardware(*this, kDeviceHardwareAll, &GFXHardwareBackEnd::EnableRenderToTexture, false,
                            handle))
        return false;
    SetupViewport(1.0f, nullptr);
    return true;
}

bool GFXDevice::DisableRenderToTexture()
{
    GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
    if (context == nullptr)
        return false;
    // Going back is a target switch as well, so it follows the same three steps as
    // EnableRenderToTexture: clear, switch, set up the viewport.
    ClearDeviceHardwareViewportAndScissor(context);
    if (!CallDeviceHardware(*this, kDeviceHardwareAll, &GFXHardwareBackEnd::DisableRenderToTexture, false))
        return false;
    SetupViewport(1.0f, nullptr);
    return true;
}

// ---------------------------------------------------------------------------
// Occlusion queries (OpenGL and Direct3D 9)

bool GFXDevice::CreateOcclusionQuery(GFXHandle &handle, void const *owner, void const *maker)
{
    // The capability is tested first, so a device without occlusion queries does not call the back
    // end at all.
    if (oCaps.occlusionQueries == 0 ||
        !CallDeviceHardware(*this, kDeviceHardwareGL | kDeviceHardwareDX9,
                            &GFXHardwareBackEnd::CreateOcclusionQuery, false, handle))
        return false;
    // A query the device cannot list could never be destroyed by it.
    if (!hOcclusionQueries.Add(reinterpret_cast<void const *>(handle), OcclusionQueryOwners{owner, maker})) {
        // Undoes the creation, so a false result leaves neither a query in the back end nor a
        // handle with the caller.
        CallDeviceHardware(*this, kDeviceHardwareGL | kDeviceHardwareDX9,
                           &GFXHardwareBackEnd::DestroyOcclusionQuery, false, handle);
        handle = 0;
        return false;
    }
    return true;
}

// Removal from the table doubles as the check that this device made the query: an unknown handle,
// or one already destroyed, is not found and the back end is not called. The handle comes by
// value, so the caller's copy keeps its old number.
void GFXDevice::DestroyOcclusionQuery(GFXHandle handle)
{
    if (handle == 0 || !hOcclusionQueries.Remove(reinterpret_cast<void const *>(handle)))
        return;
    CallDeviceHardware(*this, kDeviceHardwareGL | kDeviceHardwareDX9,
                       &GFXHardwareBackEnd::DestroyOcclusionQuery, false, handle);
}

// Destroys the listed queries that match both filters, where null matches anything. With an owner
// and a null maker all of that owner's queries go; with two nulls the whole table is emptied.
void GFXDevice::DestroyOcclusionQueries(void const *owner, void const *maker)
{
    // Walks from the last entry to the first because entries are removed on the way: with three
    // entries it visits 2, 1, 0. Taking out entry i leaves the lower ones, still to be visited, at
    // their places; a forward walk could skip one.
    for (uint32_t i = hOcclusionQueries.GetCount(); i-- > 0;) {
        OcclusionQueryOwners const &entry = *hOcclusionQueries.GetAt(i);
        if ((owner != nullptr && entry.pOwner != owner) || (maker != nullptr && entry.pMaker != maker))
            continue;
        // The key has to be read before RemoveAt, after which index i no longer names this query.
        // The entry reference must not be used past that point either.
        auto const handle = reinterpret_cast<GFXHandle>(hOcclusionQueries.GetKeyAt(i));
        hOcclusionQueries.RemoveAt(i);
        CallDeviceHardware(*this, kDeviceHardwareGL | kDeviceHardwareDX9,
                           &GFXHardwareBackEnd::DestroyOcclusionQuery, false, handle);
    }
}

// The owner is compared as it is: unlike in DestroyOcclusionQueries, null is no wildcard here and
// matches just a query that was created with a null owner.
bool GFXDevice::HasOcclusionQuery(GFXHandle handle, void const *owner) const
{
    OcclusionQueryOwners const *entry = hOcclusionQueries.Get(reinterpret_cast<void const *>(handle));
    return entry != nullptr && entry->pOwner == owner;
}

bool GFXDevice::BeginOcclusionQuery(GFXHandle handle)
{
    return handle != 0 && CallDeviceHardware(*this, kDeviceHardwareGL | kDeviceHardwareDX9,
                                             &GFXHardwareBackEnd::BeginOcclusionQuery, false, handle);
}

// OpenGL ends and reads the query in progress whatever the handle; the
// Direct3D 9 interface needs one.
void GFXDevice::EndOcclusionQuery(GFXHandle handle)
{
    CallDeviceHardware(*this, handle != 0 ? kDeviceHardwareGL | kDeviceHardwareDX9 : kDeviceHardwareGL,
                       &GFXHardwareBackEnd::EndOcclusionQuery, false, handle);
}

// With a zero handle the mask shrinks to OpenGL, so on Direct3D 9 the result is false and
// pixelCount is not written here.
bool GFXDevice::CheckOcclusionQuery(GFXHandle handle, uint32_t &pixelCount)
{
    return CallDeviceHardware(*this, handle != 0 ? kDeviceHardwareGL | kDeviceHardwareDX9 : kDeviceHardwareGL,
                              &GFXHardwareBackEnd::CheckOcclusionQuery, false, handle, pixelCount);
}

bool GFXDevice::SubmitInstancedOcclusionQueries(uint32_t count, Matrix44 const *models,
                                                GFXHandle const *queries)
{
    GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
    if (count == 0 || context == nullptr)
        return false;
    // Hands the caller's two arrays to the context for the draw below. Both need count elements, a
    // matrix and a query for each instance.
    context->SetInstancing(models, queries, count);
    // The instances carry the whole placement: the model matrix is identity.
    Matrix44 identity;
    identity.SetIdentity();
    SetModelMatrix(identity, &identity);
    bool const drawn = Draw(false, false, false, 1.0f, 0.0f, 1.0f);
    // Must run whatever the draw returned: otherwise later draws would still be instanced, through
    // arrays the caller may have freed. A new early return between the two SetInstancing calls
    // would break this. The model matrix is not put back and stays identity.
    context->SetInstancing(nullptr, nullptr, 0);
    return drawn;
}

// ---------------------------------------------------------------------------
// Content dump

void GFXDevice::DumpContent() const
{
    static char const kRule[] = "========================================================";
    Log::Message(LogCategory::kDebug, kRule);
    Log::Message(LogCategory::kDebug, "Dumping Graphic Device Content :");
    Log::Message(LogCategory::kDebug, kRule);
    // The counts come from the device's own lists of handles, so they are right just as far as
    // each destroy path strikes its handle, as DestroyDeviceHardwareBuffer does. The casts are
    // there because %d expects an int.
    Log::MessageF(LogCategory::kDebug, "Active vertex buffers: %d",
                  int(aHardwareObjects[kHardwareVertexBuffers].GetCount()));
    Log::MessageF(LogCategory::kDebug, "Active index  buffers: %d",
                  int(aHardwareObjects[kHardwareIndexBuffers].GetCount()));
    Log::MessageF(LogCategory::kDebug, "Active render buffers: %d",
                  int(aHardwareObjects[kHardwareRenderBuffers].GetCount()));
    // Volume and cube textures are not counted.
    Log::MessageF(LogCategory::kDebug, "Active textures:       %d",
                  int(aHardwareObjects[kHardwareTextures2D].GetCount()));
    Log::Message(LogCategory::kDebug, kRule);
}

} // namespace Tovarin::EngineCore
