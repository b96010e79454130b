#pragma once

// Calls from the plug-in into the engine, through the engine API object
// that KVRX::__pKVRXEAPIMI points to, and the plug-in's small text helpers.

#include "script/plugin/KVRX.h"

#include <initializer_list>
#include <string>

using EngineMember = KVRX::AICallback KVRX::AIEngineAPI::*;

// Calls the engine function with the arguments; gives its first result, or
// nil when it wrote none or the engine never filled that member.
KVRX::AIVariable CallEngine(EngineMember member, std::initializer_list<KVRX::AIVariable> arguments);
// The same with an argument array.
KVRX::AIVariable CallEngine(EngineMember member, int count, KVRX::AIVariable const *arguments);

// The engine's current user (application.getCurrentUser), or nil.
KVRX::AIVariable GetCurrentUserVariable();

// Sends the event with 0 to 11 values to one AI model of the user, when the
// model has a handler of that name.
void SendEventImmediateToModel(int count, KVRX::AIVariable const *values, KVRX::AIVariable const &user,
                               KVRX::AIVariable const &model, KVRX::AIVariable const &event);
// The same to every AI model of the user, in the user's model order.
void SendEventImmediateToAllModels(KVRX::AIVariable const *values, int count, KVRX::AIVariable const &user,
                                   KVRX::AIVariable const &event);

// The text, with its terminator, in the plug-in's string pool, as a string
// variable (nil when the text is null or does not fit the pool).
KVRX::AIVariable CopyStringToPool(char const *text);
// The decimal text of a signed 32-bit integer.
std::string IntToString(int n);
