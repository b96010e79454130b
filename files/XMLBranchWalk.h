#pragma once

#include "files/XMLNode.h"
#include "foundation/Array.h"
#include "foundation/WorkList.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// Visits the nodes below a node in document order (each node before its
// children, a child's whole branch before the next child), keeping the way
// back in a list of its own instead of on the call stack: a branch of any
// depth that memory holds can be walked. The branch must not change while
// it is walked.
class XMLBranchWalk
{
public:
    explicit XMLBranchWalk(XMLNode const &top) { bFailed = !WorkListPush(aFrames, Frame{&top, 0}); }

    // The next node, or null at the end, or when the list could not grow
    // (then Failed() tells, and the rest of the branch is not visited).
    XMLNode *Next()
    {
        while (!aFrames.IsEmpty() && !bFailed) {
            Frame &frame = aFrames.GetLast();
            if (frame.iNext >= frame.pNode->GetChildCount()) {
                aFrames.RemoveLast();
                continue;
            }
            XMLNode *node = frame.pNode->GetChild(frame.iNext++);
            if (!WorkListPush(aFrames, Frame{node, 0})) {
                bFailed = true;
                return nullptr;
            }
            return node;
        }
        return nullptr;
    }

    bool Failed() const { return bFailed; }

private:
    struct Frame
    {
        XMLNode const *pNode;
        uint32_t iNext;
    };

    Array<Frame> aFrames;
    bool bFailed = false;
};

} // namespace Tovarin::EngineCore
