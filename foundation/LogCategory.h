#pragma once

namespace Tovarin::EngineCore::LogCategory {

// The log's numbered slots as the engine uses them. The kernel registers the
// names of 1 to 10; the player client's slots stay unnamed.
constexpr int kNone = 0;
constexpr int kDebug = 1;
constexpr int kRendering = 2;
constexpr int kLoadSave = 3;
constexpr int kImport = 4;
constexpr int kScripting = 5;
constexpr int kGame = 6;
constexpr int kSound = 7;
constexpr int kExport = 8;
constexpr int kEditor = 9;
constexpr int kNetwork = 10;

// Packs, HTTP traffic and player environments.
constexpr int kClientTraffic = 102;
constexpr int kClientSystem = 110;
// Client options and the configuration table.
constexpr int kClientApplication = 113;
constexpr int kClientGraphics = 114;
// Network configurations.
constexpr int kClientConfiguration = 115;
// Sockets, QMBIN and the game session's network calls.
constexpr int kClientNetwork = 116;

} // namespace Tovarin::EngineCore::LogCategory
