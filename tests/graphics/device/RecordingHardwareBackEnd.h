/*
 * Records the calls a device makes through its hardware table, without touching any graphics API.
 * Installing it clears the record, registers the table for a driver kind and selects that kind;
 * calls from the device then land in the static functions here, which append to lists that a test
 * reads afterwards. All state is static, so devices in one process share one record and one handle
 * counter. A test steers the answers through the result flag and the query results, and has to set
 * them after installing, because installing resets them.
 */
#pragma once

#include "graphics/device/GFXDevice.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::DeviceTest {

// A hardware table that records what the device hands it. Objects get
// handles 1, 2, 3... and join the device's lists as a real back end's do.
struct RecordingHardware
{
    struct Upload
    {
        std::string sKind;
        GFXHandle hHandle;
        uint32_t iOffset;
        uint32_t iSize;
        // Copied during the call, so a test can compare the contents even after the caller has
        // changed or freed its memory.
        std::vector<unsigned char> aBytes;
        uint8_t iLockOption;
    };
    struct Creation
    {
        std::string sKind;
        // The stride for a vertex buffer, the index size for an index buffer.
        uint32_t iElementSize;
        uint32_t iSize;
        uint8_t iUsage;
    };

    // In call order. Some entries carry arguments after the name, such as "DestroyFBO 3".
    static inline std::vector<std::string> aCalls;
    static inline std::vector<Upload> aUploads;
    static inline std::vector<Creation> aCreations;
    // Shared by buffers, textures, queries and render targets, so a number is not repeated between
    // kinds. It starts at 1 because the destroy functions write 0 for a handle that is gone.
    static inline GFXHandle hNext = 1;
    // Read by buffer creation, by both render-target creations and by EnableRTT and EnableFBO.
    // Textures and queries are created whatever it says.
    static inline bool bResult = true;
    static inline uint32_t iQueryResult = 0;
    // Per query handle: the pixel count its check answers, or -1 for a
    // result not ready yet; handles not listed answer iQueryResult.
    static inline std::map<GFXHandle, int64_t> aQueryResults;
    // The query handles destroyed, in order.
    static inline std::vector<GFXHandle> aDestroyedQueries;

    // Handles start again at 1, so an object still alive from before would share its number with a
    // new one.
    static void Reset()
    {
        aCalls.clear();
        aUploads.clear();
        aCreations.clear();
        hNext = 1;
        bResult = true;
        iQueryResult = 0;
        aQueryResults.clear();
        aDestroyedQueries.clear();
    }

    // Buffers of both kinds are recorded alike; `list` says which.
    static bool CreateBuffer(GFXDevice &device, GFXHandle &handle, GFXDevice::HardwareList list,
                             uint32_t element, uint32_t size, uint8_t usage)
    {
        bool const vertex = list == GFXDevice::kHardwareVertexBuffers;
        aCalls.push_back(vertex ? "CreateVB" : "CreateIB");
        aCreations.push_back({vertex ? "vertex" : "index", element, size, usage});
        // A failed creation is still in both lists above, but it takes no number, leaves the
        // caller's handle alone and adds nothing to the device's list.
        if (!bResult)
            return false;
        handle = hNext++;
        device.AddHardwareObject(list, handle);
        return true;
    }
    static bool UpdateBuffer(char const *kind, GFXHandle handle, uint32_t offset, uint32_t size,
                             void const *data, uint8_t option)
    {
        // Compared as a string, since == on two char pointers would compare addresses.
        aCalls.push_back(std::string(kind) == "vertex" ? "UpdateVB" : "UpdateIB");
        auto const *bytes = static_cast<unsigned char const *>(data);
        aUploads.push_back(
            {kind, handle, offset, size, std::vector<unsigned char>(bytes, bytes + size), option});
        return true;
    }
    static void DestroyBuffer(GFXDevice &device, GFXHandle &handle, GFXDevice::HardwareList list)
    {
        aCalls.push_back(list == GFXDevice::kHardwareVertexBuffers ? "DestroyVB" : "DestroyIB");
        // Must come before the handle is cleared, because the device finds the entry by its
        // number.
        device.RemoveHardwareObject(list, handle);
        handle = 0;
    }
    static bool CreateVB(GFXDevice &device, GFXHandle &handle, uint32_t stride, uint32_t size, uint8_t usage,
                         uint32_t)
    {
        return CreateBuffer(device, handle, GFXDevice::kHardwareVertexBuffers, stride, size, usage);
    }
    static bool CreateIB(GFXDevice &device, GFXHandle &handle, uint8_t indexSize, uint32_t size,
                         uint8_t usage, uint32_t)
    {
        return CreateBuffer(device, handle, GFXDevice::kHardwareIndexBuffers, indexSize, size, usage);
    }
    static bool UpdateVB(GFXDevice &, GFXHandle handle, uint32_t offset, uint32_t size, void const *data,
                         uint8_t option)
    {
        return UpdateBuffer("vertex", handle, offset, size, data, option);
    }
    static bool UpdateIB(GFXDevice &, GFXHandle handle, uint32_t offset, uint32_t size, void const *data,
                         uint8_t option)
    {
        return UpdateBuffer("index", handle, offset, size, data, option);
    }
    static void DestroyVB(GFXDevice &device, GFXHandle &handle)
    {
        DestroyBuffer(device, handle, GFXDevice::kHardwareVertexBuffers);
    }
    static void DestroyIB(GFXDevice &device, GFXHandle &handle)
    {
        DestroyBuffer(device, handle, GFXDevice::kHardwareIndexBuffers);
    }
    static bool CreateTexture2D(GFXDevice &device, GFXHandle &handle, uint32_t format, uint32_t width,
                                uint32_t, uint32_t mips, uint8_t usage, uint32_t, void const *, uint32_t,
                                GFXHandle &, GFXHandle &third, uint32_t)
    {
        aCalls.push_back("CreateTexture2D format " + std::to_string(format) + " width " +
                         std::to_string(width) + " mips " + std::to_string(mips) + " usage " +
                         std::to_string(usage));
        handle = hNext++;
        // A fixed value that does not come from the counter, so the next object's number stays
        // predictable.
        third = 77;
        device.AddHardwareObject(GFXDevice::kHardwareTextures2D, handle);
        return true;
    }
    // Clears the first handle only; the other two keep what they held.
    static void DestroyTexture2D(GFXDevice &device, GFXHandle &handle, GFXHandle &, GFXHandle &)
    {
        aCalls.push_back("DestroyTexture2D");
        device.RemoveHardwareObject(GFXDevice::kHardwareTextures2D, handle);
        handle = 0;
    }
    static void DestroyRenderBuffer(GFXDevice &, GFXHandle &handle, GFXHandle &)
    {
        aCalls.push_back("DestroyRenderBuffer");
        handle = 0;
    }
    static bool UpdateCube(GFXDevice &, GFXHandle, uint32_t const *, void const *const *, uint32_t)
    {
        aCalls.push_back("UpdateCube");
        return true;
    }
    static bool EnableRTT(GFXDevice &, GFXHandle)
    {
        aCalls.push_back("EnableRTT");
        return bResult;
    }
    static bool CreateQuery(GFXDevice &, GFXHandle &handle)
    {
        aCalls.push_back("CreateQuery");
        handle = hNext++;
        return true;
    }
    // The handle comes by value, so the caller's copy is not cleared. The number goes into its own
    // list because the call text leaves it out.
    static void DestroyQuery(GFXDevice &, GFXHandle handle)
    {
        aCalls.push_back("DestroyQuery");
        aDestroyedQueries.push_back(handle);
    }
    static bool BeginQuery(GFXDevice &, GFXHandle)
    {
        aCalls.push_back("BeginQuery");
        return true;
    }
    static bool CheckQuery(GFXDevice &, GFXHandle handle, uint32_t &count)
    {
        aCalls.push_back("CheckQuery");
        auto const scripted = aQueryResults.find(handle);
        // With iQueryResult 10 and aQueryResults holding 3 -> -1 and 4 -> 250, handle 3 returns
        // false and leaves count untouched, handle 4 gives 250 and handle 5 gives 10.
        if (scripted == aQueryResults.end()) {
            count = iQueryResult;
            return true;
        }
        if (scripted->second < 0)
            return false;
        count = uint32_t(scripted->second);
        return true;
    }
    static void ReleaseInterface(GFXHandle handle) { aCalls.push_back("Release " + std::to_string(handle)); }

    static GFXHardwareBackEnd const &Table()
    {
        // Built once, on the first call, and kept until the program ends, so the pointer Install()
        // hands over stays valid.
        static GFXHardwareBackEnd const table = [] {
            // Zeroed first, so an operation not assigned below is a null entry.
            GFXHardwareBackEnd t = {};
            t.CreateHardwareVertexBuffer = CreateVB;
            t.UpdateHardwareVertexBuffer = UpdateVB;
            t.DestroyHardwareVertexBuffer = DestroyVB;
            t.CreateHardwareIndexBuffer = CreateIB;
            t.UpdateHardwareIndexBuffer = UpdateIB;
            t.DestroyHardwareIndexBuffer = DestroyIB;
            t.DestroyHardwareRenderBuffer = DestroyRenderBuffer;
            t.CreateHardwareTexture2D = CreateTexture2D;
            t.DestroyHardwareTexture2D = DestroyTexture2D;
            t.UpdateHardwareTextureCUBE = UpdateCube;
            t.EnableRenderToTexture = EnableRTT;
            t.CreateOcclusionQuery = CreateQuery;
            t.DestroyOcclusionQuery = DestroyQuery;
            t.BeginOcclusionQuery = BeginQuery;
            t.CheckOcclusionQuery = CheckQuery;
            t.ReleaseInterface = ReleaseInterface;
            return t;
        }();
        return table;
    }

    // Render-to-framebuffer and render-to-texture objects, recorded with
    // their handles; creation fails while bResult is false.
    static bool CreateFBO(GFXDevice &, GFXTexture *, GFXTexture *, GFXTexture *, GFXHandle &handle)
    {
        if (!bResult) {
            aCalls.push_back("CreateFBO failed");
            return false;
        }
        // The number is taken before the text is written so that the entry can name it, as in
        // "CreateFBO 1".
        handle = hNext++;
        aCalls.push_back("CreateFBO " + std::to_string(handle));
        return true;
    }
    static void DestroyFBO(GFXDevice &, GFXHandle &handle)
    {
        // Written before the handle is cleared, or the text would end in 0 each time.
        aCalls.push_back("DestroyFBO " + std::to_string(handle));
        handle = 0;
    }
    static bool EnableFBO(GFXDevice &, GFXHandle handle)
    {
        aCalls.push_back("EnableFBO " + std::to_string(handle));
        return bResult;
    }
    static bool DisableFBO(GFXDevice &)
    {
        aCalls.push_back("DisableFBO");
        return true;
    }
    static bool CreateRTTObject(GFXDevice &, GFXTexture *, GFXTexture *, GFXTexture *, GFXHandle &handle)
    {
        // Unlike CreateFBO, the entry reads the same for success and failure and holds no handle.
        aCalls.push_back("CreateRTT");
        if (!bResult)
            return false;
        handle = hNext++;
        return true;
    }
    static void DestroyRTTObject(GFXDevice &, GFXHandle &handle)
    {
        aCalls.push_back("DestroyRTT " + std::to_string(handle));
        handle = 0;
    }
    static bool DisableRTT(GFXDevice &)
    {
        aCalls.push_back("DisableRTT");
        return true;
    }
    // Table() with the render-target objects above.
    static GFXHardwareBackEnd const &TableWithRenderTargets()
    {
        static GFXHardwareBackEnd const table = [] {
            // A copy, so the additions do not reach Table(). Install() registers Table(), so a
            // test that wants render targets has to register this one itself.
            GFXHardwareBackEnd t = Table();
            t.CreateRenderToFramebufferObject = CreateFBO;
            t.DestroyRenderToFramebufferObject = DestroyFBO;
            t.EnableRenderToFramebuffer = EnableFBO;
            t.DisableRenderToFramebuffer = DisableFBO;
            t.CreateRenderToTextureObject = CreateRTTObject;
            t.DestroyRenderToTextureObject = DestroyRTTObject;
            t.DisableRenderToTexture = DisableRTT;
            return t;
        }();
        return table;
    }

    // Puts the table in force as the back end of `kind` on a device already
    // started on the null back end.
    static void Install(GFXDevice::Driver kind)
    {
        Reset();
        // The table is registered before its kind is selected, so the kind is not in force without
        // one.
        GFXDevice::SetHardwareBackEnd(kind, &Table());
        GFXDeviceContext::SetDriverKind(kind);
    }
    // Takes the same kind as Install(), as only that kind's table is removed. The record is wiped
    // as well, so a test reads it before this call.
    static void Uninstall(GFXDevice::Driver kind)
    {
        GFXDevice::SetHardwareBackEnd(kind, nullptr);
        GFXDeviceContext::SetDriverKind(GFXDevice::kDriverNull);
        Reset();
    }
};

} // namespace Tovarin::EngineCore::DeviceTest
