// The game's room client on the in-process service: connect, match, objects on every member, calls
// and streams through NetViews, leaves and the master passing on.

#include "engine/net/client/RoomService.h"

#include "support/HeadlessScene.h"
#include "support/RoomsProgram.h"

#include "engine/core/Dispatch.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/net/RoomServer.h"
#include "engine/net/WireClients.h"
#include "engine/net/client/LoopbackRooms.h"
#include "engine/net/client/NetView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qv {
namespace {

// Points at the living Recorder's event list, so calls noted by components and callbacks from the
// room service land in one list in the order they happened. It is null while no Recorder exists,
// and Note then drops its text.
std::vector<std::string>* gJournal = nullptr;
void Note(std::string what) {
    if (gJournal)
        gJournal->push_back(std::move(what));
}

// Turns room callbacks into short strings that tests compare as a whole list, which checks order
// and absence as well as presence. Only one can be in use at a time: the constructor overwrites
// the global journal pointer and the destructor clears it.
struct Recorder : RoomCallbacks {
    std::vector<std::string> events;
    Recorder() { gJournal = &events; }
    ~Recorder() override { gJournal = nullptr; }
    void OnServerConnected() override { events.push_back("connected"); }
    void OnConnectFailed(DisconnectCause c) override {
        events.push_back(std::string("failed ") + DisconnectCauseName(c));
    }
    void OnServerDisconnected(DisconnectCause c) override {
        events.push_back(std::string("disconnected ") + DisconnectCauseName(c));
    }
    void OnRoomJoined() override { events.push_back("joined"); }
    void OnRandomJoinFailed() override { events.push_back("random failed"); }
    void OnActorJoined(const RoomActor& a) override { events.push_back("actor joined " + a.name); }
    void OnActorLeft(const RoomActor& a) override { events.push_back("actor left " + a.name); }
    void OnMasterChanged(const RoomActor& a) override { events.push_back("master " + a.name); }
};

// A car-like object: takes calls, streams a position.
class Mover : public Component, public NetCallReceiver, public NetObserved {
    QV_COMPONENT(Mover)
public:
    std::vector<std::string> calls;
    Vec3 received{0};
    // Keeps the method name and whether the call ran on its own sender, but ignores the arguments,
    // so tests may pass lists of differing length and type. Returning false for another name tells
    // the caller that this component did not take the call.
    bool OnNetCall(std::string_view method, const NetArgs& args, const NetCallInfo& info) override {
        if (method != "SetPosition")
            return false;
        calls.push_back(std::string(method) + (info.isLocal ? " local" : " remote"));
        Note(std::string(method));
        return true;
    }
    // One function serves both directions. The sending side writes its transform's position, while
    // the receiving side stores the value in received and leaves its own transform alone, so a
    // test can tell streamed data from the spawn position.
    void OnNetStream(NetStream& s) override {
        if (s.isWriting())
            s.Send(transform().position());
        else
            s.Receive(received);
    }
};

// The scene's own networked object (a race controller, a roster): takes the map call.
class SceneThing : public Component, public NetCallReceiver, public NetObserved {
    QV_COMPONENT(SceneThing)
public:
    std::vector<int> maps;
    int streamed = 0;
    // The map starts at -1, a number none of the tests sends, so an argument that could not be
    // read would show up in maps instead of passing for a real one.
    bool OnNetCall(std::string_view method, const NetArgs& args, const NetCallInfo&) override {
        if (method == "HandleCreateMap") {
            int32_t map = -1;
            args.Get(0, map);
            maps.push_back(map);
            Note("HandleCreateMap " + std::to_string(map));
            return true;
        }
        return method == "Quiet";
    }
    // Each write sends a rising count, and nothing is read on the receiving side. A test can
    // therefore see that this client is streaming the view by watching streamed grow, even with no
    // one else in the room.
    void OnNetStream(NetStream& s) override {
        if (s.isWriting())
            s.Send(int32_t(++streamed));
    }
};

class RoomServiceTest : public test::HeadlessScene {
protected:
    // The service and the dispatch queue are emptied before this test's loopback and recorder are
    // attached, so nothing carries over from an earlier test. The car template has to be
    // registered before anything instantiates "vehicles/Car", and it carries the NetView and Mover
    // that tests look for on the spawned copies.
    void SetUp() override {
        HeadlessScene::SetUp();
        RoomService::Reset();
        Dispatch::Clear();
        RoomService::UseLoopback(&rooms);
        RoomService::AddListener(&recorder);
        SceneObject* car = Templates::Create("vehicles/Car");
        car->Add<NetView>();
        car->Add<Mover>();
    }
    // The service holds pointers to rooms and recorder. GoogleTest runs TearDown before it
    // destroys the fixture's members, so the reset happens while both still exist.
    void TearDown() override {
        RoomService::Reset();
        Dispatch::Clear();
        HeadlessScene::TearDown();
    }
    // Runs frames until each stage is reached, at most 100 per stage, so a stuck client ends in a
    // failed assertion and not in an endless loop. The first loop has no check of its own: a
    // connection that never came up shows at the last assertion. A failed ASSERT returns from this
    // helper only, not from the test that called it.
    void ConnectAndCreate() {
        RoomService::SetPlayerName("Me");
        ASSERT_TRUE(RoomService::Connect("1.2"));
        for (int i = 0; i < 100 && !RoomService::isConnected(); ++i)
            Frames(1);
        // The 2 and the Mode "A" are the same values that the joiners pass to JoinRandom, which is
        // how they find this room.
        RoomService::CreateRoom({2, {{"Mode", "A"}}});
        for (int i = 0; i < 100 && !RoomService::inRoom(); ++i)
            Frames(1);
        ASSERT_TRUE(RoomService::inRoom());
    }
    // Another device that has made a room and waits in it.
    LoopbackPeer& OtherRoom() {
        LoopbackPeer& other = rooms.AddPeer();
        other.Hello("Other", "1.2");
        other.CreateRoom(2, {{"Mode", "A"}});
        // Delivers what the peer has queued, so the room exists before the caller connects and
        // looks for one.
        rooms.Deliver();
        return other;
    }
    // Makes an object whose view has a fixed number instead of one handed out by Instantiate. A
    // peer can then address it by that number, as in other.Call(1, ...), without ever having
    // spawned it.
    SceneThing* SceneView(int id) {
        SceneObject* o = Scene::Create("Manager");
        o->Add<NetView>()->sceneViewId = id;
        return o->Add<SceneThing>();
    }
    // Needs a matching room to be there already, normally from OtherRoom; without one the random
    // join finds nothing and the last assertion fails. Two frames per stage are enough here
    // because the tests using this helper leave the loopback latency alone.
    void ConnectAndJoin() {
        RoomService::SetPlayerName("Me");
        ASSERT_TRUE(RoomService::Connect("1.2"));
        Frames(2);
        RoomService::JoinRandomRoom({{"Mode", "A"}}, 2);
        Frames(2);
        ASSERT_TRUE(RoomService::inRoom());
    }
    LoopbackRooms rooms;
    Recorder recorder;
};

TEST_F(RoomServiceTest, CreatorIsMasterAndSeesAJoinerWithItsObjects) {
    ConnectAndCreate();
    EXPECT_TRUE(RoomService::isMasterClient());
    EXPECT_EQ(RoomService::localActor().slot, 0);
    SceneObject* mine = RoomService::Instantiate("vehicles/Car", {1, 2, 3}, Quat{1, 0, 0, 0});
    ASSERT_NE(mine, nullptr);
    EXPECT_TRUE(mine->Get<NetView>()->isMine());

    LoopbackPeer& other = rooms.AddPeer();
    other.Hello("Other", "1.2");
    other.JoinRandom({{"Mode", "A"}}, 2);
    rooms.Deliver();
    EXPECT_EQ(other.slot(), 1);
    // The spawn, the call and the stream are all sent before the next frame runs here. The
    // receiver must handle them in that order, since the call and the stream name a view that
    // exists only after the spawn.
    const int view = other.Instantiate("vehicles/Car", {5, 0, 0});
    other.Call(view, "SetPosition", NetTarget::All, {int32_t(view), 1.0f, 2.0f, 3.0f});
    other.Stream(view, {Vec3{7, 8, 9}});
    Frames(2);
    NetView* remote = NetView::Find(view);
    ASSERT_NE(remote, nullptr);
    EXPECT_FALSE(remote->isMine());
    EXPECT_EQ(remote->object().Get<Mover>()->calls, std::vector<std::string>{"SetPosition remote"});
    EXPECT_EQ(remote->object().Get<Mover>()->received, (Vec3{7, 8, 9}));

    // With NetTarget::All the sender runs the call at once, which is why the local entry is
    // checked before another frame has passed. The peer gets its copy only after the frames below.
    mine->Get<NetView>()->Call("SetPosition", NetTarget::All, {1, 2.0f});
    EXPECT_EQ(mine->Get<Mover>()->calls, std::vector<std::string>{"SetPosition local"});
    Frames(3);
    ASSERT_FALSE(other.calls().empty());
    EXPECT_EQ(other.calls().back().method, "SetPosition");

    other.Disconnect();
    Frames(3);
    EXPECT_EQ(NetView::Find(view), nullptr);
    // The first "SetPosition" is the peer's call on its own car and the second is the local call
    // on ours. No "master" entry appears, because the creator was master from the start and stayed
    // so when the other actor left.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"connected", "joined", "actor joined Other",
                                                         "SetPosition", "SetPosition", "actor left Other"}));
}

TEST_F(RoomServiceTest, AJoinerRunsTheRoomsBufferedCallsAfterJoiningAndBeforeLiveOnes) {
    // The scene object is made before joining, so the buffered call has a receiver when the room's
    // history is played back.
    SceneThing* manager = SceneView(1);
    LoopbackPeer& other = OtherRoom();
    // A buffered call is kept by the room and replayed to later joiners, while a plain All call
    // reaches only those present. So map 7 must arrive after the join and map 9 must not.
    other.Call(1, "HandleCreateMap", NetTarget::AllBuffered, {int32_t(7)});
    const int car = other.Instantiate("vehicles/Car", {3, 0, 0});
    other.Call(car, "SetPosition", NetTarget::AllBuffered, {int32_t(car)});
    other.Call(1, "HandleCreateMap", NetTarget::All, {int32_t(9)}); // live, before anyone joined: lost
    rooms.Deliver();
    ConnectAndJoin();
    EXPECT_EQ(RoomService::localActor().slot, 1);
    EXPECT_FALSE(RoomService::isMasterClient());
    EXPECT_EQ(RoomService::masterClient().name, "Other");
    EXPECT_EQ(manager->maps, std::vector<int>{7});
    ASSERT_NE(NetView::Find(car), nullptr);
    EXPECT_EQ(NetView::Find(car)->object().transform().position(), (Vec3{3, 0, 0}));
    // The order matters here: "joined" comes before the replayed calls, and these keep the order
    // in which they were sent, first the map and then the car.
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"connected", "joined", "HandleCreateMap 7", "SetPosition"}));
    other.Call(1, "HandleCreateMap", NetTarget::All, {int32_t(8)});
    Frames(2);
    EXPECT_EQ(manager->maps, (std::vector<int>{7, 8}));
}

TEST_F(RoomServiceTest, WhenTheMasterLeavesItsCarGoesAndTheSceneViewsPassToTheNewMaster) {
    SceneThing* manager = SceneView(1);
    LoopbackPeer& other = OtherRoom();
    const int car = other.Instantiate("vehicles/Car", {});
    rooms.Deliver();
    ConnectAndJoin();
    // A scene view belongs to whoever is master, so it is not ours while the other peer leads the
    // room. The car, by contrast, belongs to the actor that spawned it and is removed when that
    // actor goes.
    NetView* view = manager->Get<NetView>();
    EXPECT_FALSE(view->isMine());
    ASSERT_NE(NetView::Find(car), nullptr);
    other.Disconnect();
    Frames(3);
    EXPECT_EQ(NetView::Find(car), nullptr);
    EXPECT_TRUE(RoomService::isMasterClient());
    EXPECT_TRUE(view->isMine());
    EXPECT_EQ(view->ownerActor(), RoomService::localActor().number);
    // The leave is reported before the change of master, so a listener that reacts to "master"
    // already sees a room without the old one.
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"connected", "joined", "actor left Other", "master Me"}));
    // The new master streams the scene view; nobody is left to hear it, and that is no error.
    const int before = manager->streamed;
    Frames(12);
    EXPECT_GT(manager->streamed, before);
}

TEST_F(RoomServiceTest, TargetsReachWhomTheySay) {
    ConnectAndCreate();
    SceneObject* mine = RoomService::Instantiate("vehicles/Car", {}, Quat{1, 0, 0, 0});
    NetView* view = mine->Get<NetView>();
    LoopbackPeer& b = rooms.AddPeer();
    b.Hello("B", "1.2");
    b.JoinRandom({{"Mode", "A"}}, 2);
    Frames(2);
    ASSERT_TRUE(b.inRoom());
    view->Call("SetPosition", NetTarget::Others, {1});
    EXPECT_TRUE(mine->Get<Mover>()->calls.empty()) << "Others does not run on the sender";
    view->CallActor("SetPosition", b.actor(), {2});
    // A call addressed to our own actor number runs here at once and is not sent to the peer. That
    // is why the peer ends up with two calls, not three.
    view->CallActor("SetPosition", RoomService::localActor().number, {3});
    EXPECT_EQ(mine->Get<Mover>()->calls, std::vector<std::string>{"SetPosition local"});
    Frames(3);
    ASSERT_EQ(b.calls().size(), 2u);
    EXPECT_EQ(b.calls()[0].target, NetTarget::Others);
    EXPECT_EQ(b.calls()[1].target, NetTarget::Actor);
    // In a received call, actor is the sender: this one was addressed to b, yet the expected
    // number is that of the local client.
    EXPECT_EQ(b.calls()[1].actor, RoomService::localActor().number);
}

// A call no component runs is named once per sender and method, not once per message: a peer that
// sends it a hundred times does not flood the log.
TEST_F(RoomServiceTest, AnUnknownCallIsLoggedOncePerSender) {
    Scene::Create("Quiet")->Add<NetView>()->sceneViewId = 2; // a view with no call receiver
    ConnectAndCreate();
    LoopbackPeer& b = rooms.AddPeer();
    b.Hello("B", "1.2");
    b.JoinRandom({{"Mode", "A"}}, 2);
    Frames(2);
    ASSERT_TRUE(b.inRoom());
    // Capturing starts once both sides are in the room, so the counts below cover only what the
    // six calls cause.
    LogCapture log;
    for (int i = 0; i < 5; ++i)
        b.Call(2, "NoSuchCall", NetTarget::Others);
    b.Call(2, "AnotherUnknownCall", NetTarget::Others);
    Frames(3);
    const auto lines = log.Lines();
    // Counts the log lines that contain the text. The searched text includes the quotation marks
    // around the method name, so only the full quoted name matches.
    auto count = [&](const char* text) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const LogLine& l) { return l.text.find(text) != std::string::npos; });
    };
    EXPECT_EQ(count("\"NoSuchCall\""), 1);
    EXPECT_EQ(count("\"AnotherUnknownCall\""), 1);
}

TEST_F(RoomServiceTest, StreamsGoAtTheStreamRateAndPingShowsTheRoundTrip) {
    // The delay applies to each direction, so 0.05 s out and 0.05 s back give the round trip of
    // about 100 ms expected at the end. It is set before connecting so that the whole session runs
    // with it.
    rooms.latency = 0.05f;
    ConnectAndCreate();
    SceneObject* mine = RoomService::Instantiate("vehicles/Car", {}, Quat{1, 0, 0, 0});
    LoopbackPeer& b = rooms.AddPeer();
    b.Hello("B", "1.2");
    b.JoinRandom({{"Mode", "A"}}, 2);
    Frames(30);
    // Throws away what arrived during the join and the warm-up frames, so the count below covers
    // only the 60 measured frames.
    b.Take();
    RoomService::SetStreamSendRate(20);
    RoomService::SetSendRate(60);
    for (int i = 0; i < 60; ++i) {
        mine->transform().SetPosition({float(i), 0, 0});
        Frames(1);
    }
    int streams = 0;
    Vec3 last{0};
    for (auto& m : b.Take())
        if (auto* s = std::get_if<net::Stream>(&m)) {
            ++streams;
            // Only a stream with exactly one value updates last. Both arms are cast to void so
            // that the conditional expression has one type.
            s->values.size() == 1 ? void(last = std::get<Vec3>(s->values[0])) : void();
        }
    // One second at 20 a second, less the last 50 ms still on the way.
    EXPECT_NEAR(streams, 19, 1);
    // The car's x equals the frame number and ends at 59. The delay of 50 ms costs about 3 frames
    // and the gap between streams up to 3 more, so the newest value received should be around 53
    // to 56; 50 leaves a little slack.
    EXPECT_GT(last.x, 50.f);
    EXPECT_NEAR(RoomService::ping(), 100, 20);
}

TEST_F(RoomServiceTest, LostStreamUpdatesOnlyThinTheStream) {
    rooms.streamLoss = 0.5f;
    ConnectAndCreate();
    LoopbackPeer& b = rooms.AddPeer();
    b.Hello("B", "1.2");
    b.JoinRandom({{"Mode", "A"}}, 2);
    Frames(2);
    // The frames after this spawn let the car appear here before updates for it are sent.
    const int car = b.Instantiate("vehicles/Car", {});
    Frames(2);
    for (int i = 1; i <= 200; ++i)
        b.Stream(car, {Vec3{float(i), 0, 0}});
    b.Call(car, "SetPosition", NetTarget::All, {int32_t(car)});
    Frames(2);
    Mover* remote = NetView::Find(car)->object().Get<Mover>();
    EXPECT_EQ(remote->calls.size(), 1u) << "calls are never lost";
    // The last 50 updates carry x from 151 to 200. With half of all updates dropped, this fails
    // only if every one of those 50 is lost or an older update is applied after a newer one.
    EXPECT_GT(remote->received.x, 150.f);
}

TEST_F(RoomServiceTest, WhatBreaksTheWireLimitsIsRefusedHereAndTheClientStays) {
    ConnectAndCreate();
    SceneObject* mine = RoomService::Instantiate("vehicles/Car", {}, Quat{1, 0, 0, 0});
    LogCapture log;
    // Nine arguments are too many for one call, as the error text checked at the end shows. The
    // next call has a single argument, a string of 65 characters, and is refused as well.
    NetArgs nine;
    for (int i = 0; i < 9; ++i)
        nine.values.push_back(int32_t(i));
    mine->Get<NetView>()->Call("SetPosition", NetTarget::Others, nine);
    mine->Get<NetView>()->Call("SetPosition", NetTarget::Others, {std::string(65, 'x')});
    EXPECT_EQ(RoomService::Instantiate("vehicles/Nothing", {}, Quat{1, 0, 0, 0}), nullptr);
    // Together with the car spawned at the top these three make four, all accepted, so the next
    // one is the fifth and returns null.
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(RoomService::Instantiate("vehicles/Car", {}, Quat{1, 0, 0, 0}), nullptr);
    EXPECT_EQ(RoomService::Instantiate("vehicles/Car", {}, Quat{1, 0, 0, 0}), nullptr) << "a fifth object";
    Frames(5);
    EXPECT_TRUE(RoomService::inRoom());
    // One error line for each refusal: the nine values, the long string, the unknown template and
    // the fifth object. The client is still in the room afterwards because none of these was sent.
    EXPECT_EQ(log.Count(LogLevel::Error), 4);
    EXPECT_TRUE(log.Contains("call \"SetPosition\" not sent: it breaks the wire limits (TooManyValues)"));
}

TEST_F(RoomServiceTest, AnEmptyNameGoesAsPlayerAndFiveDigits) {
    RoomService::SetPlayerName("");
    ASSERT_TRUE(RoomService::Connect("1.2"));
    Frames(2);
    RoomService::CreateRoom({2, {}});
    Frames(2);
    const std::string name = RoomService::localActor().name;
    // Seven characters of "PLAYER#" and five digits make 12, for example "PLAYER#04217". The
    // search from position 7 returns npos only if nothing but digits follows the prefix.
    ASSERT_EQ(name.size(), 12u) << name;
    EXPECT_EQ(name.substr(0, 7), "PLAYER#");
    EXPECT_EQ(name.find_first_not_of("0123456789", 7), std::string::npos) << name;
}

// Each row gives the three sources, then the expected outcome. With all three empty the result is
// the embedded server on the local machine. The refused rows cover a missing port, a missing host,
// a port of 0, a port one above the 16-bit maximum of 65535, trailing letters after the number and
// characters not allowed in a host name.
TEST(RoomServerAddress, TheCommandLineWinsThenTheEnvironmentThenTheSavedString) {
    const struct {
        const char *cli, *env, *saved;
        bool ok;
        const char* host;
        int port;
        bool embedded;
    } cases[] = {
        {"", "", "", true, "127.0.0.1", 47650, true},
        {"10.0.0.2:5000", "h:1", "s:2", true, "10.0.0.2", 5000, false},
        {"", "rooms.example.org:47000", "s:2", true, "rooms.example.org", 47000, false},
        {"", "", "s:2", true, "s", 2, false},
        {"nohost", "", "", false, "", 0, false},
        {":5000", "", "", false, "", 0, false},
        {"h:0", "", "", false, "", 0, false},
        {"h:65536", "", "", false, "", 0, false},
        {"h:12x", "", "", false, "", 0, false},
        {"h;rm -rf:1", "", "", false, "", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cli) + " | " + c.env + " | " + c.saved);
        RoomServerAddress out;
        std::string error;
        ASSERT_EQ(ChooseRoomServer(c.cli, c.env, c.saved, out, error), c.ok) << error;
        // A refused address must come with a reason. The rest of the row is then only filler, so
        // out is not compared.
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(out.host, c.host);
        EXPECT_EQ(out.port, c.port);
        EXPECT_EQ(out.embedded, c.embedded);
    }
}

// The client against the real server over UDP, paced to the wall clock.
class RoomServiceOverUdp : public RoomServiceTest {
protected:
    // Takes back the loopback that the base fixture installed, so the address given to UseServer
    // is what the client really connects to. The recorder and the car template from the base
    // fixture remain.
    void SetUp() override {
        RoomServiceTest::SetUp();
        RoomService::UseLoopback(nullptr);
    }
    // Runs one frame per turn with a short sleep until done() holds, and returns false once the
    // given number of seconds has passed. The condition is tested first, so one that already holds
    // costs no frame. It may also do work of its own: several callers service a second client
    // inside it.
    template <class F> bool RunUntil(F done, double seconds = 10) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            Frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // Binding to port 0 makes the system choose an unused port. Callers count on the probe giving
    // it up when it goes out of scope here. A result of 0 means that the bind failed.
    static uint16_t FreePort() {
        RoomServer probe;
        RoomServerSettings s;
        s.port = 0;
        std::string error;
        return probe.Bind(s, error) ? probe.port() : 0;
    }
};

// The game's client over UDP or over WebSocket; the other device always speaks UDP, so the WebSocket
// run is also a mixed pair in one room.
class RoomServiceOverEitherDoor : public RoomServiceOverUdp, public ::testing::WithParamInterface<bool> {};

TEST_P(RoomServiceOverEitherDoor, RacesThroughARealServerAndHearsWhyItWent) {
    const bool overWebSocket = GetParam();
    RoomServer server;
    RoomServerSettings settings;
    settings.port = 0;
    settings.webSocket = true;
    std::string error;
    ASSERT_TRUE(server.Bind(settings, error)) << error;
    server.Start();
    std::string address =
        "127.0.0.1:" + std::to_string(overWebSocket ? server.webSocketPort() : server.port());
    RoomServerAddress chosen;
    ASSERT_TRUE(ParseRoomServerAddress((overWebSocket ? "ws://" : "") + address, chosen, error)) << error;
    EXPECT_EQ(chosen.webSocket, overWebSocket);
    RoomService::UseServer(chosen);
    RoomService::SetPlayerName("Me");
    ASSERT_TRUE(RoomService::Connect("1.2"));
    ASSERT_TRUE(RunUntil([] { return RoomService::isConnected(); }));
    RoomService::CreateRoom({2, {{"Mode", "A"}}});
    ASSERT_TRUE(RunUntil([] { return RoomService::inRoom(); }));
    SceneObject* mine = RoomService::Instantiate("vehicles/Car", {1, 0, 0}, Quat{1, 0, 0, 0});

    // The other device speaks the protocol directly.
    net::WireClients other;
    const int peer = other.Connect("127.0.0.1", server.port());
    std::vector<net::Message> got;
    // Services the second client once: it keeps each message that decodes and drops the rest. Its
    // hello and join request go out only on the Connected event, so this client makes no progress
    // unless something keeps calling pump.
    auto pump = [&] {
        other.Service(2, [&](net::WireClients::Event& e) {
            net::Message m;
            if (e.type == net::WireClients::Event::Received &&
                net::Decode(e.bytes, m) == net::DecodeError::None)
                got.push_back(std::move(m));
            if (e.type == net::WireClients::Event::Connected) {
                other.Send(peer, net::Hello{net::kProtocolVersion, "1.2", "Other"});
                other.Send(peer, net::JoinRandom{2, {{"Mode", "A"}}});
            }
        });
    };
    auto has = [&](auto pred) { return std::any_of(got.begin(), got.end(), pred); };
    // The car was spawned before this peer joined, so seeing it shows that the server passes
    // existing objects on to late joiners. Pumping inside the condition moves both clients forward
    // in the same loop.
    ASSERT_TRUE(RunUntil([&] {
        pump();
        return has([](auto& m) { return std::holds_alternative<net::Instantiate>(m); });
    })) << "the joiner never saw the creator's car";
    ASSERT_TRUE(RunUntil([&] {
        pump();
        mine->transform().SetPosition({2, 0, 0});
        return has([](auto& m) { return std::holds_alternative<net::Stream>(m); });
    })) << "no stream arrived";
    // The other device picks the view number itself, and the local client must register the car
    // under that same number for NetView::Find to return it.
    other.Send(peer, net::Instantiate{0, 2001, "vehicles/Car", {5, 0, 0}, Quat{1, 0, 0, 0}, 0});
    other.Flush();
    ASSERT_TRUE(RunUntil([&] {
        pump();
        return NetView::Find(2001) != nullptr;
    }));
    EXPECT_TRUE(RunUntil([] { return RoomService::ping() > 0 || Time::frameCount > 400; }));

    server.Stop();
    ASSERT_TRUE(RunUntil([] { return !RoomService::isConnected(); }));
    Frames(1);
    // A stopped server tells its clients that it is closing, so the cause is DisconnectByServer
    // and not the timeout seen when the process is killed.
    EXPECT_EQ(RoomService::lastCause(), DisconnectCause::DisconnectByServer);
    EXPECT_EQ(NetView::Find(2001), nullptr) << "the remote car goes with the connection";
    EXPECT_NE(NetView::Find(mine->Get<NetView>()->viewId()), nullptr) << "the own car stays";
    EXPECT_EQ(recorder.events.back(), "disconnected DisconnectByServer");
}

// The parameter is true for WebSocket; the lambda gives the two runs readable names in place of an
// index.
INSTANTIATE_TEST_SUITE_P(Doors, RoomServiceOverEitherDoor, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WebSocket" : "Udp"; });

// The server runs as a separate process because SIGKILL ends it with no chance to say goodbye,
// leaving the client nothing but silence to judge by. The local rooms hides the fixture's loopback
// of the same name.
TEST_F(RoomServiceOverUdp, AServerThatDiesSilentlyIsAServerTimeoutWithinFiveSeconds) {
    test::RoomsProgram rooms({"--listen", "127.0.0.1:0"});
    ASSERT_NE(rooms.port, 0);
    RoomService::UseServer({"127.0.0.1", rooms.port, false});
    ASSERT_TRUE(RoomService::Connect("1.2"));
    ASSERT_TRUE(RunUntil([] { return RoomService::isConnected(); }));
    RoomService::CreateRoom({2, {}});
    ASSERT_TRUE(RunUntil([] { return RoomService::inRoom(); }));
    rooms.Signal(SIGKILL);
    rooms.Wait(5);
    // The clock starts once the server process is known to be gone. The wait below allows 8
    // seconds, longer than the accepted 4 to 5.6, so a timeout that comes somewhat late fails on
    // the measured time and not on the wait.
    const auto killed = std::chrono::steady_clock::now();
    ASSERT_TRUE(RunUntil([] { return RoomService::state() == ConnectionState::Disconnected; }, 8));
    const auto took = std::chrono::steady_clock::now() - killed;
    EXPECT_EQ(RoomService::lastCause(), DisconnectCause::ServerTimeout);
    EXPECT_GT(took, std::chrono::milliseconds(4000));
    EXPECT_LT(took, std::chrono::milliseconds(5600));
    EXPECT_EQ(recorder.events.back(), "disconnected ServerTimeout");
}

TEST_F(RoomServiceOverUdp, NothingAtTheAddressIsAConnectFailure) {
    const uint16_t port = FreePort();
    ASSERT_NE(port, 0);
    RoomService::UseServer({"127.0.0.1", port, false});
    // Connect still returns true, because the failure is only discovered later, while frames run.
    // The whole event list is then a single "failed" entry, with neither "connected" nor
    // "disconnected" around it.
    ASSERT_TRUE(RoomService::Connect("1.2"));
    ASSERT_TRUE(RunUntil([] { return RoomService::state() == ConnectionState::Disconnected; }, 8));
    EXPECT_EQ(recorder.events, std::vector<std::string>{"failed ServerUnreachable"});
}

TEST_F(RoomServiceOverUdp, TheEmbeddedServerJoinsTheProcessThatHoldsThePortElseServesItself) {
    // Another process's server (here: one of this process, bound first) holds the port.
    RoomServer holder;
    RoomServerSettings settings;
    settings.port = 0;
    std::string error;
    ASSERT_TRUE(holder.Bind(settings, error));
    holder.Start();
    LogCapture log;
    // The last field allows the client to start a server in its own process. Since holder already
    // has the port, the client must join that one and start none.
    RoomService::UseServer({"127.0.0.1", holder.port(), true});
    ASSERT_TRUE(RoomService::Connect("1.2"));
    ASSERT_TRUE(RunUntil([] { return RoomService::isConnected(); }));
    EXPECT_FALSE(EmbeddedRoomServer::running());
    EXPECT_TRUE(log.Contains("is taken; joining the room server that holds it"));
    // The server's counters are a snapshot a few milliseconds old: wait for it, do not read it once.
    EXPECT_TRUE(RunUntil([&] { return holder.stats().peers == 1u; }, 2));
    RoomService::Disconnect();

    // Now nothing listens at the address, so the same setting has to start the embedded server
    // before the client can connect to it.
    const uint16_t port = FreePort();
    RoomService::UseServer({"127.0.0.1", port, true});
    ASSERT_TRUE(RoomService::Connect("1.2"));
    ASSERT_TRUE(RunUntil([] { return RoomService::isConnected(); }));
    EXPECT_TRUE(EmbeddedRoomServer::running());
}

} // namespace
} // namespace qv
