// The online race on the in-process room service: matchmaking into one room, start slots, the map the
// master announces, the cars' calls, the start once the roster is full, racers who leave, and the end
// of the race with one final ranking per device.

#include "OnlineFixture.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiRect.h"
#include "game/content/Catalogue.h"
#include "game/content/scenes/RaceOfflineScene.h"
#include "game/kit/BaseController.h"
#include "game/online/NetworkRigidbody.h"
#include "game/online/NetworkSmoothing.h"
#include "game/online/RaceOnline.h"
#include "game/online/ReceivedValues.h"
#include "game/online/ShowStatusNetworkRoom.h"
#include "game/progress/PrefKeys.h"
#include "game/race/Player.h"
#include "game/race/RaceRecorder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <limits>

namespace qv::game {
namespace {

// Drives the real online race scene against an in-process room service, with scripted peers
// standing in for other devices. A peer's action is queued, rooms.Deliver() carries it across, and
// Step() runs the frames in which the game reacts, so a check made before both have happened sees
// the old state. Results are read from the roster, the race and game managers, the saved
// preferences and the captured log. The helpers here look up cars on the game's side, while the
// peer's received calls show what this device sent.
class OnlineRaceTest : public test::OnlineRace {
protected:
    // Returns null until this device's car has entered the roster, which is why tests poll it with
    // RunUntil before using it. Roster entries can be empty while racers are awaited, hence the
    // check on p.
    static Player* OwnRacer() {
        for (const auto& p : Roster().listPlayer)
            if (p && p->isMainPlayer)
                return p.get();
        return nullptr;
    }
    // Gives null both when no view has that id and when the object carries no Player. Most callers
    // dereference the result directly, so call it after the peer's car has been delivered and
    // spawned here.
    static Player* RacerOfView(int view) {
        NetView* v = NetView::Find(view);
        return v ? v->object().Get<Player>() : nullptr;
    }
    static int Prefs(std::string_view key) { return PrefStore::Main().GetInt(key); }
    /// The loopback link of the game's own client: RaceAgainstPeer opens the scene (whose client
    /// connects at once) just before it adds the peer.
    static net::PeerId OwnLinkPeer(const LoopbackPeer& peer) { return peer.id() - 1; }
};

TEST_F(OnlineRaceTest, TheCreatorRacesOnSlotZeroTheJoinerOnSlotOneAndTheFullRoomStartsAndCloses) {
    PrefStore::Main().SetInt(PrefKeys::SizeRoom, 4); // whatever the menu picked, rooms are for two
    PrefStore::Main().SetString(PrefKeys::NamePlayer, "Ada");
    OpenOnline();
    ASSERT_TRUE(RunUntil([] { return OwnRacer() != nullptr; }));
    EXPECT_TRUE(RoomService::isMasterClient());
    EXPECT_EQ(Prefs(PrefKeys::SizeRoom), 2);
    EXPECT_EQ(PrefStore::Main().GetString(PrefKeys::ModeGame), kModeGame);
    EXPECT_EQ(Gm().statusGame, StatusGame::SearchingForPlayer);
    Player* own = OwnRacer();
    EXPECT_EQ(Roster().currentID, 0);
    EXPECT_EQ(own->object().name, "Ada");
    EXPECT_NEAR(own->transform().position().x, Rm().StartPositions[0].x, 0.05f);
    // The status label still names the connection state in the first frame in a room, so one more
    // frame runs before the search line is read.
    Step(1);
    // rfind with position 0 can match at the very start and nowhere else, so this is a prefix
    // test. Whatever follows the player count in the label does not matter.
    EXPECT_EQ(Gm().statusNetworkText->text.rfind("SEARCHING FOR PLAYER [1/2]", 0), 0u)
        << Gm().statusNetworkText->text;

    LoopbackPeer& bob = NewPeer("Bob");
    JoinGamesRoom(bob);
    EXPECT_EQ(bob.slot(), 1);
    const int view = SpawnPeerCar(bob, 1, "Bob");
    ASSERT_TRUE(RunUntil([] { return Gm().statusGame == StatusGame::Playing; }));
    // The size is asserted, not just expected, because the next lines index both entries.
    ASSERT_EQ(Roster().listPlayer.size(), 2u) << "packed to the racers present";
    EXPECT_EQ(Roster().listPlayer[0].get(), own);
    EXPECT_EQ(Roster().listPlayer[1].get(), RacerOfView(view));
    EXPECT_EQ(RacerOfView(view)->object().name, "Bob");
    EXPECT_FALSE(RacerOfView(view)->isMainPlayer);
    EXPECT_FALSE(Gm().timeSearchingForPlayer->activeSelf());

    // The room is closed once the race starts: a third device makes a room of its own.
    LoopbackPeer& carl = NewPeer("Carl");
    // JoinGamesRoom asks for a random match and does not create a room when none is found. The
    // refusal therefore shows below as Carl being in no room at all.
    JoinGamesRoom(carl);
    Step(2);
    EXPECT_FALSE(carl.inRoom());

    // StatusGame::Playing comes as soon as the roster is full, but the cars are released later,
    // when "GO !" is given. Control can be checked only after this second wait.
    ASSERT_TRUE(RunUntil([] { return Rm().isPlaying(); }));
    EXPECT_TRUE(own->baseController->IsPlaying());
    EXPECT_FALSE(RacerOfView(view)->baseController->IsPlaying()) << "the other racer is driven by its owner";
}

TEST_F(OnlineRaceTest, ARoomOfAnotherModeIsNeverJoinedAndTheStatusLineHandsOverOnceInARoom) {
    LoopbackPeer& ann = NewPeer("Ann");
    // Ann's room is open and has free places, but its mode key ends in SizeRoom4 while the game
    // looks for SizeRoom2. The mode alone must keep the two apart.
    ann.CreateRoom(4, {{"QuorvelTypeGame0SizeRoom4", "QuorvelTypeGame0SizeRoom4"}});
    rooms.Deliver();
    OpenOnline();
    Step(1);
    EXPECT_EQ(Gm().statusNetworkText->text.rfind(" Connecting", 0), 0u) << Gm().statusNetworkText->text;
    std::string lastStateLine;
    ASSERT_TRUE(RunUntil([&] {
        // RunUntil tests its condition before each step, so the label is copied on every poll,
        // ahead of the status check. When the wait ends, the copy holds the text of the very frame
        // in which searching began.
        lastStateLine = Gm().statusNetworkText->text;
        return Gm().statusGame == StatusGame::SearchingForPlayer;
    }));
    EXPECT_EQ(lastStateLine.rfind(" In Room", 0), 0u) << "the first frame in a room still names the state";
    EXPECT_TRUE(RoomService::isMasterClient()) << "a room of its own, not Ann's";
    EXPECT_EQ(RoomService::actors().size(), 1u);
    Step(1);
    EXPECT_EQ(Gm().statusNetworkText->text.rfind("SEARCHING FOR PLAYER", 0), 0u);
}

TEST_F(OnlineRaceTest, TwoDevicesJoiningTogetherTakeTheSlotsTheServerHandsOut) {
    // The creator has not announced its car yet when this device joins: the first empty roster entry
    // would be slot 0 for both. The server's member slot is taken instead.
    LoopbackPeer& ann = NewPeer("Ann");
    // Ann creates the room and announces its map but no car, so slot 0 is taken on the server
    // while the roster here still shows it empty.
    CreateRoomWithMap(ann, 0);
    OpenOnline();
    ASSERT_TRUE(RunUntil([] { return OwnRacer() != nullptr; }));
    EXPECT_EQ(ann.slot(), 0);
    EXPECT_EQ(RoomService::localActor().slot, 1);
    EXPECT_EQ(Roster().currentID, 1);
    EXPECT_NEAR(OwnRacer()->transform().position().x, Rm().StartPositions[1].x, 0.05f);

    // Sent by Ann before her car, this call runs on this device too. It must leave currentID at 1,
    // which is checked once the race has begun.
    ann.Call(game::kRoomNetworkManagerView, "SetActivePositionPlayer", NetTarget::AllBuffered);
    SpawnPeerCar(ann, 0, "Ann");
    ASSERT_TRUE(RunUntil([] { return Gm().statusGame == StatusGame::Playing; }));
    EXPECT_EQ(Roster().currentID, 1) << "another device's announcement does not move this one's slot";
    ASSERT_EQ(Roster().listPlayer.size(), 2u);
    EXPECT_EQ(Roster().listPlayer[0]->object().name, "Ann");
    EXPECT_EQ(Roster().listPlayer[1].get(), OwnRacer());
}

TEST_F(OnlineRaceTest, ALateJoinerRacesTheMapTheMasterAnnouncedOnItsGridWithItsLaps) {
    OpenOnline();
    const ListMapAndCar& cat = *Rm().listMapAndCar;
    const int own = Rm().idMap;
    // Picks a map other than the one this scene chose for itself, wrapping round at the end of the
    // catalogue: with 12 maps, own map 10 gives 15 % 12 = 3.
    const int announced = (own + 5) % static_cast<int>(cat.listMap.size());
    const auto extra = [&](int m) { return cat.listExtraPositionXStart[static_cast<size_t>(m)]; };
    // Start positions already include the x offset of the scene's own map, so it is taken out
    // here, before the announced map replaces it. With a start at 10 and offsets of 2 and 5, gridX
    // is 8 and the expected new start is 13. An offset added on top of the old one would give 15.
    const float gridX = Rm().StartPositions[1].x - extra(own);

    LoopbackPeer& ann = NewPeer("Ann");
    CreateRoomWithMap(ann, announced, 2);
    // A second announcement from the same master, valid in itself but with another map and 5 laps.
    // Both are buffered and reach the late joiner in order, and the first must stand: the
    // announced map with 2 laps.
    ann.Call(game::kRaceManagerView, "HandleCreateMap", NetTarget::AllBuffered, {int32_t(own), int32_t(5)});
    rooms.Deliver();
    // The capture has to exist before the frames in which this device joins and runs the buffered
    // calls, or the warning checked at the end would be lost.
    LogCapture log;
    ASSERT_TRUE(RunUntil([] { return OwnRacer() != nullptr; }));
    EXPECT_EQ(Rm().idMap, announced);
    EXPECT_EQ(Rm().Laps, 2);
    ASSERT_TRUE(Rm().map.exists());
    EXPECT_EQ(Rm().map->name, cat.listMap[static_cast<size_t>(announced)]->name);
    EXPECT_FALSE(Rm().map->FindChild("TimeObject")->activeSelf()) << "no time pickups online";
    EXPECT_FALSE(Rm().Checkpoints.empty());
    EXPECT_NEAR(Rm().StartPositions[1].x, gridX + extra(announced), 1e-4f);
    EXPECT_NEAR(OwnRacer()->transform().position().x, gridX + extra(announced), 0.05f);
    EXPECT_TRUE(log.Contains("second map announcement", LogLevel::Warning));
}

TEST_F(OnlineRaceTest, MapAnnouncementsOnlyCountFromTheMasterOnceAndInsideTheCatalogue) {
    OpenOnline();
    // The game is alone and master here, so it builds a map of its own. That map is the state
    // which the refused announcements below must leave untouched.
    ASSERT_TRUE(RunUntil([] { return Rm().map.exists(); }));
    const int built = Rm().idMap;
    const std::string name = Rm().map->name;
    LoopbackPeer& bob = NewPeer("Bob");
    JoinGamesRoom(bob);
    LogCapture log;
    // The map number is a neighbour of the built one and inside the catalogue, so the sender not
    // being master is the one reason left to refuse it.
    bob.Call(game::kRaceManagerView, "HandleCreateMap", NetTarget::All, {int32_t((built + 1) % 12)});
    rooms.Deliver();
    Step(3);
    EXPECT_TRUE(log.Contains("not the master client", LogLevel::Warning));
    EXPECT_EQ(Rm().idMap, built);
    EXPECT_EQ(Rm().map->name, name);

    // Called on the component itself instead of through a peer, to reach the catalogue check with
    // an index beyond the list.
    RaceOnline::Instance->HandleCreateMap(99);
    EXPECT_TRUE(log.Contains("not in the catalogue", LogLevel::Warning));
    EXPECT_EQ(Rm().idMap, built);
}

TEST_F(OnlineRaceTest, TheOtherRacersCallsDriveItsCarAndBadValuesAreKeptInBounds) {
    LoopbackPeer& bob = RaceAgainstPeer();
    BaseController* car = RacerOfView(peerCar)->baseController.get();
    ASSERT_NE(car, nullptr);
    struct Case {
        std::string_view method;
        int idView;
        float value;
        float gas, steering;
    };
    // The rows build on one another, since a call changes one input and the other keeps its last
    // value. A pedal of 7 is held to 1 while steering stays at -0.25, then a steering of -3 is
    // held to -1 while the pedal stays at 1. The last row would set the pedal to 0.1 if the view
    // id in its arguments were ignored.
    const Case cases[] = {
        {"SyncCurrentGasPedalAmount", peerCar, 0.6f, 0.6f, 0},
        {"SyncCurrentSteeringAmount", peerCar, -0.25f, 0.6f, -0.25f},
        {"SyncCurrentGasPedalAmount", peerCar, 7, 1, -0.25f},
        {"SyncCurrentSteeringAmount", peerCar, -3, 1, -1},
        {"SyncCurrentGasPedalAmount", peerCar + 1, 0.1f, 1, -1}, // addressed to another view: nothing
    };
    for (const Case& c : cases) {
        // The call goes to Bob's car in every row. What varies is the view id inside the
        // arguments, which the receiving car compares with its own.
        bob.Call(peerCar, c.method, NetTarget::Others, {int32_t(c.idView), c.value});
        rooms.Deliver();
        Step(1);
        EXPECT_FLOAT_EQ(car->CurrentGasPedalAmount(), c.gas) << c.method << " " << c.value;
        EXPECT_FLOAT_EQ(car->CurrentSteeringAmount, c.steering) << c.method << " " << c.value;
    }

    LogCapture log;
    // Slot 9 does not exist in a room for two. The name is sent along to show that the whole call
    // is refused: had just the slot been dropped, the car would now be called Eve.
    bob.Call(peerCar, "SetIDStartPositionAndSkin", NetTarget::All,
             {int32_t(peerCar), int32_t(9), "Eve", int32_t(0)});
    rooms.Deliver();
    Step(1);
    EXPECT_TRUE(log.Contains("outside the roster", LogLevel::Warning));
    EXPECT_EQ(car->object().name, "Bob");
}

TEST_F(OnlineRaceTest, AStartSlotCountsOnlyAsTheServerGaveItAndOneCarPerActor) {
    OpenOnline();
    ASSERT_TRUE(RunUntil([] { return OwnRacer() != nullptr; }));
    Player* own = OwnRacer();
    LoopbackPeer& mallory = NewPeer("Mallory");
    JoinGamesRoom(mallory);
    ASSERT_EQ(mallory.slot(), 1);
    LogCapture log;
    // A crafted client sits its car on the creator's slot: the honest racer must keep it.
    SpawnPeerCar(mallory, 0, "Squatter");
    // Several frames run so that the roster has had its chance to take the car. Slot 0 must still
    // hold the creator, and the search must go on, because a car on the wrong slot does not fill
    // the room.
    Step(5);
    EXPECT_EQ(Roster().listPlayer[0].get(), own);
    EXPECT_EQ(Gm().statusGame, StatusGame::SearchingForPlayer) << "no second racer on a slot of its own";
    EXPECT_TRUE(log.Contains("the server gave its owner slot 1", LogLevel::Warning));

    // Its own slot, announced properly, counts; a second car on it does not.
    const int first = SpawnPeerCar(mallory, 1, "Mallory");
    // Same owner and same correct slot as the car before it. The car announced first keeps the
    // place, so which of the two is spawned first matters to the checks below.
    const int second = SpawnPeerCar(mallory, 1, "Twin");
    ASSERT_TRUE(RunUntil([] { return Gm().statusGame == StatusGame::Playing; }));
    Step(5);
    ASSERT_EQ(Roster().listPlayer.size(), 2u);
    EXPECT_EQ(Roster().listPlayer[0].get(), own);
    EXPECT_EQ(Roster().listPlayer[1].get(), RacerOfView(first));
    EXPECT_NE(Roster().listPlayer[1].get(), RacerOfView(second));
    EXPECT_EQ(Roster().currentID, 0);
    ASSERT_TRUE(RunUntil([] { return Rm().isPlaying(); }));
    EXPECT_TRUE(own->baseController->IsPlaying()) << "the honest racer has control";
    // The squatting car and the twin come from one sender, and frames go on running after both, so
    // a report per car or per frame would push this count above 1.
    int warnings = 0;
    for (const LogLine& l : log.Lines())
        warnings += l.text.find("announced start slot") != std::string::npos;
    EXPECT_EQ(warnings, 1) << "the sender is logged once";
}

TEST_F(OnlineRaceTest, HostileStreamAndCallValuesNeverReachThePhysicsAndTheSenderIsLoggedOnce) {
    LoopbackPeer& bob = RaceAgainstPeer();
    Player* remote = RacerOfView(peerCar);
    auto* smoothing = remote->Get<NetworkSmoothing>();
    auto* rigid = remote->Get<NetworkRigidbody>();
    ASSERT_NE(smoothing, nullptr);
    ASSERT_NE(rigid, nullptr);
    const Vec3 start = Rm().StartPositions[1];
    const Quat unit(1, 0, 0, 0);
    const Vec3 goodVel(0, 0, 20), goodSpin(0, 1, 0);
    // A good state goes in first as the baseline. Without it, the later checks that nothing
    // changed would compare against start values and could pass although no stream ever arrived.
    // The order is position, rotation, velocity, spin: the smoothing takes the first two and the
    // rigidbody the last two.
    bob.Stream(peerCar, {start, unit, goodVel, goodSpin});
    rooms.Deliver();
    Step(2);
    ASSERT_EQ(smoothing->realPos, start);
    ASSERT_EQ(rigid->velocityReceived, goodVel);

    // Values that are not finite never get this far: the wire format refuses them, and the server
    // drops their sender. What is finite but no car's state must be caught here.
    struct Case {
        const char* what;
        Vec3 pos;
        Quat rot;
        Vec3 vel, spin;
    };
    // A row spoils one value and repeats the baseline in the other three, so a change seen
    // afterwards can come from the bad value alone. The huge velocity is finite, but the square of
    // 3e38 overflows a float, so a length computed from it is infinite. The zero quaternion has no
    // direction and cannot be normalised.
    const Case cases[] = {
        {"zero quaternion", start, Quat(0, 0, 0, 0), goodVel, goodSpin},
        {"huge velocity", start, unit, Vec3(3e38f, -3e38f, 3e38f), goodSpin},
        {"position far off the map", start + Vec3(0, 5000, 0), unit, goodVel, goodSpin},
        {"speed past any car", start, unit, Vec3(0, 0, 400), goodSpin},
        {"spin past any car", start, unit, goodVel, Vec3(0, 500, 0)},
        {"a rotation four times too long", start, Quat(4, 0, 0, 0), goodVel, goodSpin},
    };
    LogCapture log;
    for (const Case& c : cases) {
        bob.Stream(peerCar, {c.pos, c.rot, c.vel, c.spin});
        rooms.Deliver();
        Step(3);
        EXPECT_EQ(smoothing->realPos, start) << c.what;
        EXPECT_EQ(smoothing->realRot, unit) << c.what;
        EXPECT_EQ(rigid->velocityReceived, goodVel) << c.what;
        EXPECT_EQ(rigid->angularVelocityReceived, goodSpin) << c.what;
    }
    // Calls of the car: a respawn move far off the map, a rotation of nothing.
    const Vec3 before = remote->transform().position();
    // These moves arrive as calls, a different path from the stream, so the same limits have to
    // hold there too. The first is far off along x, the second is 3000 below the start, and the
    // zero rotation cannot be normalised.
    bob.Call(peerCar, "SetPosition", NetTarget::All, {int32_t(peerCar), 1e30f, 0.0f, 0.0f});
    bob.Call(peerCar, "SetPosition", NetTarget::All, {int32_t(peerCar), start.x, start.y - 3000, start.z});
    bob.Call(peerCar, "SetRotation", NetTarget::All, {int32_t(peerCar), 0.0f, 0.0f, 0.0f, 0.0f});
    rooms.Deliver();
    Step(1);
    // The car may still drift a little by its own motion, so the check allows 5 units. Either
    // refused move would have taken it thousands away.
    EXPECT_LT(glm::distance(remote->transform().position(), before), 5.0f);
    // One bad number in the physics spreads from step to step, so a second of racing runs before
    // position and rotation are checked for being finite.
    Step(60);
    const Vec3 p = remote->transform().position();
    const Quat r = remote->transform().rotation();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    EXPECT_TRUE(std::isfinite(r.w) && std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z));
    // Six streams and three calls were bad, nine messages in all, from one sender.
    int reports = 0;
    for (const LogLine& l : log.Lines())
        reports += l.text.find("sent a bad") != std::string::npos;
    EXPECT_EQ(reports, 1) << "one line for the sender, however many bad values";

    // A good value after the bad ones still counts.
    bob.Stream(peerCar, {start + Vec3(0, 0, 3), unit, goodVel, goodSpin});
    rooms.Deliver();
    // Being reported must not shut the sender out: its next good position is taken as usual.
    Step(2);
    EXPECT_EQ(smoothing->realPos, start + Vec3(0, 0, 3));
}

TEST_F(OnlineRaceTest, UnknownCallNamesAreLoggedOncePerPeerAndName) {
    LoopbackPeer& bob = RaceAgainstPeer();
    LogCapture log;
    // Ten calls under each of two unknown names, all from one peer.
    for (int i = 0; i < 20; ++i)
        bob.Call(peerCar, i % 2 ? "NoSuchCall" : "AnotherMadeUpCall", NetTarget::Others, {int32_t(i)});
    // A name already reported, now sent to another view. Reports are counted by sender and name,
    // so this one adds no third line.
    bob.Call(game::kGameManagerView, "NoSuchCall", NetTarget::Others);
    rooms.Deliver();
    Step(2);
    int lines = 0;
    for (const LogLine& l : log.Lines())
        lines += l.text.find("no component runs the call") != std::string::npos;
    EXPECT_EQ(lines, 2) << "once per sender and name, not once per message";
    EXPECT_EQ(Gm().statusGame, StatusGame::Playing) << "nonsense changes nothing";
}

TEST_F(OnlineRaceTest, TheRoomManagerSetsTheRacesSendRatesOnceAndNoCarResetsThem) {
    RaceAgainstPeer();
    EXPECT_EQ(RoomService::sendRate(), RoomNetworkManager::kRaceSendRate);
    EXPECT_EQ(RoomService::streamSendRate(), RoomNetworkManager::kRaceStreamRate);
    // The rates are overwritten with other values and left alone for ten frames. Had a car set
    // them again in its own step, the race's constants would be back.
    RoomService::SetSendRate(20);
    RoomService::SetStreamSendRate(10);
    Step(10);
    EXPECT_EQ(RoomService::sendRate(), 20) << "a car's step left the send rate alone";
    EXPECT_EQ(RoomService::streamSendRate(), 10);
}

TEST_F(OnlineRaceTest, TheOwnCarSendsItsPedalAndSteeringOnlyWhenTheyChangeAndOnlyItsOwnRespawns) {
    LoopbackPeer& bob = RaceAgainstPeer();
    Step(60); // a second of racing with the pedal and the steering left alone
    // Calls sent during the frames reach the peer with a delivery, so without this one the counts
    // could be too low.
    rooms.Deliver();
    EXPECT_EQ(CallsReceived(bob, "SyncCurrentGasPedalAmount"), 1) << "the first step sends, then nothing";
    EXPECT_EQ(CallsReceived(bob, "SyncCurrentSteeringAmount"), 1);

    BaseController* own = OwnRacer()->baseController.get();
    BaseController* remote = RacerOfView(peerCar)->baseController.get();
    // Respawning this device's copy of Bob's car must stay local. If it were sent, two devices
    // would be giving orders to one car.
    remote->Respawn();
    rooms.Deliver();
    EXPECT_EQ(CallsReceived(bob, "SetPosition"), 0) << "a car owned elsewhere sends no respawn move";

    // Counting from here keeps this check independent of the one above, so a failure there does
    // not cause a second one.
    const int before = CallsReceived(bob, "SetPosition");
    own->Respawn();
    Step(2);
    rooms.Deliver();
    EXPECT_EQ(CallsReceived(bob, "SetPosition"), before + 1);
    // This is the total for the whole test, so it also proves that the remote car's respawn sent
    // no rotation.
    EXPECT_EQ(CallsReceived(bob, "SetRotation"), 1);
    // This early in the race the respawn point is the last checkpoint of the list, not the first.
    const Vec3 target = Rm().Checkpoints.back()->transform().position();
    EXPECT_NEAR(glm::distance(own->transform().position(), target), 0, 0.5f) << "moved here by its own call";
}

TEST_F(OnlineRaceTest, TheOwnEndRanksOnceTellsTheOtherOnceAndOpensTheResults) {
    LoopbackPeer& bob = RaceAgainstPeer();
    Rm().EndRace();
    // No frame and no delivery lies between this check and EndRace, so the local effect cannot
    // depend on the server sending the call back.
    EXPECT_EQ(Gm().statusGame, StatusGame::End) << "the call to all takes effect here at once";
    // The ranking and the results panel follow the end with a delay, and three seconds cover it.
    // The count of 1 below shows that ending the race and running its own call did not rank twice.
    Step(3 * 60);
    rooms.Deliver();
    EXPECT_EQ(Prefs(PrefKeys::CountRateGame), 1);
    EXPECT_EQ(CallsReceived(bob, "SetEndGameOnline"), 1);
    EXPECT_EQ(PrefStore::Main().GetString(PrefKeys::ResultGame), "FINISH!");
    EXPECT_TRUE(Gm().endGamePanel->activeSelf());
    EXPECT_FALSE(OwnRacer()->baseController->IsPlaying());
}

// Coins of an online race by place on map m: 15m + 30 for the winner, 10m + 15 for second.
int OnlineCoins(int place, int m) {
    // On map 0 this gives 30 and 15 coins, on map 3 it gives 75 and 45. A place other than 1 is
    // paid as second, which is enough for rooms of two.
    return place == 1 ? 15 * m + 30 : 10 * m + 15;
}

// Covers the end that arrives from the other device. It must rank here exactly once and must not
// be told back, and the coins must follow the place. Both tests share one routine and differ only
// in where the own car is put beforehand.
class OnlineEndTest : public OnlineRaceTest {
protected:
    // The own car is put clearly ahead of the other (near the first checkpoint) or behind it (as far
    // again behind the grid), then the other device tells the end: the ranking it writes is known.
    void EndToldByTheOther(int expectedPlace) {
        LoopbackPeer& bob = RaceAgainstPeer();
        BaseController* own = OwnRacer()->baseController.get();
        ASSERT_NE(own, nullptr);
        const Vec3 at = own->transform().position();
        Vec3 checkpoint = Rm().Checkpoints.front()->transform().position();
        // Only the direction along the ground matters, so the car's own height is kept and it is
        // not set down above or below the road.
        checkpoint.y = at.y;
        // With the car at 0 and the checkpoint at 100 along the track, place 1 puts it at 80,
        // short of the checkpoint so that it is not crossed, and place 2 puts it at -100.
        own->transform().SetPosition(expectedPlace == 1 ? glm::mix(at, checkpoint, 0.8f)
                                                        : at + (at - checkpoint));
        // One frame runs with the car in its new place before the end is told, because the ranking
        // is taken from where the cars stand.
        Step(1);
        bob.Call(game::kGameManagerView, "SetEndGameOnline", NetTarget::All);
        rooms.Deliver();
        Step(3 * 60);
        rooms.Deliver();
        EXPECT_EQ(Gm().statusGame, StatusGame::End);
        EXPECT_EQ(Prefs(PrefKeys::CountRateGame), 1);
        // Zero here means this device accepted the end without sending one of its own. An echo
        // would make the devices tell each other the same end again.
        EXPECT_EQ(CallsReceived(bob, "SetEndGameOnline"), 0);
        EXPECT_EQ(Prefs(PrefKeys::ResultPosition), expectedPlace);
        EXPECT_EQ(Prefs(PrefKeys::ResultCoin), OnlineCoins(expectedPlace, Rm().idMap));
    }
};

TEST_F(OnlineEndTest, AnEndToldByTheOtherRanksOnceAndIsNotSentBackAheadWinsTheFirstCoins) {
    EndToldByTheOther(1);
}

TEST_F(OnlineEndTest, AnEndToldByTheOtherRanksOnceAndIsNotSentBackBehindWinsTheSecondCoins) {
    EndToldByTheOther(2);
}

// A joiner that tells the end in the same breath as it joins (before the race is on) ends nothing:
// the race starts and runs.
TEST_F(OnlineRaceTest, AnEndToldBeforeTheRaceStartedIsIgnored) {
    OpenOnline();
    ASSERT_TRUE(RunUntil([] { return RoomService::inRoom(); }));
    LogCapture log;
    LoopbackPeer& p = NewPeer("Mallory");
    JoinGamesRoom(p);
    // Sent while the room is still waiting for a second car, so it reaches a game whose status is
    // not yet Playing. The car spawned afterwards must start the race as usual.
    p.Call(game::kGameManagerView, "SetEndGameOnline", NetTarget::All);
    rooms.Deliver();
    SpawnPeerCar(p, p.slot(), "Mallory");
    ASSERT_TRUE(RunUntil([] { return Rm().isPlaying(); }, 900));
    Step(60);
    EXPECT_EQ(Gm().statusGame, StatusGame::Playing);
    EXPECT_TRUE(log.Contains("told the race's end before it started: ignored"));
}

TEST_F(OnlineRaceTest, ARacerWhoLeavesEndsTheOthersRaceAtPlaceOne) {
    LoopbackPeer& bob = RaceAgainstPeer();
    bob.Disconnect();
    // Waits for the end status first; the three seconds after it let the results be written.
    ASSERT_TRUE(RunUntil([] { return Gm().statusGame == StatusGame::End; }, 400));
    Step(3 * 60);
    EXPECT_EQ(Roster().listPlayer.size(), 1u);
    EXPECT_EQ(Prefs(PrefKeys::ResultPosition), 1);
    EXPECT_EQ(Prefs(PrefKeys::ResultCoin), OnlineCoins(1, Rm().idMap));
    EXPECT_EQ(Prefs(PrefKeys::CountRateGame), 1);
    ASSERT_EQ(Rm().ranking.order.size(), 1u) << "the departed car has left the ranking";
    EXPECT_EQ(Rm().ranking.order[0], OwnRacer()->baseController.get());
}

TEST_F(OnlineRaceTest, ALostOwnConnectionEndsTheRaceAsALossWhateverTheCause) {
    // The device cannot tell its own link failing from the server dying: either takes the other car
    // away with the room, and neither may turn into a win.
    for (const DisconnectCause cause :
         {DisconnectCause::ServerTimeout, DisconnectCause::DisconnectByServer}) {
        SCOPED_TRACE(DisconnectCauseName(cause));
        // SetUp runs once per test, not once per cause, so the scene, the client and the queued
        // work are cleared by hand and the loopback is set again for the second pass.
        Scene::Clear();
        RoomService::Reset();
        Dispatch::Clear();
        RoomService::UseLoopback(&rooms);
        // The first pass leaves a rating of 993, some coins and a count of 1, so all three are put
        // back or the second pass would add to them.
        PrefStore::Main().SetInt(PrefKeys::Elo, 1000);
        PrefStore::Main().SetInt(PrefKeys::Coin, 0);
        PrefStore::Main().SetInt(PrefKeys::CountRateGame, 0);
        const LoopbackPeer& bob = RaceAgainstPeer();
        // Only this device's end of the link goes: the server still holds it in the room.
        static_cast<net::RoomHostOutput&>(rooms).Drop(OwnLinkPeer(bob), cause);
        ASSERT_TRUE(RunUntil([] { return Gm().endGamePanel->activeSelf(); }, 600));
        EXPECT_FALSE(RoomService::isConnected());
        EXPECT_EQ(Prefs(PrefKeys::ResultPosition), 2);
        // The loss costs 7 points, so 1000 becomes 993. The change and the new total are stored
        // under separate keys and both are checked.
        EXPECT_EQ(Prefs(PrefKeys::ResultElo), -7);
        EXPECT_EQ(Prefs(PrefKeys::Elo), 993);
        EXPECT_EQ(Prefs(PrefKeys::ResultCoin), RaceManager::CoinsForTier(1, Rm().idMap))
            << "no winner's coins";
        // Coins started at 0, so the total equals the award, and a second payment would show here.
        EXPECT_EQ(Prefs(PrefKeys::Coin), RaceManager::CoinsForTier(1, Rm().idMap));
        EXPECT_EQ(Prefs(PrefKeys::CountRateGame), 1);
    }
}

TEST_F(OnlineRaceTest, QuittingCostsRatingOnlyOnceTheRaceHasStarted) {
    PrefStore::Main().SetInt(PrefKeys::Elo, 1000);
    OpenOnline();
    ASSERT_TRUE(RunUntil([] { return Gm().statusGame == StatusGame::SearchingForPlayer; }));
    Scene::BroadcastAppQuit();
    EXPECT_EQ(Prefs(PrefKeys::Elo), 1000) << "searching costs nothing";
    EXPECT_FALSE(RoomService::isConnected());

    // The quit above already closed the connection, so clearing the scene is enough before a new
    // race is opened.
    Scene::Clear();
    RaceAgainstPeer();
    Scene::BroadcastAppQuit();
    // Leaving a running race costs 15 points, 1000 to 985, more than the 7 of a lost connection.
    EXPECT_EQ(Prefs(PrefKeys::Elo), 985);
    EXPECT_FALSE(RoomService::isConnected());
}

TEST_F(OnlineRaceTest, EscapePausesOnlyBeforeTheStartAndNeverFreezesTime) {
    ScriptedInput keys;
    OpenOnline();
    ASSERT_TRUE(RunUntil([] { return Gm().statusGame == StatusGame::SearchingForPlayer; }));
    keys.TapKey(Key::Back);
    Step(2);
    EXPECT_TRUE(Gm().paused());
    // The other device goes on running whatever happens here, so the pause may open its panel but
    // must leave the clock alone.
    EXPECT_EQ(Time::scale, 1) << "an online race is never frozen";

    LoopbackPeer& bob = NewPeer("Bob");
    JoinGamesRoom(bob);
    SpawnPeerCar(bob, 1, "Bob");
    ASSERT_TRUE(RunUntil([] { return Gm().statusGame == StatusGame::Playing; }));
    EXPECT_FALSE(Gm().paused()) << "the start closes the pause panel";
    // The same key that paused the search has to do nothing once the race is on.
    keys.TapKey(Key::Back);
    Step(2);
    EXPECT_FALSE(Gm().paused());
}

TEST_F(OnlineRaceTest, ACarsStreamCarriesPositionRotationVelocityAndAngularVelocity) {
    RaceAgainstPeer();
    NetStream out(true);
    // Runs the view's own writing path over its components, so their order is tested as well. The
    // receiving side reads the values by position, and a swap would put a velocity where a
    // position belongs.
    OwnRacer()->netView->RunStream(out);
    ASSERT_EQ(out.values().size(), 4u);
    EXPECT_TRUE(std::holds_alternative<Vec3>(out.values()[0]));
    EXPECT_TRUE(std::holds_alternative<Quat>(out.values()[1]));
    EXPECT_TRUE(std::holds_alternative<Vec3>(out.values()[2]));
    EXPECT_TRUE(std::holds_alternative<Vec3>(out.values()[3]));
}

TEST_F(OnlineRaceTest, TheReportCountsOnlyLapsDrivenBeforeTheEndAndMarksUnfinishedCars) {
    // The other car crosses the line after the end: as the loser coasting over it on a clock that
    // stands still (not a lap), or as the winner whose finish ended the race on its own device and
    // is seen here a moment later (its last lap).
    for (const bool otherWon : {false, true}) {
        SCOPED_TRACE(otherWon ? "the other car won" : "the other car lost");
        Scene::Clear();
        RoomService::Reset();
        Dispatch::Clear();
        RoomService::UseLoopback(&rooms);
        RaceOptions().report = true;
        RaceOptions().quitOnResults = false;
        RaceAgainstPeer();
        // The options are global and go back to their defaults as soon as the race is on, so that
        // other tests do not inherit them. The recorder is already in place by then.
        RaceOptions() = {};
        RaceRecorder* recorder = RaceRecorder::Instance.get();
        ASSERT_NE(recorder, nullptr);
        // With one lap, a single crossing of the line is a finish. The half second that follows
        // gives the lap some driving time before the end.
        Rm().Laps = 1;
        Step(30);
        BaseController* own = OwnRacer()->baseController.get();
        BaseController* other = RacerOfView(peerCar)->baseController.get();
        if (!otherWon)
            ++own->CurrentLap; // the own finish ends the race in the same frame
        Rm().EndRace();
        Step(1);
        // Neither car has really driven a lap, so the order is written by hand, after the end and
        // its frame. It is what separates a winner seen late from a loser coasting over the line.
        Rm().ranking.order =
            otherWon ? std::vector<BaseController*>{other, own} : std::vector<BaseController*>{own, other};
        ++other->CurrentLap;
        if (otherWon)
            ++own->CurrentLap; // the loser here coasts over the line too
        Step(10);
        const nlohmann::json report = nlohmann::json::parse(recorder->ReportJson());
        ASSERT_EQ(report["cars"].size(), 2u) << report.dump();
        for (const auto& car : report["cars"]) {
            // True for the own car when it won and for the other car when that one won. With
            // otherWon set, the own car gives true != true, so false, and the other gives false !=
            // true, so true.
            const bool finisher = (car["name"] == own->object().name) != otherWon;
            SCOPED_TRACE(car.dump());
            EXPECT_EQ(car["laps"], finisher ? 1 : 0);
            EXPECT_EQ(car["finished"], finisher);
            EXPECT_EQ(car["lapTimes"].size(), finisher ? 1u : 0u);
        }
    }
}

TEST_F(OnlineRaceTest, TheScreensShowOnlyWhatIsTrueWhileSearchingPausedAndAtTheResults) {
    LogCapture log;
    ScriptedInput keys;
    OpenOnline();
    ASSERT_TRUE(RunUntil([] { return OwnRacer() != nullptr; }));
    Step(2);
    // The capture was opened before the scene, so messages from loading are covered too.
    EXPECT_FALSE(log.Contains("No checkpoints")) << "the map with its checkpoints comes with the room";
    EXPECT_FALSE(Rm().Checkpoints.empty());
    SceneObject* board = Rm().hud.ScoreText1->transform().parent()
                             ? &Rm().hud.ScoreText1->transform().parent()->object()
                             : nullptr;
    ASSERT_NE(board, nullptr);
    // The whole chain of parents counts here, because the board may be hidden through something
    // above it while its own flag is still on.
    EXPECT_FALSE(board->activeInHierarchy()) << "no one to rank: the search line has the place";
    SceneObject* ownCanvas = OwnRacer()->object().FindChild("Canvas");
    ASSERT_NE(ownCanvas, nullptr);
    EXPECT_FALSE(ownCanvas->activeSelf()) << "the search timer sits where the own plate would be";

    // Paused while searching: the status line and the timer lie under the pause panel, not over it.
    keys.TapKey(Key::Back);
    Step(2);
    ASSERT_TRUE(Gm().paused());
    const auto drawnAfter = [](const SceneObject& a, const SceneObject& b) {
        // Both in one canvas: the later in a depth-first walk is drawn on top.
        std::vector<const SceneObject*> order;
        // A std::function is used because the walk calls itself, which a plain lambda cannot do by
        // its own name.
        const std::function<void(const SceneObject&)> walk = [&](const SceneObject& o) {
            order.push_back(&o);
            for (const Transform* c : o.transform().children())
                walk(c->object());
        };
        const Transform* root = &a.transform();
        while (root->parent())
            root = root->parent();
        // Two objects under different roots have no common drawing order, so the answer is false
        // instead of a comparison with an object the walk did not meet.
        if (root != [&] {
                const Transform* r = &b.transform();
                while (r->parent())
                    r = r->parent();
                return r;
            }())
            return false;
        walk(root->object());
        return std::find(order.begin(), order.end(), &a) > std::find(order.begin(), order.end(), &b);
    };
    EXPECT_TRUE(drawnAfter(*Gm().pauseGamePanel, Gm().statusNetworkText->object()));
    EXPECT_TRUE(drawnAfter(*Gm().pauseGamePanel, *Gm().timeSearchingForPlayer));
    EXPECT_TRUE(drawnAfter(*Gm().endGamePanel, Gm().statusNetworkText->object()));
    keys.TapKey(Key::Back);
    Step(2);

    LoopbackPeer& bob = NewPeer("Bob");
    JoinGamesRoom(bob);
    peerCar = SpawnPeerCar(bob, 1, "Bob");
    ASSERT_TRUE(RunUntil([] { return Gm().statusGame == StatusGame::Playing; }));
    Step(2);
    EXPECT_TRUE(board->activeInHierarchy());
    EXPECT_TRUE(ownCanvas->activeSelf());
    Rm().EndRace();
    ASSERT_TRUE(RunUntil([] { return Gm().endGamePanel->activeInHierarchy(); }));
    // The plates get one more frame to be switched off after the panel appears.
    Step(1);
    for (const auto& racer : Roster().listPlayer)
        if (racer)
            EXPECT_FALSE(racer->object().FindChild("Canvas")->activeSelf())
                << "no plate through the results card";
}

TEST(ReceivedValuesTest, OnlyWhatACarCanBeIsTaken) {
    // No map is built here: positions are held to the coarse limit round the origin.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(ReceivedValues::Position(Vec3(120, -4, 900)));
    EXPECT_FALSE(ReceivedValues::Position(Vec3(nan, 0, 0)));
    // Finite, yet far beyond the coarse limit, so a test for NaN and infinity alone would not be
    // enough.
    EXPECT_FALSE(ReceivedValues::Position(Vec3(0, 0, 3e38f)));
    EXPECT_TRUE(ReceivedValues::Velocity(Vec3(0, -60, 90)));
    EXPECT_FALSE(ReceivedValues::Velocity(Vec3(0, 0, ReceivedValues::kMaxSpeed + 1)));
    EXPECT_FALSE(ReceivedValues::Velocity(Vec3(inf, 0, 0)));
    EXPECT_FALSE(ReceivedValues::AngularVelocity(Vec3(0, nan, 0)));
    // NaN has to be refused here because clamping does not turn it into a usable number. Finite
    // inputs out of range, such as a pedal of 7, are held to bounds by the car's calls.
    EXPECT_FALSE(ReceivedValues::DriverInput(nan));
    EXPECT_TRUE(ReceivedValues::DriverInput(-1));
    // A length slightly off 1 is accepted and scaled back to 1. A length of 0.1, in the list
    // below, is refused instead of being stretched.
    const auto q = ReceivedValues::Rotation(Quat(1.001f, 0, 0, 0));
    ASSERT_TRUE(q.has_value());
    EXPECT_NEAR(glm::length(*q), 1.0f, 1e-6f);
    for (const Quat bad : {Quat(0, 0, 0, 0), Quat(nan, 0, 0, 1), Quat(0, inf, 0, 0), Quat(0.1f, 0, 0, 0)})
        EXPECT_FALSE(ReceivedValues::Rotation(bad).has_value());
}

TEST(OnlineLabels, StatusNamesSearchTimerAndDots) {
    // A space goes in front of each capital, the first included, which explains the leading space
    // that other tests look for in " Connecting" and " In Room".
    EXPECT_EQ(ShowStatusNetworkRoom::SpacedName("ConnectedToServer"), " Connected To Server");
    EXPECT_EQ(ShowStatusNetworkRoom::SpacedName("InRoom"), " In Room");
    EXPECT_EQ(GameManager::SearchTimeText(7), "00:07");
    // Fractions are cut off, not rounded: 75.9 counts as 75 seconds, one minute and 15.
    EXPECT_EQ(GameManager::SearchTimeText(75.9f), "01:15");
    struct Case {
        double sinceLoad;
        const char* dots;
    };
    // The values fit one more dot per third of a second, starting over after three: 1.2 * 3 is
    // 3.6, so three dots, and 1.4 * 3 is 4.2, the fourth step, which is empty again.
    for (const Case c : {Case{0.2, ""}, Case{0.34, " ."}, Case{1.2, " . . ."}, Case{1.4, ""}}) {
        Time::sinceSceneLoad = c.sinceLoad;
        EXPECT_EQ(GameManager::GetConnectingDots(), c.dots) << c.sinceLoad;
        EXPECT_EQ(ShowStatusNetworkRoom::GetConnectingDots(), c.dots) << c.sinceLoad;
    }
    // The loop wrote to the global clock, so it is reset for the tests that follow.
    Time::Reset();
}

TEST_F(OnlineRaceTest, OfflineCarsCarryNoNetworkParts) {
    RaceManager& rm = Quick(0, 0);
    for (BaseController* c : rm.UpdatePlayersList()) {
        EXPECT_EQ(c->Get<NetView>(), nullptr);
        EXPECT_EQ(c->Get<NetworkSmoothing>(), nullptr);
        EXPECT_EQ(c->Get<NetworkRigidbody>(), nullptr);
        // With no NetView to ask, a car has to count as this device's own.
        EXPECT_TRUE(c->Get<Player>()->IsMine());
    }
}

} // namespace
} // namespace qv::game
