#pragma once

// The container variables whose storage scripts reach through the handles
// that getAIVariable hands out: "tList", a table of the numbers 1 and 2;
// "hMap", a hash table of one entry "k" = 3; and "xDoc", an XML variable
// (its instance gives it the root element "xml").

#include "foundation/String.h"
#include "script/AIModel.h"
#include "script/AIVariable.h"

namespace TestSupport {

inline void AddContainerVariables(Tovarin::EngineCore::AIModel *model)
{
    using Tovarin::EngineCore::AIVariable;
    using Tovarin::EngineCore::String;
    auto add = [model](char const *name, AIVariable::Type type) -> AIVariable & {
        model->AddVariable(String(name));
        AIVariable &value = model->GetVariable(String(name))->GetInitialValue();
        value.SetType(type);
        return value;
    };
    AIVariable number;
    AIVariable::Table *list = add("tList", AIVariable::eTypeTable).GetTableValue();
    for (float n : {1.0f, 2.0f}) {
        number.SetNumberValue(n);
        list->Add(number);
    }
    number.SetNumberValue(3.0f);
    add("hMap", AIVariable::eTypeHashTable).GetHashTableValue()->Add(String("k"), number);
    add("xDoc", AIVariable::eTypeXMLObject);
}

} // namespace TestSupport
