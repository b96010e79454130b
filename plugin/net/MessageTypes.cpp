/*
 * Two maps in one shared registry, filled together at registration, answer lookups by name and by
 * id; a reset empties both and ends the life of every entry pointer handed out before.
 */
#include "plugin/net/MessageTypes.h"

#include <map>
#include <string>

namespace {

struct MessageTypeRecord
{
    std::string sModel;
    std::string sHandler;
    MessageTypes::Entry oEntry; // points into the two texts above
};

struct MessageTypeRegistry
{
    std::map<std::string, uint16_t> aByName;
    std::map<uint16_t, MessageTypeRecord> aByID;
    // Starts at 1 so that 0 can mean "not registered" in GetID.
    uint16_t iCounter = 1;
};

MessageTypeRegistry &Registry()
{
    static MessageTypeRegistry registry;
    return registry;
}

} // namespace

void MessageTypes::Reset() { Registry() = MessageTypeRegistry(); }

uint16_t MessageTypes::Register(char const *name, char const *model)
{
    MessageTypeRegistry &registry = Registry();
    uint16_t const id = registry.iCounter;
    std::string const typeName = name != nullptr ? name : "";
    registry.aByName[typeName] = id;
    // The record is filled in place in its map node, which later insertions do not move, so the
    // text pointers set below stay valid.
    MessageTypeRecord &record = registry.aByID[id];
    record.sModel = model != nullptr ? model : "";
    // A type "Chat" gets the handler "onRcvChat".
    record.sHandler = "onRcv" + typeName;
    record.oEntry.vModel.SetStringValue(record.sModel.c_str());
    record.oEntry.vHandler.SetStringValue(record.sHandler.c_str());
    registry.iCounter = static_cast<uint16_t>(id + 1);
    return id;
}

uint16_t MessageTypes::GetID(char const *name)
{
    auto const found = Registry().aByName.find(name != nullptr ? name : "");
    return found != Registry().aByName.end() ? found->second : 0;
}

MessageTypes::Entry const *MessageTypes::Find(uint16_t id)
{
    auto const found = Registry().aByID.find(id);
    return found != Registry().aByID.end() ? &found->second.oEntry : nullptr;
}
