#include "foundation/Clipper.h"

namespace Tovarin::EngineCore {

// Sutherland-Hodgman against one plane. A corner exactly on the plane
// counts as outside, yet it comes out as the crossing point of an edge that
// arrives at it from the inside or leaves it into the inside. A corner that
// finds no room in out is dropped.
bool Clipper::ClipPolygon(Plane const &plane, Array<Vector3> const &in, Array<Vector3> &out)
{
    out.RemoveAll(false, true);
    if (in.IsEmpty()) {
        return false;
    }
    Vector3 const &normal = plane.GetNormal();
    Vector3 prev = in.GetLast();
    float dp = plane.ComputePointDistance(prev);
    for (uint32_t i = 0; i < in.GetCount(); ++i) {
        Vector3 const &cur = in[i];
        float dc = plane.ComputePointDistance(cur);
        if (dc > 0.0f) {
            if (!(dp > 0.0f)) {
                Vector3 edge = cur - prev;
                out.Add(cur - edge * (dc / normal.DotProduct(edge)));
            }
            out.Add(cur);
        } else if (dp > 0.0f) {
            Vector3 edge = prev - cur;
            out.Add(prev - edge * (dp / normal.DotProduct(edge)));
        }
        prev = cur;
        dp = dc;
    }
    return !out.IsEmpty();
}

// The planes alternate between the work polygon and out, so that the sixth
// leaves its result in out.
bool Clipper::ClipBySixPlanes(Plane const *planes, Array<Vector3> const &in, Array<Vector3> &out)
{
    if (!ClipPolygon(planes[0], in, aWorkPolygon)) {
        return false;
    }
    for (int i = 1; i < 6; i += 2) {
        if (!ClipPolygon(planes[i], aWorkPolygon, out)) {
            return false;
        }
        if (i + 1 < 6 && !ClipPolygon(planes[i + 1], out, aWorkPolygon)) {
            return false;
        }
    }
    return true;
}

bool Clipper::ClipPolygon(Frustum const &frustum, Array<Vector3> const &in, Array<Vector3> &out)
{
    Plane planes[6];
    for (uint8_t i = 0; i < 6; ++i) {
        planes[i] = frustum.GetPlane(i);
    }
    return ClipBySixPlanes(planes, in, out);
}

bool Clipper::ClipPolygon(Box const &box, Array<Vector3> const &in, Array<Vector3> &out)
{
    Plane planes[6];
    for (uint8_t i = 0; i < 6; ++i) {
        box.GetPlane(i, planes[i]);
    }
    return ClipBySixPlanes(planes, in, out);
}

} // namespace Tovarin::EngineCore
