/*
 * Checks the scene's ocean from the outside: its grid, waves, reflector, queries, saved section
 * and copying. The expected waves and grid layout are computed a second time in this file from
 * their formulas, so the engine's results are compared with an independent calculation. The wave
 * tests share one path: make a scene with a camera, create the ocean, run frames through the
 * fixture's Frame, which starts a step and waits for the worker, then copy the positions out under
 * a read lock. The section tests build bytes by hand and pass them to the settings reader through
 * a temporary file. Shader use and the random seed are held outside the scene, so they are set
 * before the ocean that depends on them is made.
 */
#include "scene/SceneTestSupport.h"

#include "TempFolder.h"
#include "files/File.h"
#include "files/ResourceFactory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXRenderMap.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "object/ObjectRecordBytes.h"
#include "object/attributes/ObjectReflectorAttributes.h"
#include "scene/Scene.h"
#include "scene/SceneOceanUpdater.h"
#include "scene/SceneSectorManager.h"
#include "scene/ocean/IFFTransform.h"
#include "scene/ocean/SceneOceanRandom.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <limits>
#include <thread>
#include <vector>

namespace Tovarin::EngineCore::KernelTest {

namespace {

using TestSupport::RecordBytes;

// Reaches the scene's settings section reader and writer.
struct OceanSectionAccess : Scene
{
    // Naming the member through this derived struct satisfies protected access, while the
    // resulting pointer still belongs to Scene, where the function is declared. It can therefore
    // be called on a plain Scene, and no OceanSectionAccess object has to exist. Save works the
    // same way.
    static bool Load(Scene *scene, File &file, unsigned char version)
    {
        return (scene->*(&OceanSectionAccess::LoadOceanSettings))(file, version);
    }
    static bool Save(Scene *scene, File &file)
    {
        return (scene->*(&OceanSectionAccess::SaveOceanSettings))(file);
    }
};

// The grid's layout along one axis, as positions in steps and unstretched
// values: centred, the outer ring at 10000, the outer half twice as wide.
struct GridAxis
{
    // position includes the stretch of the outer half and becomes the vertex coordinate once
    // multiplied by the unit size. flat is the value before the stretch and becomes the texture
    // coordinate once divided by n - 1.
    float position, flat;
};
GridAxis ReferenceGridAxis(int k, int n)
{
    // h centres the steps on zero and q marks where the stretched outer half begins. For n = 8
    // they are 3.5 and 1.75, so the steps run from -3.5 to 3.5. There is no vertex at the centre
    // itself when n is even.
    double const h = (n - 1) / 2.0;
    double const q = (n - 1) / 4.0;
    double const t = k - h;
    double tp = t;
    // Exact comparison works here because k - h is a multiple of one half and has no rounding in a
    // double. Just the first and last vertex of the axis are moved out to the horizon; the others
    // keep their step.
    if (t == -h)
        tp = -10000.0;
    else if (t == h)
        tp = 10000.0;
    double s = tp;
    // The part beyond q is doubled and the part within it kept, so the two pieces meet at q
    // without a gap. For n = 8 and k = 1, t is -2.5 and s becomes -1.75 - 0.75 * 2 = -3.25; at a
    // unit size of 2 the vertex lies at -6.5. The last vertex gives 1.75 + 9998.25 * 2 = 19998.25.
    if (std::fabs(t) > q) {
        double const sign = tp < 0 ? -1.0 : 1.0;
        s = sign * q + (tp - sign * q) * 2.0;
    }
    return {float(s), float(tp)};
}

// The classic C library generator, written out here.
struct ReferenceRandom
{
    // Unsigned, so the multiplication in Draw wraps modulo 2^32 as the recurrence needs. Signed
    // overflow would be undefined.
    uint32_t state;
    int Draw()
    {
        // The new state is stored first and the result is taken from its bits 16 to 30, which
        // gives 0 to 32767. The number of draws made so far decides every later value, so a caller
        // must draw in the same order as the engine to stay in step.
        state = state * 214013u + 2531011u;
        return int((state >> 16) & 0x7FFF);
    }
    double Gaussian()
    {
        // Polar method: a point is drawn in the square from -1 to 1 and rejected until it falls
        // inside the unit circle. A w of 0 is rejected too, since the logarithm and the division
        // below need a positive value. Each attempt uses two draws, and the second normal value
        // the method could give is dropped, so nothing carries over between calls.
        double x1, w;
        do {
            // A draw of 0 maps to -1, 16384 to 0 and 32767 to just under 1. x1 is drawn before x2,
            // and swapping them would change the sequence of results.
            x1 = float(Draw()) / 32768.0 * 2.0 - 1.0;
            double const x2 = float(Draw()) / 32768.0 * 2.0 - 1.0;
            w = x1 * x1 + x2 * x2;
        } while (w >= 1.0 || w == 0.0);
        return x1 * std::sqrt(-2.0 * std::log(w) / w);
    }
};

float ReferenceFastSin(float x)
{
    // A parabola through the zeros and peaks of the sine, refined by the next line; it holds for x
    // between -pi and pi, so callers wrap the phase first. At pi / 2 the parabola gives 2 - 1 = 1
    // and the correction adds 0. The library sine would differ slightly from this curve, and the
    // wave comparison allows an error of just 2e-3.
    float const y = 1.2732395f * x - 0.4052847f * x * std::fabs(x);
    return y + 0.225f * (y * std::fabs(y) - y);
}

// The ocean's waves computed from their definition: a Phillips spectrum
// with Gaussian draws, evolved by the dispersion relation, a direct
// inverse Fourier sum of the centred spectrum, normalised by the running
// peak.
class ReferenceOcean
{
public:
    // Fills the spectrum once; time enters later, in HeightsAt. The seed must be the one given to
    // SceneOceanRandom just before the ocean is created, or the two spectra have nothing in
    // common.
    ReferenceOcean(int n, float tiling, uint32_t seed) : iN(n), aH0(size_t(n) * n), aOmega(size_t(n) * n)
    {
        ReferenceRandom random{seed};
        // These match the wind a scene starts with, which the waves test leaves alone. The scene's
        // wind speed setting scales time instead and has no part in the spectrum.
        double const windX = 0.70710677, windZ = 0.70710677;
        double const speed = std::sqrt(windX * windX + windZ * windZ);
        double const lw = speed * speed / 9.81;
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                // Indices are centred, so i = j = n / 2 is the zero wave vector. With a tiling of
                // 16, neighbouring entries are 2 * pi / 16, about 0.393, apart. Here i runs along
                // X and j along Z, as in the vertex order.
                double const kx = (i - n / 2.0) * 6.2831854820251465 / tiling;
                double const kz = (j - n / 2.0) * 6.2831854820251465 / tiling;
                double const k = std::sqrt(kx * kx + kz * kz);
                double p = 0.0;
                // Keeps the zero wave vector out of the divisions by k below and leaves its energy
                // at 0. With a tiling of 16 the next shortest vector is about 0.393, so nothing
                // else falls under the limit.
                if (k >= 0.1) {
                    double const along = -(kx * windX + kz * windZ) / (k * speed);
                    // The exponential damps waves that are long compared with lw, and the squared
                    // cosine between wave and wind, held in along, removes those running across
                    // the wind. Squaring gives waves with and against the wind the same energy.
                    p = std::exp(-1.0 / ((k * lw) * (k * lw))) / (k * k * k * k) * along * along;
                }
                double const s = std::sqrt(p / 2.0);
                // Both values are drawn even where p is 0. Skipping them there would shift the
                // sequence for the entries that follow. They are separate statements because the
                // order of evaluation within one expression could differ.
                double const g1 = random.Gaussian();
                double const g2 = random.Gaussian();
                aH0[i * n + j] = {g1 * s, g2 * s};
                aOmega[i * n + j] = float(std::sqrt(9.81 * k));
            }
        }
    }

    // Heights in [0, 1] at wave time t; the running peak is kept.
    std::vector<double> HeightsAt(float t)
    {
        // Call this once per wave step and in time order, because it also raises dPeak, which
        // scales the result. Leaving out a step could miss a peak that the engine has seen and
        // change the heights that come after.
        int const n = iN;
        size_t const count = size_t(n) * n;
        std::vector<std::complex<double>> h(count);
        for (size_t e = 0; e < count; ++e) {
            // Brings the phase into -pi to pi, the range ReferenceFastSin holds for. A phase of 4
            // becomes about -2.28. The arithmetic stays in float here, while the sums further down
            // use double.
            float phase = float(std::fmod(aOmega[e] * t, 6.2831854820251465f));
            if (phase > 3.14159265f)
                phase -= 6.2831854820251465f;
            else if (phase < -3.14159265f)
                phase += 6.2831854820251465f;
            // The cosine is the sine a quarter turn later. Adding pi / 2 can leave the range at
            // the top end only, so a single wrap is enough: a phase of 3 gives 4.57, which becomes
            // about -1.71.
            float shifted = phase + 1.5707963f;
            if (shifted > 3.14159265f)
                shifted -= 6.2831854820251465f;
            double const sn = ReferenceFastSin(phase), cs = ReferenceFastSin(shifted);
            std::complex<double> const a = aH0[e], b = aH0[count - 1 - e];
            // Combines the entry at (i, j) with the one at (n - 1 - i, n - 1 - j), which is what
            // the reversed index count - 1 - e reaches. The four terms are the rotated entry plus
            // the conjugate of its rotated partner, written out.
            h[e] = {(a.real() + b.real()) * cs - (a.imag() + b.imag()) * sn,
                    (a.real() - b.real()) * sn + (a.imag() - b.imag()) * cs};
        }
        // Direct sums, rows then columns.
        std::vector<std::complex<double>> rows(count);
        double const twoPi = 6.283185307179586;
        // Summing over one index at a time takes 2 * n^3 terms instead of n^4: 524,288 rather than
        // about 16.8 million for n = 64. This pass runs over the X index k and leaves the Z index
        // l for the second.
        for (int r = 0; r < n; ++r)
            for (int l = 0; l < n; ++l) {
                std::complex<double> sum = 0.0;
                for (int k = 0; k < n; ++k)
                    sum += h[k * n + l] * std::polar(1.0, twoPi * r * k / n);
                rows[r * n + l] = sum;
            }
        std::vector<double> out(count);
        double lowest = 1e7, highest = -1e7;
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) {
                std::complex<double> sum = 0.0;
                for (int l = 0; l < n; ++l)
                    sum += rows[r * n + l] * std::polar(1.0, twoPi * c * l / n);
                // The spectrum has its zero in the middle instead of at index 0, which multiplies
                // the output by a sign alternating like a chessboard. This factor undoes that,
                // with the overall sign chosen so that even r + c is negated.
                double const v = ((r + c) % 2 == 0 ? -1.0 : 1.0) * sum.real();
                out[r * n + c] = v;
                lowest = std::min(lowest, v);
                highest = std::max(highest, v);
            }
        // The peak grows or stays and is never lowered, so a calmer step after a rough one keeps
        // the rough one's scale instead of being stretched to the full range.
        dPeak = std::max(dPeak, std::max(std::fabs(lowest), std::fabs(highest)));
        double const scale = dPeak + 1e-6;
        // Maps 0 to 0.5, the peak to just under 1 and its negative to just over 0. The small term
        // in scale keeps the division defined when the whole spectrum is zero.
        for (double &v : out)
            v = std::clamp((v + scale) / (2.0 * scale), 0.0, 1.0);
        return out;
    }

private:
    int iN;
    std::vector<std::complex<double>> aH0;
    std::vector<float> aOmega;
    // Largest absolute height met so far, kept across calls. Starting below zero lets the first
    // step set it, even if that step is flat.
    double dPeak = -1.0;
};

class SceneOcean : public SceneFixture
{
protected:
    // The ocean follows the active camera, which both the origin and the fading of the waves
    // depend on. The local reference is released once the scene has the camera, so callers have
    // nothing to free.
    Scene *NewSceneWithCamera(char const *name, Vector3 const &camera)
    {
        Scene *scene = NewScene(name);
        Object *object = scene->CreateObject(Object::kTypeCamera);
        object->GetTransform().SetTranslation(camera, Transform::kSpaceGlobal);
        scene->SetActiveCamera(object);
        object->Release();
        return scene;
    }

    // One frame, then the worker's step for it.
    void Frame(Scene *scene, float dt)
    {
        // UpdateOcean lays out the heights computed earlier and queues the next step, so the
        // buffer shows one step behind the wave time. The order is update, flush, then wait; a
        // test reading the scene before the worker is done would race with it.
        scene->UpdateOcean(dt);
        kernel->GetSceneOceanUpdater()->Flush();
        auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // The deadline turns a stuck worker into a failed assertion instead of a hanging run. That
        // assertion returns from this helper alone, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE when the test should stop as well.
        while (scene->IsOceanBusy() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_FALSE(scene->IsOceanBusy());
    }

    // Returns a copy, so the lock is gone before the caller looks at the values and may lock the
    // buffer itself. The result is empty when there is no buffer or the lock is refused. Index v
    // is the Z step plus the grid size times the X step.
    static std::vector<Vector3> Positions(Scene const *scene)
    {
        GFXVertexBuffer *vb = scene->GetOceanVertexBuffer();
        std::vector<Vector3> out;
        if (vb == nullptr || !vb->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone))
            return out;
        for (uint32_t i = 0; i < vb->GetVertexCount(); ++i)
            out.push_back(vb->GetPosition(i));
        vb->Unlock();
        return out;
    }

    // Both kinds of program are switched together, since the tests compare just two forms of the
    // surface: vertex colours without shaders, normals and a normal map with them.
    void UseShaders(bool on)
    {
        kernel->GetGFXDevice()->SetUseVertexPrograms(on);
        kernel->GetGFXDevice()->SetUseFragmentPrograms(on);
    }

    void TearDown() override
    {
        // Runs after a test that stopped on a fatal assertion as well, so the setting cannot leak
        // out of it. The device is reached through the kernel, so this comes before the base
        // teardown.
        UseShaders(false);
        SceneFixture::TearDown();
    }
};

// Sizes that are not a power of two are refused, and so is 1024, although it is one. A grid of 1
// is accepted with one vertex and 6 * 0 * 0 = 0 indices.
TEST_F(SceneOcean, GridSizesAndIndexSizes)
{
    struct Case
    {
        uint16_t n;
        bool created;
        uint8_t indexSize;
    };
    Scene *scene = NewScene("Sizes");
    // Indices widen between 128 and 256: a 128 grid has 16,384 vertices and keeps 2 bytes, a 256
    // grid has 65,536 and takes 4. All sizes go through the same scene, so later cases also
    // replace an existing ocean.
    for (Case const c : {Case{0, false, 0}, Case{3, false, 0}, Case{96, false, 0}, Case{1024, false, 0},
                         Case{1, true, 2}, Case{64, true, 2}, Case{128, true, 2}, Case{256, true, 4}}) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(scene->CreateOcean(c.n, 1.0f, 4.0f), c.created);
        EXPECT_EQ(scene->HasOcean(), c.created);
        if (!c.created)
            continue;
        EXPECT_EQ(scene->GetOceanGridSize(), c.n);
        EXPECT_EQ(scene->GetOceanVertexBuffer()->GetVertexCount(), uint32_t(c.n) * c.n);
        EXPECT_EQ(scene->GetOceanIndexBuffer()->GetIndexCount(), 6u * (c.n - 1) * (c.n - 1));
        EXPECT_EQ(scene->GetOceanIndexBuffer()->GetIndexSize(), c.indexSize);
        EXPECT_TRUE(scene->GetOceanVertexBuffer()->HasColorInfos());
        EXPECT_FALSE(scene->GetOceanVertexBuffer()->HasNormalInfos());
    }
    scene->DestroyOcean(false);
    EXPECT_FALSE(scene->HasOcean());
    EXPECT_EQ(scene->GetOceanReflector(), nullptr);
}

// Compares each vertex of an 8 grid with ReferenceGridAxis, then two quads of the index buffer. No
// frame is run, so the heights must still be exactly 0.
TEST_F(SceneOcean, GridLayout)
{
    Scene *scene = NewScene("Layout");
    ASSERT_TRUE(scene->CreateOcean(8, 2.0f, 4.0f));
    GFXVertexBuffer *vb = scene->GetOceanVertexBuffer();
    ASSERT_TRUE(vb->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone));
    for (int c = 0; c < 8; ++c) {
        for (int a = 0; a < 8; ++a) {
            GridAxis const x = ReferenceGridAxis(c, 8), z = ReferenceGridAxis(a, 8);
            // Z runs fastest within the vertices: a is the Z step and c the X step. Texture u
            // therefore follows z and v follows x.
            uint32_t const v = uint32_t(a + 8 * c);
            Vector3 const p = vb->GetPosition(v);
            ASSERT_FLOAT_EQ(p.x, x.position * 2.0f) << a << "," << c;
            ASSERT_FLOAT_EQ(p.z, z.position * 2.0f) << a << "," << c;
            ASSERT_EQ(p.y, 0.0f);
            Vector2 const uv = vb->GetTexCoord(v, 0);
            // Texture coordinates come from the unstretched value, so they stay evenly spaced
            // across the doubled outer half. The outer ring is the exception, at 10000 / 7.
            ASSERT_FLOAT_EQ(uv.x, z.flat / 7.0f);
            ASSERT_FLOAT_EQ(uv.y, x.flat / 7.0f);
            ASSERT_EQ(vb->GetColorRGBA(v).GetR8G8B8A8(), 0xFFFFFFFFu);
        }
    }
    // The spot checks that the table above relies on.
    EXPECT_FLOAT_EQ(vb->GetPosition(3 + 8 * 1).x, -6.5f);
    EXPECT_FLOAT_EQ(vb->GetPosition(3 + 8 * 1).z, -1.0f);
    EXPECT_FLOAT_EQ(vb->GetPosition(0 + 8 * 7).x, 39996.5f);
    vb->Unlock();
    GFXIndexBuffer *ib = scene->GetOceanIndexBuffer();
    ASSERT_TRUE(ib->Lock(GFXIndexBuffer::kLockRead, 0, 0, GFXIndexBuffer::kLockOptionNone));
    // Two triangles sharing the diagonal from 0 to 9. Vertex 1 is one step along Z, 8 one step
    // along X, and 9 both.
    uint32_t const firstQuad[] = {0, 1, 9, 9, 8, 0};
    for (uint32_t k = 0; k < 6; ++k)
        EXPECT_EQ(ib->GetIndex(k), firstQuad[k]);
    // Z step 2, X step 3: v(2,3) = 26.
    uint32_t const quad = (2 * 7 + 3) * 6;
    // Quads are stored with the X step running fastest, the opposite of the vertices. Z step 2 and
    // X step 3 give quad 2 * 7 + 3 = 17, whose indices start at 102, while the vertex number is 2
    // + 8 * 3 = 26.
    uint32_t const later[] = {26, 27, 35, 35, 34, 26};
    for (uint32_t k = 0; k < 6; ++k)
        EXPECT_EQ(ib->GetIndex(quad + k), later[k]);
    ib->Unlock();
}

// The surface is a mesh instance of a temporary mesh whose one subset holds
// the grid's buffers; a new ocean replaces them and destroying the ocean
// frees them.
TEST_F(SceneOcean, SurfaceIsAMeshInstance)
{
    ResourceFactory *resources = kernel->GetResourceFactory();
    uint32_t const meshesBefore = resources->GetLoadedTemporaryResourceCount(Resource::kTypeMesh);
    Scene *scene = NewScene("Mesh");
    EXPECT_EQ(scene->GetOceanMeshInstance(), nullptr);
    EXPECT_EQ(scene->GetOceanVertexBuffer(), nullptr);
    ASSERT_TRUE(scene->CreateOcean(8, 2.0f, 4.0f));
    // Creating twice without destroying in between shows that the first mesh goes: the count of
    // temporary meshes below has grown by one, not two.
    ASSERT_TRUE(scene->CreateOcean(16, 2.0f, 4.0f));
    GFXMeshInstance *instance = scene->GetOceanMeshInstance();
    ASSERT_NE(instance, nullptr);
    GFXMesh *mesh = instance->GetMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(resources->GetLoadedTemporaryResourceCount(Resource::kTypeMesh), meshesBefore + 1);
    ASSERT_EQ(mesh->GetSubsetCount(), 1u);
    GFXMeshSubset *subset = mesh->GetSubsetAt(0);
    GFXVertexBuffer *vb = subset->GetVB();
    GFXIndexBuffer *ib = subset->GetIB();
    ASSERT_NE(vb, nullptr);
    ASSERT_NE(ib, nullptr);
    EXPECT_TRUE(subset->HasIB());
    EXPECT_EQ(subset->GetPrimitiveType(), GFXMeshSubset::kPrimitiveTriangleList);
    EXPECT_EQ(scene->GetOceanVertexBuffer(), vb);
    EXPECT_EQ(scene->GetOceanIndexBuffer(), ib);
    EXPECT_EQ(vb->GetVertexCount(), 256u);
    EXPECT_EQ(ib->GetIndexCount(), 6u * 15 * 15);
    // The bounds reach the horizon ring: 2 * (3.75 + (10000 - 3.75) * 2).
    Box const &box = mesh->GetBoundingBox();
    EXPECT_FLOAT_EQ(box.GetMax().x, 39992.5f);
    EXPECT_FLOAT_EQ(box.GetMin().z, -39992.5f);
    EXPECT_FLOAT_EQ(box.GetMax().y, 0.0f);

    // Held here, the mesh and the buffers outlive the ocean with only
    // these references left.
    mesh->AddRef();
    // The pointers must be held before DestroyOcean, which drops the scene's own references. The
    // counts afterwards then show who is left: the mesh has ours alone, and its subset still holds
    // the buffers until the mesh is released.
    vb->AddRef();
    ib->AddRef();
    scene->DestroyOcean(false);
    EXPECT_FALSE(scene->HasOcean());
    EXPECT_EQ(scene->GetOceanMeshInstance(), nullptr);
    EXPECT_EQ(scene->GetOceanVertexBuffer(), nullptr);
    EXPECT_EQ(scene->GetOceanIndexBuffer(), nullptr);
    EXPECT_EQ(mesh->GetRefCount(), 1u);
    EXPECT_EQ(vb->GetRefCount(), 2u); // the subset's and ours
    mesh->Release();
    EXPECT_EQ(vb->GetRefCount(), 1u);
    EXPECT_EQ(ib->GetRefCount(), 1u);
    vb->Release();
    ib->Release();
    EXPECT_EQ(resources->GetLoadedTemporaryResourceCount(Resource::kTypeMesh), meshesBefore);
    // Flattening and the per-frame update find nothing to touch.
    scene->SetOceanWavesAmplitude(0.0f);
    scene->UpdateOcean(0.1f);
    EXPECT_FALSE(scene->IsOceanBusy());
}

// A spacing or a period that is not a positive distance has no grid: the
// ocean is refused rather than filled with NaN.
TEST_F(SceneOcean, ImpossibleDistancesAreRefused)
{
    struct Case
    {
        float unit, tiling;
    };
    float const nan = std::nanf("");
    float const inf = std::numeric_limits<float>::infinity();
    Scene *scene = NewScene("Refused");
    for (Case const c : {Case{0.0f, 4.0f}, Case{-1.0f, 4.0f}, Case{nan, 4.0f}, Case{inf, 4.0f},
                         Case{1.0f, 0.0f}, Case{1.0f, -4.0f}, Case{1.0f, nan}, Case{1.0f, inf}}) {
        SCOPED_TRACE(testing::Message() << c.unit << " " << c.tiling);
        // A valid ocean is made first in each round, so the checks also prove that a refused call
        // removes the ocean already there instead of leaving it in place.
        ASSERT_TRUE(scene->CreateOcean(8, 1.0f, 4.0f));
        EXPECT_FALSE(scene->CreateOcean(8, c.unit, c.tiling));
        EXPECT_FALSE(scene->HasOcean());
        EXPECT_EQ(scene->GetOceanMeshInstance(), nullptr);
    }
}

// The reflector is made with the ocean: a huge plane facing up, its clear
// and fog colours from the ocean's settings, which keep reaching it.
TEST_F(SceneOcean, ReflectorFollowsTheSettings)
{
    Scene *scene = NewScene("Mirror");
    GFXColor fog;
    fog.SetR8G8B8A8(0x10203040u);
    // Set before the ocean exists, to show that the new reflector takes up a stored setting. The
    // setters called further down cover the other path, into a reflector already made.
    scene->SetOceanUnderwaterFogColor(fog);
    ASSERT_TRUE(scene->CreateOcean(16, 1.0f, 4.0f));
    Object *reflector = scene->GetOceanReflector();
    ASSERT_NE(reflector, nullptr);
    EXPECT_EQ(reflector->GetType(), uint32_t(Object::kTypeReflector));
    EXPECT_FLOAT_EQ(reflector->GetTransform().GetScale().x, 100000.0f);
    ObjectReflectorAttributes *attributes = reflector->GetReflectorAttributes();
    EXPECT_NEAR(attributes->GetPlane().GetNormal().y, 1.0f, 1e-5f);
    EXPECT_EQ(attributes->GetReflectionClearColor().GetR8G8B8A8(), 0xFFFFFF7Fu);
    EXPECT_EQ(attributes->GetRefractionClearColor().GetR8G8B8A8(), 0x10203040u);
    EXPECT_EQ(attributes->GetRefractionFogColor().GetR8G8B8A8(), 0x10203040u);
    EXPECT_FLOAT_EQ(attributes->GetRefractionFogDensity(), 0.05f);
    ASSERT_NE(attributes->GetReflectionRenderMap(), nullptr);
    EXPECT_EQ(attributes->GetReflectionRenderMap()->GetDesiredWidth(), 512);
    // Without programmable shading there is no refraction view.
    EXPECT_EQ(attributes->GetRefractionRenderMap(), nullptr);

    GFXColor surface;
    surface.SetR8G8B8A8(0x11223344u);
    scene->SetOceanReflectionColor(surface);
    fog.SetR8G8B8A8(0x55667788u);
    scene->SetOceanUnderwaterFogColor(fog);
    scene->SetOceanUnderwaterFogDensity(0.5f);
    EXPECT_EQ(attributes->GetReflectionClearColor().GetR8G8B8A8(), 0x11223344u);
    EXPECT_EQ(attributes->GetRefractionClearColor().GetR8G8B8A8(), 0x55667788u);
    EXPECT_EQ(attributes->GetRefractionFogColor().GetR8G8B8A8(), 0x55667788u);
    EXPECT_FLOAT_EQ(attributes->GetRefractionFogDensity(), 0.5f);

    // Below the surface the reflector turns over.
    Object *camera = scene->CreateObject(Object::kTypeCamera);
    // At y = -5 the camera is under the mean height of 1, so the plane's normal must point down.
    // The reflector then sits at the mean height plus its offset, 1 + 0.25 = 1.25. A time step of
    // 0 is enough, since this depends on the camera and not on the waves.
    camera->GetTransform().SetTranslation(Vector3(0.0f, -5.0f, 0.0f), Transform::kSpaceGlobal);
    scene->SetActiveCamera(camera);
    camera->Release();
    scene->SetOceanReflectorOffset(0.25f);
    scene->SetOceanWavesMeanHeight(1.0f);
    scene->UpdateOcean(0.0f);
    EXPECT_NEAR(attributes->GetPlane().GetNormal().y, -1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(reflector->GetTransform().GetTranslation(Transform::kSpaceGlobal).y, 1.25f);
    EXPECT_FLOAT_EQ(attributes->GetReflectionPlaneDistanceMax(), 9999.0f);
    // The update above went straight to the scene and not through Frame, so the updater is flushed
    // here by hand.
    kernel->GetSceneOceanUpdater()->Flush();
}

TEST_F(SceneOcean, PerPixelFormAndFramebufferRefraction)
{
    // Must come before CreateOcean, which picks the form of the surface from what the device can
    // do at that moment.
    UseShaders(true);
    Scene *scene = NewSceneWithCamera("Shaded", Vector3(1.0f, 4.0f, 2.0f));
    ASSERT_TRUE(scene->CreateOcean(16, 1.0f, 8.0f));
    GFXVertexBuffer *vb = scene->GetOceanVertexBuffer();
    EXPECT_TRUE(vb->HasNormalInfos());
    EXPECT_FALSE(vb->HasColorInfos());
    ASSERT_NE(scene->GetOceanNormalMap(), nullptr);
    ASSERT_NE(scene->GetOceanNormalMapPixels(), nullptr);
    ObjectReflectorAttributes *attributes = scene->GetOceanReflector()->GetReflectorAttributes();
    ASSERT_NE(attributes->GetRefractionRenderMap(), nullptr);
    // The smaller levels are the halved previous ones: the last is 1 x 1,
    // and every stored pixel is a unit normal facing out of the map.
    unsigned char const *pixels = scene->GetOceanNormalMapPixels();
    for (uint32_t e = 0; e < 16 * 16; ++e) {
        // Undoes the packing of a component into a byte: 128 stands for 0, 255 for 1 and 1 for -1.
        // Rounding to bytes makes the length slightly wrong, hence the wide tolerance on the
        // squared sum.
        float const x = (pixels[e * 4] - 128.0f) / 127.0f, y = (pixels[e * 4 + 1] - 128.0f) / 127.0f,
                    z = (pixels[e * 4 + 2] - 128.0f) / 127.0f;
        ASSERT_NEAR(x * x + y * y + z * z, 1.0f, 0.05f);
        ASSERT_GT(z, 0.0f);
    }

    for (int i = 0; i < 3; ++i)
        Frame(scene, 0.1f);
    // Flat water gives straight-up normals; here the inner ones lean.
    std::vector<Vector3> const p = Positions(scene);
    ASSERT_TRUE(vb->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone));
    // X step 5 and Z step 7, inside the unstretched part of a 16 grid and with neighbours on all
    // four sides, which the differences below need.
    uint32_t const v = 5 * 16 + 7;
    Vector3 const expected =
        (p[v + 1] - p[v - 1]).Normalized().CrossProduct((p[v + 16] - p[v - 16]).Normalized());
    Vector3 const normal = vb->GetNormal(v);
    vb->Unlock();
    EXPECT_NEAR(normal.x, expected.x, 1e-5f);
    EXPECT_NEAR(normal.y, expected.y, 1e-5f);
    EXPECT_NEAR(normal.z, expected.z, 1e-5f);
    Vector3 const queried =
        scene->GetOceanNormalAtPoint(scene->GetOceanOrigin().x + p[v].x, scene->GetOceanOrigin().z + p[v].z);
    EXPECT_NEAR(queried.x, expected.x, 1e-4f);
    EXPECT_NEAR(queried.z, expected.z, 1e-4f);
    // At the centre of a cell: the mean of its corners' normals, component
    // by component.
    ASSERT_TRUE(vb->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone));
    Vector3 mean(0.0f, 0.0f, 0.0f);
    // The four corners of the cell that starts at v: one step along Z, one along X, and both. At
    // the centre each weighs a quarter, and the mean is not brought back to unit length.
    for (uint32_t corner : {v, v + 1, v + 16, v + 17})
        mean += vb->GetNormal(corner) * 0.25f;
    vb->Unlock();
    Vector3 const centre =
        scene->GetOceanNormalAtPoint(scene->GetOceanOrigin().x + (p[v].x + p[v + 16].x) / 2,
                                     scene->GetOceanOrigin().z + (p[v].z + p[v + 1].z) / 2);
    EXPECT_NEAR(centre.x, mean.x, 1e-4f);
    EXPECT_NEAR(centre.y, mean.y, 1e-4f);
    EXPECT_NEAR(centre.z, mean.z, 1e-4f);

    scene->SetOceanUseFramebufferForRefraction(true);
    EXPECT_TRUE(scene->GetOceanUseFramebufferForRefraction());
    EXPECT_EQ(attributes->GetRefractionRenderMap(), nullptr);
    scene->SetOceanUseFramebufferForRefraction(false);
    ASSERT_NE(attributes->GetRefractionRenderMap(), nullptr);
    EXPECT_EQ(attributes->GetRefractionRenderMap()->GetDesiredHeight(), 512);
    // A device that refracts from the frame buffer makes no refraction map.
    scene->SetOceanUseFramebufferForRefraction(true);
    kernel->GetGFXDevice()->SetCanRefractFromFramebuffer(true);
    ASSERT_TRUE(scene->CreateOcean(16, 1.0f, 8.0f));
    EXPECT_EQ(scene->GetOceanReflector()->GetReflectorAttributes()->GetRefractionRenderMap(), nullptr);
    // The fixture's teardown resets just the shader flags, so this device setting is put back
    // here.
    kernel->GetGFXDevice()->SetCanRefractFromFramebuffer(false);
}

// Ten frames of a 64 grid against the waves computed in this test from
// their definition with the same seed.
TEST_F(SceneOcean, WavesMatchTheirDefinition)
{
    uint32_t const seed = 20261214u;
    int const n = 64;
    float const tiling = 16.0f;
    float const unit = 1.5f;
    Vector3 const camera(3.3f, 4.0f, -5.7f);
    Scene *scene = NewSceneWithCamera("Waves", camera);
    scene->SetOceanWavesAmplitude(3.0f);
    scene->SetOceanWavesWindSpeed(0.5f);
    // Seeded directly before the creation, which is where the spectrum is drawn. Any draw in
    // between would shift the sequence away from the reference.
    SceneOceanRandom::SetSeed(seed);
    ASSERT_TRUE(scene->CreateOcean(uint16_t(n), unit, tiling));
    ReferenceOcean reference(n, tiling, seed);
    // The wave time a new ocean starts from. The heights at this moment are what the first frame
    // lays out.
    float time = 0.7853982f;
    std::vector<double> heights = reference.HeightsAt(time);
    float const dt = 1.0f / 30.0f;
    for (int frame = 1; frame <= 10; ++frame) {
        ASSERT_NO_FATAL_FAILURE(Frame(scene, dt));
        // The frame laid the previous step's heights; the worker then
        // computed the next ones.
        if (frame < 10) {
            // Time advances by the frame's length times the wind speed of 0.5, so by 1 / 60 a
            // frame. After ten frames the surface shows the state nine steps on, while the scene's
            // wave time is ten steps on, as the check after the loop expects.
            time = time + dt * 0.5f;
            heights = reference.HeightsAt(time);
        }
    }
    EXPECT_FLOAT_EQ(scene->GetOceanWaveTime(), time + dt * 0.5f);
    // The grid snapped under the camera to steps of twice the unit size.
    Vector3 const origin(camera.x - std::fmod(camera.x, 2.0f * unit), 0.0f,
                         camera.z - std::fmod(camera.z, 2.0f * unit));
    EXPECT_FLOAT_EQ(scene->GetOceanOrigin().x, origin.x);
    EXPECT_FLOAT_EQ(scene->GetOceanOrigin().z, origin.z);
    // The remainder of a negative number is negative in C++, so n is added before the second one.
    // The origin's -3 along Z is -2 units and becomes 62 for n = 64; the 3 along X becomes 2.
    auto const wrap = [n](float v) { return ((int(v) % n) + n) % n; };
    int const ox = wrap(origin.x / unit), oz = wrap(origin.z / unit);
    std::vector<Vector3> const p = Positions(scene);
    ASSERT_EQ(p.size(), size_t(n) * n);
    int moving = 0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            float const x = ReferenceGridAxis(i, n).position * unit,
                        z = ReferenceGridAxis(j, n).position * unit;
            double const distance = std::sqrt(double(camera.x - origin.x - x) * (camera.x - origin.x - x) +
                                              double(camera.y) * camera.y +
                                              double(camera.z - origin.z - z) * (camera.z - origin.z - z));
            // Waves fade with the full distance to the camera, its height included, and vanish at
            // 0.75 * 64 * 1.5 = 72. Straight below a camera 4 units up the factor is 1 - 4 / 72,
            // about 0.94. The distant outer ring is therefore flat.
            double const fade = std::max(0.0, 1.0 - distance / (0.75 * n * unit));
            // The height map is read at an offset that moves with the origin and wraps at its
            // edges. When the grid jumps with the camera, a wave stays where it was in the world.
            double const h = heights[((i + ox) % n) * n + (j + oz) % n];
            double const expected = (h - 0.5) * 3.0 * fade;
            ASSERT_NEAR(p[i * n + j].y, expected, 2e-3) << i << "," << j;
            if (std::fabs(expected) > 0.05)
                ++moving;
        }
    }
    // The comparison is not between flat surfaces.
    EXPECT_GT(moving, 200);
}

// The origin moves in steps of two units and rounds towards zero: -3.5 gives -2 and not -4. At a
// camera position of 1e20 the origin divided by the unit size is beyond the range of an int, and
// the heights must still be finite numbers.
TEST_F(SceneOcean, OriginSnapsToTwiceTheUnitSize)
{
    struct Case
    {
        float cameraX, unit, originX;
    };
    for (Case const c : {Case{-3.5f, 1.0f, -2.0f}, Case{3.5f, 1.0f, 2.0f}, Case{7.0f, 1.5f, 6.0f},
                         Case{0.4f, 1.0f, 0.0f}, Case{-1e20f, 1.0f, -1e20f}, Case{1e20f, 0.5f, 1e20f}}) {
        SCOPED_TRACE(c.cameraX);
        Scene *scene = NewSceneWithCamera("Snap", Vector3(c.cameraX, 1.0f, 0.0f));
        ASSERT_TRUE(scene->CreateOcean(8, c.unit, 4.0f));
        ASSERT_NO_FATAL_FAILURE(Frame(scene, 0.1f));
        EXPECT_FLOAT_EQ(scene->GetOceanOrigin().x, c.originX);
        for (Vector3 const &p : Positions(scene))
            ASSERT_TRUE(std::isfinite(p.y));
    }
}

// Amplitude 0 flattens the surface at once and the same value again does
// nothing; a wind speed of 0 stops time and the updater; amplitude 0 still
// feeds it.
TEST_F(SceneOcean, AmplitudeAndWindSpeed)
{
    Scene *scene = NewSceneWithCamera("Calm", Vector3(0.0f, 1.0f, 0.0f));
    ASSERT_TRUE(scene->CreateOcean(32, 1.0f, 8.0f));
    for (int i = 0; i < 3; ++i)
        ASSERT_NO_FATAL_FAILURE(Frame(scene, 0.1f));
    auto const anyHeight = [&] {
        for (Vector3 const &p : Positions(scene))
            if (p.y != 0.0f)
                return true;
        return false;
    };
    ASSERT_TRUE(anyHeight());
    scene->SetOceanWavesAmplitude(0.0f);
    EXPECT_FALSE(anyHeight());
    GFXVertexBuffer *vb = scene->GetOceanVertexBuffer();
    ASSERT_TRUE(vb->Lock(GFXVertexBuffer::kLockWrite, 0, 0, GFXVertexBuffer::kLockOptionNone));
    // A height planted by hand as a marker. Setting the amplitude to 0 again must leave it, which
    // shows that the setter returned without flattening a second time. The marker goes on to show
    // that neither update below rewrites the vertices.
    vb->SetPosition(100, 0.0f, 5.0f, 0.0f);
    vb->Unlock();
    scene->SetOceanWavesAmplitude(0.0f);
    EXPECT_TRUE(anyHeight());

    // Hold the worker so that queued scenes stay busy.
    SceneOceanUpdater *updater = kernel->GetSceneOceanUpdater();
    // Pausing is a request that the worker answers in its own time, so the test waits until it is
    // confirmed. Without the pause the worker could finish before IsOceanBusy is read.
    updater->SetWantPause();
    auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!updater->IsPaused() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(updater->IsPaused());
    scene->SetOceanWavesWindSpeed(0.0f);
    float const time = scene->GetOceanWaveTime();
    scene->UpdateOcean(0.5f);
    EXPECT_EQ(scene->GetOceanWaveTime(), time);
    EXPECT_FALSE(scene->IsOceanBusy());
    EXPECT_TRUE(anyHeight());
    scene->SetOceanWavesWindSpeed(0.2f);
    scene->UpdateOcean(0.5f);
    EXPECT_TRUE(scene->IsOceanBusy());
    EXPECT_TRUE(anyHeight());
    // Resumed first, because a paused worker would leave the queued scene busy.
    updater->Resume();
    updater->Flush();
}

// Queries blend the four vertices around the point through the grid's
// layout; on or past the edge they give the mean height.
TEST_F(SceneOcean, HeightQueries)
{
    Scene *scene = NewSceneWithCamera("Query", Vector3(0.5f, 2.0f, 0.5f));
    scene->SetOceanWavesMeanHeight(10.0f);
    ASSERT_TRUE(scene->CreateOcean(32, 2.0f, 8.0f));
    for (int i = 0; i < 3; ++i)
        ASSERT_NO_FATAL_FAILURE(Frame(scene, 0.1f));
    std::vector<Vector3> const p = Positions(scene);
    Vector3 const origin = scene->GetOceanOrigin();
    for (uint32_t v :
         {uint32_t(1 + 32 * 1), uint32_t(16 + 32 * 16), uint32_t(9 + 32 * 20), uint32_t(30 + 32 * 2)}) {
        SCOPED_TRACE(v);
        EXPECT_NEAR(scene->GetOceanHeightAtPoint(origin.x + p[v].x, origin.z + p[v].z), 10.0f + p[v].y,
                    1e-4f);
        // Without shaders the vertices carry no normals, and the query answers straight up.
        EXPECT_EQ(scene->GetOceanNormalAtPoint(origin.x + p[v].x, origin.z + p[v].z).y, 1.0f);
    }
    // Halfway between two inner neighbours along X.
    uint32_t const a = 16 + 32 * 16, b = 16 + 32 * 17;
    EXPECT_NEAR(scene->GetOceanHeightAtPoint(origin.x + (p[a].x + p[b].x) / 2, origin.z + p[a].z),
                10.0f + (p[a].y + p[b].y) / 2, 1e-4f);
    // Halfway along Z, at the centre of an inner cell (the mean of its
    // four corners) and halfway between two neighbours where the grid is
    // spread twice as wide.
    struct Between
    {
        uint32_t iLow, iHigh; // corners giving x and z
        std::vector<uint32_t> aCorners;
    } const between[] = {
        {16 + 32 * 16, 17 + 32 * 16, {16 + 32 * 16, 17 + 32 * 16}},
        {16 + 32 * 16, 17 + 32 * 17, {16 + 32 * 16, 17 + 32 * 16, 16 + 32 * 17, 17 + 32 * 17}},
        {9 + 32 * 4, 9 + 32 * 5, {9 + 32 * 4, 9 + 32 * 5}},
    };
    for (Between const &c : between) {
        float mean = 0.0f;
        for (uint32_t corner : c.aCorners)
            mean += p[corner].y / float(c.aCorners.size());
        EXPECT_NEAR(scene->GetOceanHeightAtPoint(origin.x + (p[c.iLow].x + p[c.iHigh].x) / 2,
                                                 origin.z + (p[c.iLow].z + p[c.iHigh].z) / 2),
                    10.0f + mean, 1e-4f)
            << c.iLow << " to " << c.iHigh;
    }
    // Queries reach half the grid size times the unit, 32 here, even though stretched vertices lie
    // further out. The edge itself counts as outside, so the comparison with the mean height is
    // exact.
    float const e = 16 * 2.0f;
    for (float x : {origin.x + e, origin.x - e, origin.x + 2 * e})
        EXPECT_EQ(scene->GetOceanHeightAtPoint(x, origin.z), 10.0f);
    EXPECT_EQ(scene->GetOceanHeightAtPoint(origin.x, origin.z + e), 10.0f);
    // Just inside the edge the lookup stays on the grid.
    EXPECT_TRUE(std::isfinite(scene->GetOceanHeightAtPoint(origin.x + e - 1e-3f, origin.z - e + 1e-3f)));
    // No query leaves the surface's buffer locked.
    EXPECT_FALSE(scene->GetOceanVertexBuffer()->IsLockedForReading());
    scene->GetOceanNormalAtPoint(origin.x + p[a].x, origin.z + p[a].z);
    EXPECT_FALSE(scene->GetOceanVertexBuffer()->IsLockedForReading());
}

// The device's shading changing makes the surface again in the other form,
// with its foam map.
TEST_F(SceneOcean, CapabilityChangeRemakesTheOcean)
{
    Scene *scene = NewSceneWithCamera("Switch", Vector3(0.0f, 3.0f, 0.0f));
    ASSERT_TRUE(scene->CreateOcean(16, 1.0f, 8.0f));
    auto *foam = static_cast<GFXTexture *>(
        kernel->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeTexture));
    ASSERT_NE(foam, nullptr);
    scene->SetOceanFoamMap(foam);
    // The scene keeps the texture alive from here on, so the pointer can still be compared after
    // each remake.
    foam->Release();
    GFXVertexBuffer const *before = scene->GetOceanVertexBuffer();
    UseShaders(true);
    // The change of form happens during the next update, not when the device setting changes.
    ASSERT_NO_FATAL_FAILURE(Frame(scene, 0.1f));
    ASSERT_TRUE(scene->HasOcean());
    EXPECT_NE(scene->GetOceanVertexBuffer(), before);
    EXPECT_TRUE(scene->GetOceanVertexBuffer()->HasNormalInfos());
    EXPECT_NE(scene->GetOceanNormalMap(), nullptr);
    EXPECT_EQ(scene->GetOceanFoamMap(), foam);
    UseShaders(false);
    ASSERT_NO_FATAL_FAILURE(Frame(scene, 0.1f));
    EXPECT_TRUE(scene->GetOceanVertexBuffer()->HasColorInfos());
    EXPECT_EQ(scene->GetOceanNormalMap(), nullptr);
    EXPECT_EQ(scene->GetOceanFoamMap(), foam);
    // Destroying the ocean drops the foam map, whereas the two remakes above carried it over to
    // the new surface.
    scene->DestroyOcean(false);
    EXPECT_EQ(scene->GetOceanFoamMap(), nullptr);
}

// The values of the section the surface is laid out with.
struct OceanSurfaceValues
{
    float unit = 0.75f, tiling = 12.0f, windX = 0.6f, windY = 0.8f;
};

// The settings section of a given version, every value distinct.
RecordBytes OceanSection(uint8_t version, uint8_t hasOcean, std::string const &foam,
                         OceanSurfaceValues const &v = {})
{
    RecordBytes b;
    // The order of these writes is the file layout. The vector packs three settings: the origin's
    // x, the mean height as its y, and the origin's z. The grid size, unit size, amplitude, tiling
    // and wind speed follow.
    b.Begin().U8(hasOcean).Vec3(1.5f, -2.0f, 3.5f).U16(16).F32(v.unit).F32(1.25f).F32(v.tiling).F32(0.3f);
    b.F32(v.windX)
        .F32(v.windY)
        .U32(0x11223344u)
        .U32(0x55667788u)
        .F32(0.07f)
        .F32(0.11f)
        .F32(0.13f)
        .F32(500.0f);
    b.F32(0.06f).F32(0.35f).F32(5.0f).F32(0.2f).Str(foam);
    // Fields added over time sit after the foam name, each present from one version on: the
    // reflector offset from 33, the depth attenuation from 36 and a flag word from 40, whose
    // lowest bit is the fog setting.
    if (version > 32)
        b.F32(0.4f);
    if (version > 35)
        b.F32(0.9f);
    if (version > 39)
        b.U16(0x1);
    return b.End();
}

class SceneOceanSection : public SceneOcean
{
protected:
    // False means that the file could not be opened, that the reader refused the section, or that
    // the file reports an error afterwards. The name ocean.bin matters, as a later test looks for
    // it in the warnings.
    bool LoadSection(Scene *scene, RecordBytes const &bytes, uint8_t version)
    {
        std::string const path = oFolder.Put("ocean.bin", bytes.String());
        File file;
        if (!file.OpenForLoad(path.c_str(), true))
            return false;
        return OceanSectionAccess::Load(scene, file, version) && !file.HasError();
    }

    std::string SaveSection(Scene *scene)
    {
        std::string const path = oFolder / "saved.bin";
        File file;
        EXPECT_TRUE(file.OpenForSave(path.c_str(), true));
        EXPECT_TRUE(OceanSectionAccess::Save(scene, file));
        // Closed before the file is read back by path, so that what was written has reached it.
        EXPECT_TRUE(file.Close());
        return TestSupport::ReadWholeFile(path);
    }

    TestSupport::TempFolder oFolder;
};

TEST_F(SceneOceanSection, ReadsEveryVersionAndWritesTheCurrentOne)
{
    struct Case
    {
        uint8_t version;
        float offset, depth;
        bool receiveFog;
    };
    for (Case const c :
         {Case{31, -1.0f, -1.0f, false}, Case{32, -1.0f, -1.0f, false}, Case{35, 0.4f, -1.0f, false},
          Case{39, 0.4f, 0.9f, false}, Case{42, 0.4f, 0.9f, true}}) {
        SCOPED_TRACE(int(c.version));
        Scene *scene = NewScene("Section");
        // Values the older versions leave as they were.
        scene->SetOceanReflectorOffset(-1.0f);
        scene->SetOceanDepthAttenuationFactor(-1.0f);
        ASSERT_TRUE(LoadSection(scene, OceanSection(c.version, 1, ""), c.version));
        EXPECT_TRUE(scene->HasOcean());
        EXPECT_EQ(scene->GetOceanGridSize(), 16);
        EXPECT_FLOAT_EQ(scene->GetOceanUnitSize(), 0.75f);
        EXPECT_FLOAT_EQ(scene->GetOceanWavesTiling(), 12.0f);
        EXPECT_FLOAT_EQ(scene->GetOceanWavesAmplitude(), 1.25f);
        EXPECT_FLOAT_EQ(scene->GetOceanWavesWindSpeed(), 0.3f);
        EXPECT_FLOAT_EQ(scene->GetOceanWind().y, 0.8f);
        EXPECT_FLOAT_EQ(scene->GetOceanOrigin().z, 3.5f);
        EXPECT_FLOAT_EQ(scene->GetOceanWavesMeanHeight(), -2.0f);
        EXPECT_EQ(scene->GetOceanReflectionColor().GetR8G8B8A8(), 0x11223344u);
        EXPECT_EQ(scene->GetOceanUnderwaterFogColor().GetR8G8B8A8(), 0x55667788u);
        EXPECT_EQ(scene->GetOceanReflector()->GetReflectorAttributes()->GetRefractionFogColor().GetR8G8B8A8(),
                  0x55667788u);
        EXPECT_FLOAT_EQ(scene->GetOceanFullReflectionDistance(), 500.0f);
        EXPECT_FLOAT_EQ(scene->GetOceanFoamMapTiling(), 0.35f);
        EXPECT_FLOAT_EQ(scene->GetOceanFresnelBias(), 0.2f);
        EXPECT_FLOAT_EQ(scene->GetOceanReflectorOffset(), c.offset);
        EXPECT_FLOAT_EQ(scene->GetOceanDepthAttenuationFactor(), c.depth);
        EXPECT_EQ(scene->GetOceanReceiveFog(), c.receiveFog);
        // The section is written in the current layout, so the bytes can match the input only for
        // a case of that version.
        if (c.version == Scene::kFileVersion) {
            EXPECT_EQ(SaveSection(scene), OceanSection(c.version, 1, "").String());
        }
    }
}

// Settings without an ocean restore everything, the foam map included,
// and make no ocean; a foam map that cannot be had is named in a warning.
TEST_F(SceneOceanSection, NoOceanAndTheFoamMap)
{
    Scene *scene = NewScene("Settings");
    ASSERT_TRUE(LoadSection(scene, OceanSection(42, 0, "Textures/Foam"), 42));
    EXPECT_FALSE(scene->HasOcean());
    EXPECT_FLOAT_EQ(scene->GetOceanFresnelPower(), 5.0f);
    ASSERT_NE(scene->GetOceanFoamMap(), nullptr);
    EXPECT_STREQ(scene->GetOceanFoamMap()->GetNameForSave().GetBuffer(), "Textures/Foam");
    EXPECT_EQ(SaveSection(scene), OceanSection(42, 0, "Textures/Foam").String());

    Scene *refused = NewScene("Refused");
    ASSERT_TRUE(LoadSection(refused, OceanSection(42, 0, "../Outside"), 42));
    EXPECT_EQ(refused->GetOceanFoamMap(), nullptr);
    EXPECT_EQ(CountLines('W', 3, "Could not load ocean foam texture"), 1);
    EXPECT_FLOAT_EQ(refused->GetOceanFresnelPower(), 5.0f);
    // The bytes equal a section with an empty name, so the values stored after the refused name
    // were read as well and the name itself was not kept.
    EXPECT_EQ(SaveSection(refused), OceanSection(42, 0, "").String());
}

// Loading is all or nothing: a section that ends too early fails and leaves each setting checked
// here at its earlier value, even those whose bytes came before the cut.
TEST_F(SceneOceanSection, ASectionCutShortFails)
{
    Scene *scene = NewScene("Cut");
    RecordBytes bytes = OceanSection(42, 1, "");
    std::string cut = bytes.String();
    // The section says it is 20 bytes long.
    cut[0] = 20;
    cut[1] = cut[2] = cut[3] = 0;
    std::string const path = oFolder.Put("cut.bin", cut);
    // What was there before the section stays.
    scene->SetOceanWavesMeanHeight(7.0f);
    scene->SetOceanFresnelPower(3.0f);
    scene->SetOceanReceiveFog(true);
    File file;
    ASSERT_TRUE(file.OpenForLoad(path.c_str(), true));
    EXPECT_FALSE(OceanSectionAccess::Load(scene, file, 42));
    EXPECT_FALSE(scene->HasOcean());
    EXPECT_EQ(scene->GetOceanOrigin().x, 0.0f);
    EXPECT_EQ(scene->GetOceanWavesMeanHeight(), 7.0f);
    // From here on, the values not set above are those a new scene starts with, and the next test
    // expects the same ones as replacements.
    EXPECT_EQ(scene->GetOceanGridSize(), 128);
    EXPECT_EQ(scene->GetOceanUnitSize(), 1.0f);
    EXPECT_EQ(scene->GetOceanWavesTiling(), 4.0f);
    EXPECT_EQ(scene->GetOceanWavesAmplitude(), 2.0f);
    EXPECT_FLOAT_EQ(scene->GetOceanWind().x, 0.70710677f);
    EXPECT_EQ(scene->GetOceanFresnelPower(), 3.0f);
    EXPECT_EQ(scene->GetOceanReflectionColor().GetR8G8B8A8(), 0xFFFFFF7Fu);
    EXPECT_TRUE(scene->GetOceanReceiveFog());
}

// A file's spacing or period that is not a positive distance, or a wind
// that is not a number, keeps the value before with a warning naming the
// file; no wind at all is a calm sea. Either way the waves stay numbers.
TEST_F(SceneOceanSection, ValuesTheSurfaceCannotUse)
{
    struct Case
    {
        char const *name;
        OceanSurfaceValues read;
        float unit, tiling, windX;
        char const *warning;
        bool calm;
    };
    float const nan = std::nanf("");
    float const inf = std::numeric_limits<float>::infinity();
    for (Case const c : {
             // Each case lists the values in the file, then the unit size, tiling and wind the
             // scene must end up with. Replaced values are a new scene's own: 1 for the unit size,
             // 4 for the tiling and 0.70710677 for the wind.
             Case{"no wind", {0.75f, 12.0f, 0.0f, 0.0f}, 0.75f, 12.0f, 0.0f, nullptr, true},
             Case{"zero unit", {0.0f, 12.0f, 0.6f, 0.8f}, 1.0f, 12.0f, 0.6f, "ocean unit size", false},
             Case{"negative unit", {-2.0f, 12.0f, 0.6f, 0.8f}, 1.0f, 12.0f, 0.6f, "ocean unit size", false},
             Case{"zero tiling", {0.75f, 0.0f, 0.6f, 0.8f}, 0.75f, 4.0f, 0.6f, "ocean waves tiling", false},
             Case{
                 "infinite tiling", {0.75f, inf, 0.6f, 0.8f}, 0.75f, 4.0f, 0.6f, "ocean waves tiling", false},
             Case{"wind not a number",
                  {0.75f, 12.0f, nan, 0.8f},
                  0.75f,
                  12.0f,
                  0.70710677f,
                  "ocean wind",
                  false},
         }) {
        SCOPED_TRACE(c.name);
        Scene *scene = NewSceneWithCamera("Odd", Vector3(1.0f, 4.0f, 2.0f));
        // The log holds lines from earlier cases too, so counting starts after them.
        size_t const linesBefore = Lines().size();
        ASSERT_TRUE(LoadSection(scene, OceanSection(42, 1, "", c.read), 42));
        EXPECT_EQ(scene->GetOceanUnitSize(), c.unit);
        EXPECT_EQ(scene->GetOceanWavesTiling(), c.tiling);
        EXPECT_FLOAT_EQ(scene->GetOceanWind().x, c.windX);
        int warnings = 0;
        std::vector<LogLine> const lines = Lines();
        for (size_t i = linesBefore; i < lines.size(); ++i)
            if (lines[i].level == 'W' && lines[i].text.find("ocean.bin") != std::string::npos)
                warnings +=
                    c.warning != nullptr && lines[i].text.find(c.warning) != std::string::npos ? 1 : 100;
        EXPECT_EQ(warnings, c.warning != nullptr ? 1 : 0);
        ASSERT_TRUE(scene->HasOcean());
        for (int i = 0; i < 3; ++i)
            ASSERT_NO_FATAL_FAILURE(Frame(scene, 0.1f));
        EXPECT_TRUE(std::isfinite(scene->GetOceanOrigin().x));
        bool anyHeight = false;
        for (Vector3 const &p : Positions(scene)) {
            ASSERT_TRUE(std::isfinite(p.y));
            anyHeight = anyHeight || p.y != 0.0f;
        }
        // With no wind the spectrum must be empty and not the result of a division by a zero
        // speed, so the sea is flat. In the other cases at least one vertex has to move.
        EXPECT_EQ(anyHeight, !c.calm);
    }
}

// A copied scene has its own ocean made from the source's, with the
// amplitude through its setter and the fog in its reflector.
TEST_F(SceneOcean, CopyMakesTheOcean)
{
    Scene *source = NewSceneWithCamera("Source", Vector3(0.0f, 3.0f, 0.0f));
    ASSERT_TRUE(source->CreateOcean(32, 0.5f, 6.0f));
    GFXColor fog;
    fog.SetR8G8B8A8(0x0A0B0C0Du);
    source->SetOceanUnderwaterFogColor(fog);
    source->SetOceanUnderwaterFogDensity(0.25f);
    source->SetOceanWavesAmplitude(0.0f);
    Scene *copy = NewScene("Copy");
    // The target already has a smaller ocean with moving waves, so the copy must replace the grid
    // and also end up flat, as the source's amplitude of 0 demands.
    ASSERT_TRUE(copy->CreateOcean(8, 1.0f, 4.0f));
    for (int i = 0; i < 2; ++i)
        ASSERT_NO_FATAL_FAILURE(Frame(copy, 0.1f));
    ASSERT_TRUE(copy->Copy(*source));
    ASSERT_TRUE(copy->HasOcean());
    EXPECT_NE(copy->GetOceanVertexBuffer(), source->GetOceanVertexBuffer());
    EXPECT_EQ(copy->GetOceanGridSize(), 32);
    EXPECT_FLOAT_EQ(copy->GetOceanUnitSize(), 0.5f);
    EXPECT_FLOAT_EQ(copy->GetOceanWavesTiling(), 6.0f);
    EXPECT_EQ(copy->GetOceanWavesAmplitude(), 0.0f);
    ObjectReflectorAttributes *attributes = copy->GetOceanReflector()->GetReflectorAttributes();
    EXPECT_EQ(attributes->GetRefractionFogColor().GetR8G8B8A8(), 0x0A0B0C0Du);
    EXPECT_EQ(attributes->GetRefractionClearColor().GetR8G8B8A8(), 0x0A0B0C0Du);
    EXPECT_FLOAT_EQ(attributes->GetRefractionFogDensity(), 0.25f);
    for (Vector3 const &p : Positions(copy))
        ASSERT_EQ(p.y, 0.0f);
    // A source without an ocean leaves none.
    Scene *plain = NewScene("Plain");
    ASSERT_TRUE(copy->Copy(*plain));
    EXPECT_FALSE(copy->HasOcean());
}

// The scene file keeps the ocean through a save and a load, byte for byte.
TEST_F(SceneOcean, SceneFileRoundTrip)
{
    TestSupport::TempFolder folder;
    kernel->SetWorkPath((folder.Path() + "/").c_str());
    // Writing this file creates the Scenes folder, where a save with an empty path puts the scene
    // under its name.
    folder.Put("Scenes/.keep");
    Scene *scene = NewSceneWithCamera("Sea", Vector3(2.0f, 5.0f, 1.0f));
    scene->SetOceanWavesMeanHeight(-1.5f);
    scene->SetOceanFresnelPower(3.0f);
    scene->SetOceanReceiveFog(true);
    ASSERT_TRUE(scene->CreateOcean(32, 2.0f, 10.0f));
    ASSERT_NO_FATAL_FAILURE(Frame(scene, 0.1f));
    // A scene loaded without sectors is sectorized: the first save holds
    // them already so that the bytes can match.
    ASSERT_TRUE(scene->GetSectorManager()->Sectorize());
    ASSERT_TRUE(scene->Save(""));
    std::string const first = TestSupport::ReadWholeFile(folder / "Scenes/Sea.scn");

    Scene *loaded = NewScene("Sea");
    ASSERT_TRUE(loaded->Load());
    EXPECT_TRUE(loaded->HasOcean());
    EXPECT_EQ(loaded->GetOceanGridSize(), 32);
    EXPECT_FLOAT_EQ(loaded->GetOceanWavesMeanHeight(), -1.5f);
    EXPECT_FLOAT_EQ(loaded->GetOceanOrigin().x, scene->GetOceanOrigin().x);
    EXPECT_TRUE(loaded->GetOceanReceiveFog());
    // Saved under another path, so the second result can be compared with the first, which was
    // read before the load.
    ASSERT_TRUE(loaded->Save((folder / "again.scn").c_str()));
    EXPECT_EQ(TestSupport::ReadWholeFile(folder / "again.scn"), first);
}

} // namespace

} // namespace Tovarin::EngineCore::KernelTest
