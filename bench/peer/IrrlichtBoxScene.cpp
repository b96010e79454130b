/*
 * Draws a set of placed, textured boxes through Irrlicht in a window of its own. Open creates the
 * device and turns the plain scene data into Irrlicht's mesh, light and camera, mirroring z on the
 * way; Frame then draws what Open left in the scene manager. The device and the pointers taken
 * from it sit in one Peer, which the destructor releases.
 */
#include "bench/peer/IrrlichtBoxScene.h"

#include <irrlicht/irrlicht.h>

#include <cmath>

namespace IrrlichtBoxScenes {

// Only the device is dropped by hand; driver and scene belong to it and die with it.
struct IrrlichtBoxScene::Peer
{
    irr::IrrlichtDevice *device = nullptr;
    irr::video::IVideoDriver *driver = nullptr;
    irr::scene::ISceneManager *scene = nullptr;
    irr::video::SColor background;
};

namespace {

// The z mirror S * M * S of a matrix: the entries with exactly one z row or
// column change sign.
irr::core::matrix4 MirrorZ(std::array<float, 16> const &m)
{
    irr::core::matrix4 out;
    // Entries 2, 6, 8, 9, 11 and 14 flip; entry 10 lies in both the z row and the z column and
    // keeps its sign. A translation z of 5 in entry 14 becomes -5.
    for (int k = 0; k < 16; ++k)
        out[k] = ((k / 4 == 2) != (k % 4 == 2)) ? -m[size_t(k)] : m[size_t(k)];
    return out;
}

} // namespace

IrrlichtBoxScene::~IrrlichtBoxScene()
{
    if (pPeer == nullptr)
        return;
    if (pPeer->device != nullptr) {
        pPeer->device->closeDevice();
        pPeer->device->run();
        pPeer->device->drop();
    }
    delete pPeer;
}

bool IrrlichtBoxScene::Open(BoxSceneData const &data)
{
    irr::SIrrlichtCreationParameters parameters;
    parameters.DriverType = irr::video::EDT_OPENGL;
    parameters.WindowSize = irr::core::dimension2d<irr::u32>(data.width, data.height);
    parameters.Bits = 32;
    parameters.ZBufferBits = 24;
    parameters.Vsync = false;
    parameters.LoggingLevel = irr::ELL_NONE;
    // Stored before the device is tried, so after a failure Frame finds a null device and returns,
    // and the destructor still frees the Peer.
    pPeer = new Peer;
    pPeer->device = irr::createDeviceEx(parameters);
    if (pPeer->device == nullptr)
        return false;
    irr::video::IVideoDriver *driver = pPeer->device->getVideoDriver();
    irr::scene::ISceneManager *scene = pPeer->device->getSceneManager();
    pPeer->driver = driver;
    pPeer->scene = scene;
    pPeer->background = irr::video::SColor(255, data.background[0], data.background[1], data.background[2]);

    // The first false makes Irrlicht copy the texels, so the const data is neither kept nor freed.
    irr::video::IImage *image = driver->createImageFromData(
        irr::video::ECF_R8G8B8, irr::core::dimension2d<irr::u32>(data.textureSide, data.textureSide),
        const_cast<uint8_t *>(data.textureRGB.data()), false, false);
    irr::video::ITexture *texture = driver->addTexture("checker", image);
    image->drop();

    // The box, mirrored: positions and normals flip z, and so does the
    // winding of every triangle.
    auto *buffer = new irr::scene::SMeshBuffer();
    for (BoxSceneData::Vertex const &v : data.vertices)
        buffer->Vertices.push_back(irr::video::S3DVertex(
            v.position[0], v.position[1], -v.position[2], v.normal[0], v.normal[1], -v.normal[2],
            irr::video::SColor(255, 255, 255, 255), v.uv[0], v.uv[1]));
    // Triangle 0, 1, 2 becomes 0, 2, 1. Testing i + 2 leaves out an incomplete last triangle and
    // copes with an empty list.
    for (size_t i = 0; i + 2 < data.indices.size(); i += 3) {
        buffer->Indices.push_back(data.indices[i]);
        buffer->Indices.push_back(data.indices[i + 2]);
        buffer->Indices.push_back(data.indices[i + 1]);
    }
    buffer->recalculateBoundingBox();
    buffer->Material.Lighting = true;
    buffer->Material.setTexture(0, texture);
    auto *mesh = new irr::scene::SMesh();
    mesh->addMeshBuffer(buffer);
    buffer->drop();
    mesh->recalculateBoundingBox();
    mesh->setHardwareMappingHint(irr::scene::EHM_STATIC);
    for (std::array<float, 16> const &model : data.models) {
        irr::core::matrix4 const placed = MirrorZ(model);
        // Only position and rotation are passed on; the node's scale stays 1, so the model
        // matrices must carry none.
        scene->addMeshSceneNode(mesh, nullptr, -1, placed.getTranslation(), placed.getRotationDegrees());
    }
    mesh->drop();

    irr::scene::ILightSceneNode *light = scene->addLightSceneNode();
    irr::video::SLight &lightData = light->getLightData();
    lightData.Type = irr::video::ELT_DIRECTIONAL;
    lightData.DiffuseColor = irr::video::SColorf(1.0f, 1.0f, 1.0f, 1.0f);
    lightData.AmbientColor = irr::video::SColorf(0.0f, 0.0f, 0.0f, 1.0f);
    lightData.SpecularColor = irr::video::SColorf(0.0f, 0.0f, 0.0f, 1.0f);
    // The peer's light looks down its +z: turned about x the other way, it
    // is the mirror of the player's.
    light->setRotation(irr::core::vector3df(-data.lightPitch * irr::core::RADTODEG, 0.0f, 0.0f));
    scene->setAmbientLight(irr::video::SColorf(0.0f, 0.0f, 0.0f, 1.0f));

    // Field of view, aspect and clip planes read back from the player's
    // projection.
    std::array<float, 16> const &p = data.projection;
    irr::scene::ICameraSceneNode *camera = scene->addCameraSceneNode(
        nullptr, irr::core::vector3df(0.0f, 0.0f, -data.eyeZ), irr::core::vector3df(0.0f, 0.0f, 0.0f));
    // p[5] is the cotangent of half the vertical angle: a value of 1 gives 90 degrees.
    camera->setFOV(2.0f * std::atan(1.0f / p[5]));
    camera->setAspectRatio(p[5] / p[0]);
    // With near 1 and far 3, p[10] is -2 and p[14] is -3: this line gives -3 / -3 = 1 and the next
    // -3 / -1 = 3.
    camera->setNearValue(p[14] / (p[10] - 1.0f));
    camera->setFarValue(p[14] / (p[10] + 1.0f));
    return true;
}

void IrrlichtBoxScene::Frame(bool present)
{
    if (pPeer == nullptr || pPeer->device == nullptr)
        return;
    pPeer->device->run();
    pPeer->driver->beginScene(true, true, pPeer->background);
    pPeer->scene->drawAll();
    // Without the swap the finished frame stays in the back buffer, where the caller can still
    // read it.
    if (present)
        pPeer->driver->endScene();
}

} // namespace IrrlichtBoxScenes
