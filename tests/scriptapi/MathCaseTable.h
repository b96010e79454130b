#pragma once

// The cases of the math package that both of its faces must answer alike:
// the Lua tests call math.<function>(arguments) in a Lua state, the native
// tests call the plug-in callback of the same name with number records.
// Every expected value is a 32-bit float, given as the literal that names
// it, exact unless the group gives a tolerance; kMathCaseNil stands for a
// nil result and, among the arguments, kMathCaseNaN for not a number.
// Expected values were worked by hand (comments say how where it is not
// plain).

#include <limits>
#include <vector>

namespace MathCaseTable {

constexpr double kMathCaseNil = std::numeric_limits<double>::quiet_NaN();
constexpr double kMathCaseNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMathCaseInf = std::numeric_limits<double>::infinity();

struct MathCase
{
    char const *sFunction;
    std::vector<double> aArguments;
    std::vector<double> aExpected;
};

struct MathCaseGroup
{
    char const *sName;
    double fTolerance;
    std::vector<MathCase> aCases;
};

inline std::vector<MathCaseGroup> const &GetMathCaseGroups()
{
    static std::vector<MathCaseGroup> const groups = {
        {"scalar",
         0.0,
         {
             {"clamp", {-1, 0, 10}, {0}},
             {"clamp", {11, 0, 10}, {10}},
             {"clamp", {5, 0, 1}, {1}},
             {"clamp", {3, 5, 1}, {5}},
             {"clamp", {0.5, 1, 0}, {1}},
             {"clamp", {7, 5, 1}, {1}},
             {"clamp", {2, 1, 0}, {0}},
             {"clamp", {kMathCaseNaN, 2, 4}, {2}},
             {"interpolate", {10, 20, 1.5}, {20}},
             {"interpolate", {10, 20, -0.5}, {10}},
             {"interpolate", {10, 20, 0.25}, {12.5}},
             {"interpolate", {10, 20, kMathCaseNaN}, {10}},
             {"sin", {90}, {1}},
             {"cos", {180}, {-1}},
             {"asin", {1}, {90}},
             {"atan2", {1, 0}, {90}},
             {"atan2", {0, -1}, {180}},
             {"min", {2, 3}, {2}},
             {"max", {2, 3}, {3}},
             // A missing argument reads as 0.
             {"max", {-3}, {0}},
             {"pow", {2}, {1}},
             {"pow", {2, 10}, {1024}},
             {"sqrt", {16}, {4}},
             {"floor", {-1.5}, {-2}},
             {"ceil", {-1.5}, {-1}},
             {"abs", {-2.5}, {2.5}},
             {"mod", {7, 0}, {0}},
             {"mod", {7, 0.0000005}, {0}},
             // At 1e-6 itself the remainder is taken (in double precision by
             // an outside computation).
             {"mod", {7, 0.000001}, {1.767330104485154e-08}},
             {"mod", {-7, 3}, {-1}},
             {"mod", {7, -3}, {1}},
             {"mod", {7.5, 2}, {1.5}},
             {"log", {-5}, {-kMathCaseInf}},
             {"log", {0}, {-kMathCaseInf}},
             {"log10", {1000}, {3}},
             {"log10", {-1}, {-kMathCaseInf}},
             {"trunc", {1.2345, 2}, {1.23f}},
             {"trunc", {-1.2345, 2}, {-1.23f}},
             {"trunc", {1.99, 1}, {1.9f}},
             {"trunc", {-1.99, 1}, {-1.9f}},
             {"trunc", {-1.7, 0}, {-1}},
             {"trunc", {1.7}, {1}},
             {"roundToNearestInteger", {2.5}, {2}},
             {"roundToNearestInteger", {2.51}, {3}},
             {"roundToNearestInteger", {-2.5}, {-3}},
             {"roundToNearestInteger", {-0.5}, {-1}},
             {"roundToNearestPowerOfTwo", {1}, {1}},
             {"roundToNearestPowerOfTwo", {0.9}, {2}},
             {"roundToNearestPowerOfTwo", {0}, {2}},
             {"roundToNearestPowerOfTwo", {3}, {2}},
             {"roundToNearestPowerOfTwo", {5}, {4}},
             {"roundToNearestPowerOfTwo", {5.9}, {4}},
             {"roundToNearestPowerOfTwo", {6}, {4}},
             {"roundToNearestPowerOfTwo", {7}, {8}},
             {"roundToNearestPowerOfTwo", {12}, {8}},
             {"roundToNearestPowerOfTwo", {1000}, {1024}},
             {"roundToNearestPowerOfTwo", {2147483648.0}, {2147483648.0}},
             // Integer parts above 2^31 (every negative value among them)
             // have no power of two above them: the answer is 2^31.
             {"roundToNearestPowerOfTwo", {-1}, {2147483648.0}},
             {"roundToNearestPowerOfTwo", {-1000}, {2147483648.0}},
             {"roundToNearestPowerOfTwo", {3000000000.0}, {2147483648.0}},
             {"sqrt", {-1}, {kMathCaseNaN}},
             {"asin", {2}, {kMathCaseNaN}},
             // A result is a 32-bit float.
             {"abs", {0.1}, {0.1f}},
         }},
        // Angles away from the axes, in degrees both ways: the exact values
        // of the angles' sines, cosines and tangents; the 32-bit results lie
        // within 1e-4 of them.
        {"trigonometry",
         1e-4,
         {
             {"sin", {30}, {0.5}},         {"sin", {-45}, {-0.70710678}},
             {"sin", {150}, {0.5}},        {"sin", {270}, {-1}},
             {"cos", {60}, {0.5}},         {"cos", {120}, {-0.5}},
             {"cos", {-60}, {0.5}},        {"cos", {90}, {0}},
             {"tan", {30}, {0.57735027}},  {"tan", {45}, {1}},
             {"tan", {-60}, {-1.7320508}}, {"tan", {135}, {-1}},
             {"tan", {210}, {0.57735027}}, {"asin", {0.5}, {30}},
             {"asin", {-0.5}, {-30}},      {"acos", {0.5}, {60}},
             {"acos", {-0.5}, {120}},      {"acos", {0}, {90}},
             {"acos", {1}, {0}},           {"acos", {-1}, {180}},
             {"acos", {0.8660254}, {30}},  {"acos", {1.5}, {kMathCaseNaN}},
             {"atan", {1}, {45}},          {"atan", {-1}, {-45}},
             {"atan", {1.7320508}, {60}},  {"atan2", {1, 1}, {45}},
             {"atan2", {-1, -1}, {-135}},  {"atan2", {1, -1}, {135}},
             {"atan2", {-2, 0}, {-90}},
         }},
        {"curves",
         0.0,
         {
             {"evaluateBezier", {0, 1, 2, 3, 0.5}, {1.5}},
             {"evaluateCatmullRom", {0, 1, 2, 3, 0}, {1}},
             {"evaluateCatmullRom", {0, 1, 2, 3, 1}, {2}},
             {"evaluateCatmullRom", {0, 1, 2, 3, 2}, {2}},
             {"evaluateCatmullRom", {0, 1, 2, 3, -1}, {1}},
             {"evaluateBezier", {0, 1, 2, 7, 2}, {7}},
             {"evaluateBezier", {4, 1, 2, 7, -1}, {4}},
             // B-spline of 0, 6, 12, 0: (0 + 24 + 12) / 6 at 0 and
             // (6 + 48 + 0) / 6 at 1.
             {"evaluateBSpline", {0, 6, 12, 0, 0}, {6}},
             {"evaluateBSpline", {0, 6, 12, 0, -1}, {6}},
             {"evaluateBSpline", {0, 6, 12, 0, 1}, {9}},
             {"evaluateBSpline", {0, 6, 12, 0, 2}, {9}},
             {"evaluateBSpline", {1, 1, 1, 1, 0.3}, {1}},
             {"evaluateBSpline", {1, 1, 1, 1, kMathCaseNaN}, {1}},
             // Catmull-Rom of 0, 0, 4, 4 at 0.5:
             // 0.5 (0 + 0.5 x 4 + 0.25 x 12 + 0.125 x -8) = 2.
             {"evaluateCatmullRom", {0, 0, 4, 4, 0.5}, {2}},
         }},
        {"rays",
         1e-5,
         {
             {"computeRayPlaneIntersection", {0, 10, 0, 0, -1, 0, 100, 0, 1, 0, 0}, {0, 0, 0}},
             {"computeRayPlaneIntersection",
              {0, 10, 0, 0, -1, 0, 5, 0, 1, 0, 0},
              {kMathCaseNil, kMathCaseNil, kMathCaseNil}},
             {"computeRayPlaneIntersection", {0, 10, 0, 0, -1, 0, 100, 0, 2, 0, 0}, {0, 0, 0}},
             // The plane y = 4, from below and from above (both faces).
             {"computeRayPlaneIntersection", {1, 10, 2, 0, -1, 0, 100, 0, 1, 0, -4}, {1, 4, 2}},
             {"computeRayPlaneIntersection", {1, -10, 2, 0, 1, 0, 100, 0, 1, 0, -4}, {1, 4, 2}},
             {"computeRayPlaneIntersection",
              {0, 10, 0, 1, 0, 0, 100, 0, 1, 0, 0},
              {kMathCaseNil, kMathCaseNil, kMathCaseNil}},
             {"computeRayPlaneIntersection",
              {0, 10, 0, 0, 1, 0, 100, 0, 1, 0, 0},
              {kMathCaseNil, kMathCaseNil, kMathCaseNil}},
             {"computeRayPlaneIntersection",
              {0, 10, 0, 0, -1, 0, 0, 0, 1, 0, 0},
              {kMathCaseNil, kMathCaseNil, kMathCaseNil}},
             // A negative length runs the segment backwards.
             {"computeRayPlaneIntersection", {0, 10, 0, 0, 1, 0, -100, 0, 1, 0, 0}, {0, 0, 0}},
             // Direction (0, 0, 2) with length 1 reaches z = 2: z = 1 is hit,
             // z = 3 is beyond the end and z = -1 behind the origin.
             {"computeRayPlaneIntersection", {0, 0, 0, 0, 0, 2, 1, 0, 0, 1, -1}, {0, 0, 1}},
             {"computeRayPlaneIntersection",
              {0, 0, 0, 0, 0, 2, 1, 0, 0, 1, -3},
              {kMathCaseNil, kMathCaseNil, kMathCaseNil}},
             {"computeRayPlaneIntersection",
              {0, 0, 0, 0, 0, 2, 1, 0, 0, 1, 1},
              {kMathCaseNil, kMathCaseNil, kMathCaseNil}},
             {"computeRaySphereIntersection", {0, 0, -10, 0, 0, 1, 100, 0, 0, 0, 2}, {0, 0, -2}},
             {"computeRaySphereIntersection", {0, 0, 0, 0, 0, 1, 100, 0, 0, 0, 2}, {0, 0, 0}},
             {"computeRaySphereIntersection",
              {0, 0, -10, 0, 0, 1, 5, 0, 0, 0, 2},
              {kMathCaseNil, kMathCaseNil, kMathCaseNil}},
             {"computeRaySphereIntersection",
              {0, 0, -10, 0, 0, -1, 100, 0, 0, 0, 2},
              {kMathCaseNil, kMathCaseNil, kMathCaseNil}},
             {"computeRaySphereIntersection",
              {0, 5, -10, 0, 0, 1, 100, 0, 0, 0, 2},
              {kMathCaseNil, kMathCaseNil, kMathCaseNil}},
             // A direction of length 2 with length 3 reaches 6 units.
             {"computeRaySphereIntersection", {0, 0, -10, 0, 0, 2, 3, 0, 0, 0, 5}, {0, 0, -5}},
             {"computeRaySphereIntersection",
              {0, 0, -10, 0, 0, 2, 2, 0, 0, 0, 5},
              {kMathCaseNil, kMathCaseNil, kMathCaseNil}},
             {"computeRayAABoxIntersection", {-10, 0, 0, 1, 0, 0, 100, -1, -1, -1, 1, 1, 1}, {-1, 0, 0}},
             {"computeRayAABoxIntersection", {0, 0, 0, 1, 0, 0, 100, -1, -1, -1, 1, 1, 1}, {0, 0, 0}},
             {"computeRayAABoxIntersection",
              {-10, 0, 0, -1, 0, 0, 100, -1, -1, -1, 1, 1, 1},
              {kMathCaseNil, kMathCaseNil, kMathCaseNil}},
             {"computeRayAABoxIntersection",
              {-10, 0, 0, 1, 0, 0, 5, -1, -1, -1, 1, 1, 1},
              {kMathCaseNil, kMathCaseNil, kMathCaseNil}},
             {"computeRayAABoxIntersection",
              {-10, 5, 0, 1, 0, 0, 100, -1, -1, -1, 1, 1, 1},
              {kMathCaseNil, kMathCaseNil, kMathCaseNil}},
             // A flat box (no height) is still hit from above.
             {"computeRayAABoxIntersection", {0, 10, 0, 0, -1, 0, 100, -1, 0, -1, 1, 0, 1}, {0, 0, 0}},
             {"computeRayAABoxIntersection", {0, 0, -10, 0, 0, 2, 3, -1, -1, -5, 1, 1, 5}, {0, 0, -5}},
         }},
        {"vectors",
         0.0,
         {
             {"vectorAdd", {1, 2, 3, 10}, {11, 2, 3}},
             {"vectorAdd", {1, 2, 3, 4, 5, 6}, {5, 7, 9}},
             {"vectorSubtract", {1, 2, 3, 4, 5, 6}, {-3, -3, -3}},
             {"vectorDotProduct", {1, 2, 3, 4, 5, 6}, {32}},
             {"vectorCrossProduct", {1, 0, 0, 0, 1, 0}, {0, 0, 1}},
             {"vectorCrossProduct", {1, 2, 3, 4, 5, 6}, {-3, 6, -3}},
             {"vectorNormalize", {0, 0, 0}, {0, 0, 0}},
             {"vectorNormalize", {3, 0, 4}, {0.6f, 0, 0.8f}},
             {"vectorNormalize", {0.000005, 0, 0}, {0, 0, 0}},
             {"vectorLength", {3, 0, 4}, {5}},
             {"vectorScale", {1, -2, 3, 2}, {2, -4, 6}},
             {"vectorInterpolate", {0, 0, 0, 10, 10, 10, 2}, {20, 20, 20}},
             {"vectorInterpolate", {0, 0, 0, 10, 0, 0, 1.5}, {15, 0, 0}},
             {"vectorInterpolate", {0, 0, 0, 10, 10, 10, -0.5}, {-5, -5, -5}},
             {"vectorReflect", {1, -1, 0, 0, 1, 0}, {1, 1, 0}},
             {"vectorReflect", {1, -1, 0, 0, 2, 0}, {1, 7, 0}},
             {"vectorSetLength", {0, 0, 0, 5}, {0, 0, 0}},
             {"vectorSetLength", {3, 0, 4, 10}, {6, 0, 8}},
             {"vectorSetLength", {3, 4, 0, 10}, {6, 8, 0}},
         }},
    };
    return groups;
}

} // namespace MathCaseTable
