#pragma once
// Fixture of tests that run the real online race scene against the in-process room service. The
// device under test is the game itself; the other racer is a LoopbackPeer that speaks the wire
// protocol the way another device's game would (joins, instantiates its car, announces it, streams,
// calls, leaves).

#include "support/RaceScene.h"

#include "engine/core/Dispatch.h"
#include "engine/net/client/LoopbackRooms.h"
#include "engine/net/client/NetView.h"
#include "engine/net/client/RoomService.h"
#include "game/content/scenes/RaceOnlineScene.h"
#include "game/online/RoomNetworkManager.h"
#include "game/progress/ListMapAndCar.h"
#include "game/race/GameManager.h"
#include "game/race/RaceManager.h"

#include <functional>
#include <string>

namespace qv::test {

class OnlineRace : public RaceScene {
protected:
    /// What the online scene says when it connects: major version 1, the scene's build index 3.
    static constexpr const char* kGameVersion = "1.3";
    static constexpr const char* kModeGame = "QuorvelTypeGame0SizeRoom2";

    void SetUp() override {
        RaceScene::SetUp();
        RoomService::Reset();
        Dispatch::Clear();
        RoomService::UseLoopback(&rooms);
    }
    void TearDown() override {
        Scene::Clear();
        RoomService::Reset();
        Dispatch::Clear();
        RaceScene::TearDown();
    }

    static game::GameManager& Gm() { return *game::GameManager::Instance.get(); }
    static game::RaceManager& Rm() { return *game::RaceManager::Instance.get(); }
    static game::RoomNetworkManager& Roster() { return *game::RoomNetworkManager::Instance.get(); }

    /// Opens "RaceOnline" (it connects and matches by itself from its first frame).
    static void OpenOnline() { Scenes::LoadNow("RaceOnline"); }

    /// Runs frames until `done` holds (at most `maxFrames`); true when it did.
    static bool RunUntil(const std::function<bool()>& done, int maxFrames = 600) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done())
                return true;
            Step(1);
        }
        return done();
    }

    /// Another device, greeted, not yet in a room.
    LoopbackPeer& NewPeer(const std::string& name) {
        LoopbackPeer& p = rooms.AddPeer();
        p.Hello(name, kGameVersion);
        rooms.Deliver();
        return p;
    }
    /// The other device joins the open room (as its game's matchmaking would).
    void JoinGamesRoom(LoopbackPeer& p) {
        p.JoinRandom({{kModeGame, kModeGame}}, 2);
        rooms.Deliver();
    }
    /// The other device creates the room first, and, as its master, announces `map` with `laps`.
    void CreateRoomWithMap(LoopbackPeer& p, int map, int laps = 3) {
        p.CreateRoom(2, {{kModeGame, kModeGame}});
        rooms.Deliver();
        p.Call(game::kRaceManagerView, "HandleCreateMap", NetTarget::AllBuffered,
               {int32_t(map), int32_t(laps)});
        rooms.Deliver();
    }
    /// The other device spawns its car on `slot` and announces it, as its race controller does.
    int SpawnPeerCar(LoopbackPeer& p, int slot, const std::string& name) {
        const std::string car = Rm().listMapAndCar->listCar[0]->name;
        const int view = p.Instantiate("vehicles/" + car, Rm().StartPositions[static_cast<size_t>(slot)]);
        p.Call(view, "SetIDStartPositionAndSkin", NetTarget::AllBuffered,
               {int32_t(view), int32_t(slot), name, int32_t(0)});
        rooms.Deliver();
        return view;
    }
    /// The game creates the room; a peer joins and spawns its car on slot 1; runs until the race is
    /// on ("GO !" given). Returns the peer.
    LoopbackPeer& RaceAgainstPeer() {
        OpenOnline();
        EXPECT_TRUE(RunUntil([] { return RoomService::inRoom(); }));
        LoopbackPeer& p = NewPeer("Bob");
        JoinGamesRoom(p);
        peerCar = SpawnPeerCar(p, p.slot(), "Bob");
        EXPECT_TRUE(RunUntil([] { return Rm().isPlaying(); }, 900));
        return p;
    }
    /// Calls of `method` the peer has received.
    static int CallsReceived(const LoopbackPeer& p, std::string_view method) {
        int n = 0;
        for (const auto& c : p.calls())
            n += c.method == method;
        return n;
    }

    LoopbackRooms rooms;
    int peerCar = 0;
};

} // namespace qv::test
