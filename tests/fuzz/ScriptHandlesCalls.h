#pragma once

// The script calls the ScriptHandles harness makes, shared with the seed
// maker. An input is a list of calls, each written as
//   [call byte] [slot byte] [one byte per argument]
// The call byte picks the call (its value modulo the table's size) and the
// face: values from 128 on call the native callback, the others the Lua
// function. The first result goes to slot (slot byte % kSlotCount). Each
// argument byte is read by the argument's kind in the call's text:
//   o  an object: 0 the shape, 1 the camera, 2 the AI object, 3 nil
//   u  a user: even the current user, odd nil
//   h  the value in slot (byte % kSlotCount)
//   n  a number: below 200 the byte % 16, else one of kSpecialNumbers
//   b  a boolean: the byte's low bit
//   s  a text: kTexts[byte % kTextCount] (the resource names of the
//      harness's temporary resources are "@0" to "@5", filled in at start)
//   r  a repeat count, see DeepRepeatCount
// At most kMaxCalls calls are read. Slot 0 starts with a HUD pixel map component that holds the only
// reference on the pixel map "Pix"; the other slots start nil.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ScriptHandlesCalls {

constexpr size_t kSlotCount = 8;
constexpr size_t kMaxCalls = 128;
constexpr uint8_t kNativeFace = 128;

// The calls of the package "deep" are the harness's own: each nests a new
// container (or element) into the one its handle names, then into that new
// one, as many times as its repeat count says, and gives the innermost;
// every step is a script call of the chosen face (table.add and
// table.getLast; hashtable.add and hashtable.get under the key "k"; the
// two alternately, a table in a hash table in a table; and
// xml.appendElementChild). An input makes at most kMaxDeepLevels such
// steps in all: past the depth where a walk that recurses once a level
// runs out of the main thread's stack in a sanitizer build (copies from
// about 20,000 levels, releases and handle sweeps from about 120,000),
// while an input that takes every step still runs in a second or two.
// Each step makes one handle (two for the two kinds in turn), and the
// stack's handle table grows by a fixed step: more levels would cost time
// in the square of their number.
constexpr uint32_t kMaxDeepLevels = 131072;

// A repeat count byte below 192 gives 1 to 32 steps; from 192 on, 1024
// steps times (byte - 191), up to 65536.
constexpr uint32_t DeepRepeatCount(uint8_t byte)
{
    return byte < 192 ? 1u + byte % 32u : 1024u * uint32_t(byte - 191);
}

struct Call
{
    char const *pPackage;
    char const *pFunction;
    char const *pArguments;
};

// Temporary resources the harness keeps: "@0" and "@1" textures, "@2" a
// mesh, "@3" a pixel map, "@4" a sound bank, "@5" an XML template. The last
// text is a document with nested elements and attributes.
inline constexpr char const *kTexts[] = {
    "Keeper", "tList", "hMap", "xDoc", "k",  "",        "Pix", "@0",
    "@1",     "@2",    "@3",   "@4",   "@5", "Missing", "a/b", "<r a=\"v\"><c b=\"w\"><d/></c><e/></r>"};
constexpr size_t kTextCount = sizeof(kTexts) / sizeof(kTexts[0]);

inline constexpr Call kCalls[] = {
    // Meshes of shapes, by name and of cameras.
    {"shape", "createRuntimeMesh", "ob"},
    {"shape", "getMesh", "o"},
    {"shape", "setMesh", "oh"},
    {"mesh", "getResourceHandle", "s"},
    {"camera", "createDistortionMesh", "o"},
    {"camera", "getDistortionMesh", "o"},
    {"mesh", "getSubsetCount", "h"},
    {"mesh", "addSubset", "h"},
    {"mesh", "removeSubset", "hn"},
    {"mesh", "createSubsetVertexBuffer", "hnn"},
    {"mesh", "createSubsetIndexBuffer", "hnnnb"},
    {"mesh", "getSubsetVertexCount", "hn"},
    {"mesh", "lockSubsetVertexBuffer", "hnn"},
    {"mesh", "unlockSubsetVertexBuffer", "hn"},
    {"mesh", "setSubsetVertexPosition", "hnnnnn"},
    {"mesh", "getSubsetVertexPosition", "hnn"},
    {"mesh", "lockSubsetIndexBuffer", "hnnn"},
    {"mesh", "setSubsetIndexValue", "hnnnn"},
    {"mesh", "unlockSubsetIndexBuffer", "hnn"},
    {"mesh", "updateBoundingVolumes", "h"},
    {"shape", "createMeshSubsetVertexColorBuffer", "on"},
    {"shape", "lockMeshSubsetVertexColorBuffer", "onn"},
    {"shape", "setMeshSubsetVertexColor", "onnnnnn"},
    {"shape", "unlockMeshSubsetVertexColorBuffer", "on"},
    // AI variables of objects and users, and the containers they hold.
    {"object", "getAIVariable", "oss"},
    {"object", "setAIVariable", "ossh"},
    {"object", "removeAIModel", "os"},
    {"object", "addAIModel", "os"},
    {"user", "getAIVariable", "uss"},
    {"user", "removeAIModel", "us"},
    {"user", "addAIModel", "us"},
    {"table", "newInstance", ""},
    {"table", "getSize", "h"},
    {"table", "getAt", "hn"},
    {"table", "add", "hh"},
    {"table", "setAt", "hnh"},
    {"table", "removeAt", "hn"},
    {"table", "empty", "h"},
    {"hashtable", "newInstance", ""},
    {"hashtable", "getSize", "h"},
    {"hashtable", "get", "hs"},
    {"hashtable", "add", "hsh"},
    {"hashtable", "remove", "hs"},
    {"hashtable", "copy", "hh"},
    {"xml", "getRootElement", "h"},
    {"xml", "createFromString", "hs"},
    {"xml", "empty", "h"},
    // Pixel maps of HUD components and by name.
    {"hud", "newComponent", "uns"},
    {"hud", "setPixelMap", "hs"},
    {"hud", "getPixelMap", "h"},
    {"hud", "destroyComponent", "h"},
    {"pixelmap", "getResourceHandle", "s"},
    {"pixelmap", "getWidth", "h"},
    {"pixelmap", "lock", "h"},
    {"pixelmap", "setPixel", "hnnnnnn"},
    {"pixelmap", "getPixel", "hnn"},
    {"pixelmap", "unlock", "h"},
    // Resources found by name for another kind.
    {"object", "setSoundBank", "os"},
    {"object", "setAnimBank", "os"},
    // The elements and attributes of documents that tables, hash tables
    // and AI variables hold, over every way their holder lets them go.
    {"xml", "newInstance", ""},
    {"xml", "getElementChildAt", "hn"},
    {"xml", "getElementAttributeAt", "hn"},
    {"xml", "getElementName", "h"},
    {"xml", "setAttributeValue", "hs"},
    {"xml", "appendElementChild", "hss"},
    {"xml", "appendElementAttribute", "hss"},
    {"xml", "removeElementChildAt", "hn"},
    {"xml", "removeElementAttributeAt", "hn"},
    {"xml", "copy", "hh"},
    {"table", "insertAt", "hnh"},
    {"table", "removeFirst", "h"},
    {"table", "setRangeAt", "hnh"},
    {"table", "copy", "hh"},
    {"hashtable", "set", "hsh"},
    {"hashtable", "empty", "h"},
    {"user", "setAIVariable", "ussh"},
    {"application", "getCurrentUserAIVariable", "ss"},
    {"application", "setCurrentUserAIVariable", "ssh"},
    // Nesting built one cheap step at a time, and what walks it: copies
    // (besides table.copy, hashtable.copy, xml.copy, the adds and the
    // assignments to AI variables above), searches, the text of an element
    // and releases (besides removeAt, remove, empty and the end of the
    // call above).
    {"deep", "tables", "hr"},
    {"deep", "hashtables", "hr"},
    {"deep", "mixed", "hr"},
    {"deep", "elements", "hr"},
    {"table", "getLast", "h"},
    {"table", "removeLast", "h"},
    {"table", "contains", "hh"},
    {"hashtable", "contains", "hs"},
    {"hashtable", "getAt", "hn"},
    {"xml", "toString", "h"},
    {"xml", "appendElementChildElement", "hh"},
    {"xml", "getElementFirstChildWithName", "hs"},
    {"xml", "removeElementChild", "hh"},
    {"xml", "getElementParent", "h"},
};
constexpr size_t kCallCount = sizeof(kCalls) / sizeof(kCalls[0]);
static_assert(kCallCount <= kNativeFace, "the call byte's low values name every call");

// The number a byte of 200 or more reads as: ends of the integer ranges,
// counts past what a vertex or an index buffer may hold (50331652 is the
// first float above 3 x 2^24), and numbers that are no integer. Counts a
// buffer may hold but that take tens of megabytes each are left out: the
// engine allocates them as it should, and a sequence of them outlasts a
// fuzzing run's time and memory limits.
inline constexpr char const *kSpecialNumbers[] = {
    "-1",         "0.5",         "14",   "65535", "65536", "1000",   "50331652", "4294967295",
    "2147483648", "-2147483649", "1e30", "(0/0)", "(1/0)", "(-1/0)", "255",      "256"};
constexpr size_t kSpecialNumberCount = sizeof(kSpecialNumbers) / sizeof(kSpecialNumbers[0]);

// The call's index in the table; kCallCount when there is none.
inline size_t FindCall(char const *package, char const *function)
{
    for (size_t i = 0; i < kCallCount; ++i)
        if (std::strcmp(kCalls[i].pPackage, package) == 0 && std::strcmp(kCalls[i].pFunction, function) == 0)
            return i;
    return kCallCount;
}

} // namespace ScriptHandlesCalls
