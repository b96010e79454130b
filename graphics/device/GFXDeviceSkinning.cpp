// Skinning on the device: the skin matrices either go to the generic vertex
// program as a palette of constants, or deform the vertex source on the
// processor into a range of the device's skinning buffer, which the vertex
// streams then draw from.
#include "foundation/Matrix44.h"
#include "foundation/fixed32.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXVertexBuffer.h"

#include <algorithm>
#include <cstring>

namespace Tovarin::EngineCore {

namespace {

// The palette starts at program local 2; each matrix takes three rows. The
// constant tags start at 72 and wrap past 255, the registers do not.
constexpr uint32_t kDeviceSkinningFirstRegister = 2;
constexpr uint32_t kDeviceSkinningFirstTag = 72;
// Large enough that a frame's skinned draws usually follow each other in
// the buffer without discarding it.
constexpr uint32_t kDeviceSkinningBufferMinimum = 65536;
// Weights are bytes: 1/255 in single precision brings their sum back to 1.
constexpr float kDeviceSkinningWeightScale = 0.003921569f;
// Writing past what earlier draws of the frame still use.
constexpr GFXVertexBuffer::LockOption kDeviceSkinningAppend = GFXVertexBuffer::LockOption(2);

// Components as floats, from and to floats or 16.16 fixed-point words.
void DeviceSkinningRead(unsigned char const *p, bool fixed, uint32_t n, float *out)
{
    if (!fixed) {
        std::memcpy(out, p, n * sizeof(float));
        return;
    }
    int32_t raw[3];
    std::memcpy(raw, p, n * sizeof(int32_t));
    for (uint32_t k = 0; k < n; ++k)
        out[k] = float(raw[k]) * (1.0f / 65536.0f);
}

void DeviceSkinningWrite(unsigned char *p, bool fixed, uint32_t n, float const *values)
{
    if (!fixed) {
        std::memcpy(p, values, n * sizeof(float));
        return;
    }
    int32_t raw[3];
    for (uint32_t k = 0; k < n; ++k)
        raw[k] = fixed32(values[k]).GetFixedValue();
    std::memcpy(p, raw, n * sizeof(int32_t));
}

} // namespace

bool GFXDevice::SetupVPU_SkinningVP()
{
    GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
    uint32_t const count = aSkinMatrices.GetCount();
    for (uint32_t i = 0; context != nullptr && i < count; ++i) {
        // The context holds a fixed number of registers.
        if (kDeviceSkinningFirstRegister + 3 * i + 2 >= GFXDeviceContext::kProgramConstantCount)
            break;
        if (aSkinMatrices[i] == nullptr)
            continue;
        float const *m = aSkinMatrices[i]->m;
        for (uint32_t j = 0; j < 3; ++j)
            context->SetVertexProgramConstant(kDeviceSkinningFirstRegister + 3 * i + j,
                                              uint8_t(kDeviceSkinningFirstTag + 3 * i + j), m[j], m[4 + j],
                                              m[8 + j], m[12 + j]);
    }
    bSkinningInVertexProgram = true;
    return true;
}

bool GFXDevice::SetupVPU_SkinningC()
{
    GFXVertexBuffer *source = pVertexSource;
    uint32_t const count = source != nullptr ? source->GetVertexCount() : 0;
    if (!CheckSkinningBuffer(std::max(count, kDeviceSkinningBufferMinimum)))
        return false;
    GFXVertexBuffer *target = aDynamicBuffers[kDynamicBufferSkinning];
    if (source != nullptr && !aSkinMatrices.IsEmpty()) {
        if (target->UseFixedPointValues() && !source->UseFixedPointValues())
            source->SetUseFixedPointValues(true);
        if (source->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone)) {
            bool const append = oCaps.dynamicSkinningBufferAppend != 0 &&
                                uint64_t(iSkinningBufferFillPosition) + count < target->GetVertexCount();
            uint32_t const start = append ? iSkinningBufferFillPosition : 0;
            if (target->Lock(GFXVertexBuffer::kLockWrite, start, count,
                             append ? kDeviceSkinningAppend : GFXVertexBuffer::kLockOptionDiscard)) {
                // Lit draws and draws whose program passes the normal on
                // need skinned normals too.
                bool const normals = oVPUConfig[1] != 0 || oVPUConfig[2] != 0 || oVPUConfig[8] != 0 ||
                                     oVPUConfig[9] != 0 || oVPUConfig[16] != 0;
                SkinVertices(*source, *target, count, normals);
                iSkinningBufferFillPosition = start + count;
                iSkinningRangeFirst = start;
                iSkinningRangeCount = count;
                target->Unlock();
            }
            source->Unlock();
        }
    }
    bSkinningInVertexProgram = false;
    return true;
}

void GFXDevice::SkinVertices(GFXVertexBuffer const &source, GFXVertexBuffer &target, uint32_t count,
                             bool normals)
{
    bool const sourceFixed = source.UseFixedPointValues();
    bool const targetFixed = target.UseFixedPointValues();
    int8_t const position = source.GetPositionOffset();
    int8_t const normal = source.GetNormalOffset();
    int8_t const texCoord = source.GetTexCoordOffset(0);
    int8_t const color = source.GetColorOffset();
    int8_t const weightsAt = source.GetWeightOffset();
    int8_t const indicesAt = source.GetMatrixOffset();
    int8_t const targetPosition = target.GetPositionOffset();
    int8_t const targetNormal = target.GetNormalOffset();
    int8_t const targetTexCoord = target.GetTexCoordOffset(0);
    int8_t const targetColor = target.GetColorOffset();
    if (position < 0 || targetPosition < 0)
        return;
    normals = normals && normal >= 0 && targetNormal >= 0;
    bool const texCoords = texCoord >= 0 && targetTexCoord >= 0;
    bool const colors = color >= 0 && targetColor >= 0;
    bool const swapColorBytes = oCaps.bgraVertexColors != 0;
    uint32_t const influences = weightsAt >= 0 && indicesAt >= 0 ? source.GetSkinningMaxWeights() : 0;
    uint32_t const matrixCount = aSkinMatrices.GetCount();
    Matrix44 const *const *matrices = &aSkinMatrices[0];

    for (uint32_t v = 0; v < count; ++v) {
        unsigned char const *in = source.GetLockedData(v);
        unsigned char *out = target.GetLockedData(v);
        float p[3];
        float n[3] = {0.0f, 0.0f, 0.0f};
        DeviceSkinningRead(in + position, sourceFixed, 3, p);
        if (normals)
            DeviceSkinningRead(in + normal, sourceFixed, 3, n);
        float sp[3] = {0.0f, 0.0f, 0.0f};
        float sn[3] = {0.0f, 0.0f, 0.0f};
        unsigned char const *weights = in + weightsAt;
        unsigned char const *indices = in + indicesAt;
        // Weights are stored nonzero first: the first zero ends the list.
        for (uint32_t j = 0; j < influences && weights[j] != 0; ++j) {
            // An index past the matrices (damaged mesh data) adds nothing.
            if (indices[j] >= matrixCount || matrices[indices[j]] == nullptr)
                continue;
            float const *m = matrices[indices[j]]->m;
            float const w = float(weights[j]);
            sp[0] += w * (m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12]);
            sp[1] += w * (m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13]);
            sp[2] += w * (m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]);
            if (normals) {
                sn[0] += w * (m[0] * n[0] + m[4] * n[1] + m[8] * n[2]);
                sn[1] += w * (m[1] * n[0] + m[5] * n[1] + m[9] * n[2]);
                sn[2] += w * (m[2] * n[0] + m[6] * n[1] + m[10] * n[2]);
            }
        }
        for (float &c : sp)
            c *= kDeviceSkinningWeightScale;
        DeviceSkinningWrite(out + targetPosition, targetFixed, 3, sp);
        if (normals) {
            Vector3 skinned(sn[0] * kDeviceSkinningWeightScale, sn[1] * kDeviceSkinningWeightScale,
                            sn[2] * kDeviceSkinningWeightScale);
            skinned.Normalize();
            float const written[3] = {skinned.x, skinned.y, skinned.z};
            DeviceSkinningWrite(out + targetNormal, targetFixed, 3, written);
        }
        if (texCoords) {
            float uv[2];
            DeviceSkinningRead(in + texCoord, sourceFixed, 2, uv);
            DeviceSkinningWrite(out + targetTexCoord, targetFixed, 2, uv);
        }
        if (colors) {
            unsigned char rgba[4];
            std::memcpy(rgba, in + color, 4);
            if (swapColorBytes)
                std::swap(rgba[0], rgba[2]);
            std::memcpy(out + targetColor, rgba, 4);
        }
    }
}

} // namespace Tovarin::EngineCore
