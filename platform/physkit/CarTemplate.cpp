#include "platform/physkit/CarTemplate.h"

namespace PK {

CarTemplate::CarTemplate()
{
    auto lines = std::make_unique<CollisionObjectLineList>();
    m_lines = lines.get();
    m_combo.Add(std::move(lines));
}

void CarTemplate::SetBox(Vector3 centre, Vector3 halfSize)
{
    auto box = std::make_unique<CollisionObjectConvex>(centre, halfSize);
    m_box = box.get();
    m_combo.Add(std::move(box));
}

void CarTemplate::AddWheel(Wheel const &wheel)
{
    m_wheels.push_back(wheel);
    m_lines->AddLine(wheel.start, wheel.end);
}

} // namespace PK
