#pragma once

// Clips for the animation package tests of both faces: a clip the resource
// factory names, whose channels each have one track keyed at its first and
// last key frame, set in a bank under a number.

#include "files/ResourceFactory.h"
#include "object/AnimBank.h"
#include "object/AnimClip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tovarin::EngineCore::AnimationClipTestSupport {

struct ClipChannel
{
    char const *pName;
    AnimTrack::Type eTrack;
};

// The clip's name; empty when the factory made none.
inline std::string AddTemporaryClip(ResourceFactory *factory, AnimBank *bank, uint32_t number, uint32_t first,
                                    uint32_t last, std::vector<ClipChannel> const &channels)
{
    auto *clip = static_cast<AnimClip *>(factory->CreateTemporaryResource(Resource::kTypeAnimClip));
    EXPECT_NE(clip, nullptr);
    if (clip == nullptr)
        return std::string();
    std::string const name = clip->GetName().GetBuffer();
    for (ClipChannel const &c : channels) {
        clip->AddChannel(String(c.pName));
        AnimChannel *channel = clip->GetChannel(AnimChannel::ComputeID(String(c.pName)));
        channel->AddTrack(c.eTrack);
        AnimTrack *track = channel->GetTrack(c.eTrack);
        if (c.eTrack == AnimTrack::kTrackTypeRotation) {
            track->SetKeyType(AnimCurve::kKeyTypeQuaternion);
            track->AddKey(first, Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
            track->AddKey(last, Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
        } else {
            track->SetKeyType(AnimCurve::kKeyTypeVector3);
            track->AddKey(first, Vector3(0.0f, 0.0f, 0.0f));
            track->AddKey(last, Vector3(1.0f, 0.0f, 0.0f));
        }
    }
    clip->ComputeKeyFrameRange();
    bank->SetClip(number, clip);
    clip->Release();
    return name;
}

} // namespace Tovarin::EngineCore::AnimationClipTestSupport
