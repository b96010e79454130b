// The peer side of the player's box-frame benchmark: the same boxes, light,
// camera and texture drawn by Irrlicht 1.8. Irrlicht's headers do not build
// as C++20, so its calls sit in a file of their own behind this plain
// interface.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace IrrlichtBoxScenes {

// A scene in the player's right-handed space; the peer mirrors z into its
// own left-handed space.
struct BoxSceneData
{
    struct Vertex
    {
        float position[3];
        float normal[3];
        float uv[2];
    };
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    // Column-major model matrices, translation in entries 12 to 14.
    std::vector<std::array<float, 16>> models;
    // The player camera's OpenGL projection; the camera stands at (0, 0,
    // eyeZ) looking down -z.
    std::array<float, 16> projection{};
    float eyeZ = 0.0f;
    // The directional light looks down -z turned by this angle about x.
    float lightPitch = 0.0f;
    uint32_t width = 0;
    uint32_t height = 0;
    // Square texture, three bytes a texel, rows from the top.
    uint32_t textureSide = 0;
    std::vector<uint8_t> textureRGB;
    uint8_t background[3] = {0, 0, 0};
};

class IrrlichtBoxScene
{
public:
    IrrlichtBoxScene() = default;
    ~IrrlichtBoxScene();
    IrrlichtBoxScene(IrrlichtBoxScene const &) = delete;
    IrrlichtBoxScene &operator=(IrrlichtBoxScene const &) = delete;

    // Opens a window with an OpenGL context and builds the scene; false
    // when no device opens.
    bool Open(BoxSceneData const &data);
    // One frame: clear, draw every node, and with `present` the buffer
    // swap that ends it.
    void Frame(bool present);

private:
    struct Peer;
    Peer *pPeer = nullptr;
};

} // namespace IrrlichtBoxScenes
