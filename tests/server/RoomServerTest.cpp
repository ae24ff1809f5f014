// The room server over real UDP on loopback: matchmaking, what a late joiner is sent, leavers, and
// every kind of misbehaviour refused with its log line while honest members carry on.

#include "engine/net/RoomServer.h"

#include "engine/core/Log.h"
#include "engine/net/WireClients.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <deque>
#include <map>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace qv::net {
namespace {

using Props = std::vector<std::pair<std::string, std::string>>;

// Runs a real RoomServer inside the test process and talks to it over loopback. Tests send through
// clients, and nothing comes back until Pump services the sockets and sorts what it finds by
// connection into connected, inbox and causes. WaitUntil pumps until a condition on that state
// holds, and Next, DroppedCause and the room helpers are built on it. The server's stats and log
// are read directly, without a message.
class RoomServerTest : public ::testing::Test {
protected:
    // A default server for every test; one that needs other settings calls Start again before it
    // opens its clients.
    void SetUp() override { Start({}); }
    void TearDown() override { server.reset(); }

    // These tests run many clients from 127.0.0.1, so they lift the per-address limit for loopback
    // unless they test it (exemptLoopback false).
    void Start(RoomHostSettings rooms, size_t maxPeers = 4087, bool exemptLoopback = true) {
        // The old server is destroyed before the new one is made, so two never run side by side.
        server.reset();
        server = std::make_unique<RoomServer>();
        RoomServerSettings settings;
        // Port 0 lets the system pick a free port; Open asks the server which one it got.
        settings.port = 0;
        settings.rooms = rooms;
        settings.maxPeers = maxPeers;
        settings.exemptLoopback = exemptLoopback;
        // Both doors are open in every test, so overWebSocket can change between connections
        // without another Start.
        settings.webSocket = true;
        settings.wsAllowedOrigins = allowedOrigins;
        std::string error;
        // On failure the ASSERT leaves Start here, so a server that is not bound is not started.
        ASSERT_TRUE(server->Bind(settings, error)) << error;
        server->Start();
    }

    // A connection that has said hello (and got the welcome).
    int Client(const std::string& name, const std::string& gameVersion = "1.3") {
        const int c = Open();
        // ASSERT macros need a function that returns void, so helpers that return an id use EXPECT
        // and hand the id back even after a failure.
        EXPECT_TRUE(WaitUntil([&] { return connected.contains(c); })) << "no connection";
        clients.Send(c, Hello{kProtocolVersion, gameVersion, name});
        // Next also takes the Welcome out of the inbox, so the caller's first Next sees the answer
        // to its own request.
        EXPECT_TRUE(Next<Welcome>(c)) << name << " got no welcome";
        return c;
    }
    // A new connection through the door under test.
    int Open() {
        // The result can be negative when a WebSocket upgrade is refused, which the tests of
        // refusals check for.
        return overWebSocket ? clients.ConnectWebSocket("127.0.0.1", server->webSocketPort())
                             : clients.Connect("127.0.0.1", server->port());
    }
    // Connects without saying hello, for tests of what the server does before a hello or with a
    // bad one.
    int Connection() {
        const int c = Open();
        EXPECT_TRUE(WaitUntil([&] { return connected.contains(c); }));
        return c;
    }

    // The one place where client sockets are read: a test that waits without pumping would see
    // nothing arrive.
    void Pump(int ms) {
        clients.Service(ms, [&](WireClients::Event& e) {
            switch (e.type) {
                case WireClients::Event::Connected:
                    connected.insert(e.connection);
                    break;
                case WireClients::Event::Disconnected:
                    causes[e.connection] = e.cause;
                    break;
                case WireClients::Event::Received: {
                    Message m;
                    // Inside the lambda a failed ASSERT leaves just this callback: the event is
                    // lost and the test marked failed, but pumping goes on.
                    ASSERT_EQ(Decode(e.bytes, m), DecodeError::None)
                        << "the server sent an undecodable packet";
                    // Pongs are left out because Next insists on the type of the oldest message,
                    // and an answer to a ping would get in its way.
                    if (!std::holds_alternative<Pong>(m))
                        inbox[e.connection].push_back(std::move(m));
                    break;
                }
            }
        });
    }
    // The condition is tested before the first pump, so one that already holds returns at once,
    // and again after each pump before the deadline is looked at. The steady clock keeps the limit
    // right if the system time changes.
    template <class F> bool WaitUntil(F done, int ms = 3000) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            Pump(5);
        }
        return true;
    }
    // The next message of `c`, which must be a T.
    template <class T> std::optional<T> Next(int c) {
        // A timeout gives nullopt without failing the test, so a caller can also use Next to show
        // that nothing came.
        if (!WaitUntil([&] { return !inbox[c].empty(); }))
            return std::nullopt;
        // Taken out before its type is checked: a message of the wrong type fails the test once
        // and does not block every later Next.
        Message m = std::move(inbox[c].front());
        inbox[c].pop_front();
        if (!std::holds_alternative<T>(m)) {
            ADD_FAILURE() << "expected another message than " << KindName(KindOf(m));
            return std::nullopt;
        }
        return std::get<T>(m);
    }
    // Nothing more arrives for `c` within `ms`.
    bool Quiet(int c, int ms = 150) {
        // Messages left unread from before the call count too, so read or Drain the inbox first.
        // Nothing is removed here, and a disconnect does not count as a message.
        Pump(ms);
        return inbox[c].empty();
    }
    // Returns None if the connection is still up after ms, so comparing with the expected cause
    // fails instead of hanging. The cause stays recorded, so a drop that came earlier is found at
    // once.
    DisconnectCause DroppedCause(int c, int ms = 3000) {
        if (!WaitUntil([&] { return causes.contains(c); }, ms))
            return DisconnectCause::None;
        return causes[c];
    }
    // Reads the answer from the creator's own inbox; a later joiner shows up there as ActorJoined.
    std::optional<Joined> Create(int c, Props props, uint8_t size = 2) {
        clients.Send(c, CreateRoom{size, std::move(props)});
        return Next<Joined>(c);
    }
    // `c` joins at random and must get in.
    std::optional<Joined> Join(int c, Props filter, uint8_t size = 2) {
        clients.Send(c, JoinRandom{size, std::move(filter)});
        return Next<Joined>(c);
    }
    // If the join succeeds after all, the answer is a Joined, which Next reports as a failure of
    // its own besides the false returned here.
    bool JoinFails(int c, Props filter, uint8_t size = 2) {
        clients.Send(c, JoinRandom{size, std::move(filter)});
        return Next<JoinRandomFailed>(c).has_value();
    }
    // The 50 ms give messages under way time to land before they are thrown away, so that the next
    // thing read comes from the step that follows.
    void Drain(int c) {
        Pump(50);
        inbox[c].clear();
    }

    bool overWebSocket = false;              ///< the connections of Client and Connection come over WebSocket
    std::vector<std::string> allowedOrigins; ///< for the next Start
    std::unique_ptr<RoomServer> server;
    WireClients clients{256};
    // Entries stay after a disconnect, so a connection is live when it is in here and not in
    // causes.
    std::set<int> connected;
    std::map<int, std::deque<Message>> inbox;
    // An entry means the connection has ended. Ask with contains first: operator[] on a map would
    // add an entry and make a live connection look dropped.
    std::map<int, DisconnectCause> causes;
};

// Key and value are the same string. A filter matches a room when both agree, as the "same key,
// other value" case below shows.
const Props kMode = {{"QuorvelTypeGame0SizeRoom2", "QuorvelTypeGame0SizeRoom2"}};

// The same cases through either door: every check of the room logic holds for UDP and WebSocket.
class RoomServerDoorTest : public RoomServerTest, public ::testing::WithParamInterface<bool> {
protected:
    // The flag steers Open alone; the server that the base class starts listens at both doors
    // whichever value is set.
    void SetUp() override {
        overWebSocket = GetParam();
        RoomServerTest::SetUp();
    }
};
// Runs each TEST_P twice, once per door, and puts Udp or WebSocket in the test's name so a failure
// tells which door it was.
INSTANTIATE_TEST_SUITE_P(Doors, RoomServerDoorTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WebSocket" : "Udp"; });

TEST_F(RoomServerTest, JoinRandomTakesOnlyAnOpenRoomOfTheSameKindWithRoom) {
    // Each case differs from the first, which joins, in a single point, so a join that wrongly
    // succeeds names the rule that failed.
    const struct {
        const char* name;
        Props created;
        uint8_t size; // of the room; the joiner asks for 2
        bool close;
        bool fill;
        std::string joinerVersion;
        Props filter;
        bool joins;
    } cases[] = {
        {"same string", kMode, 2, false, false, "1.3", kMode, true},
        {"other string",
         kMode,
         2,
         false,
         false,
         "1.3",
         {{"QuorvelTypeGame0SizeRoom3", "QuorvelTypeGame0SizeRoom3"}},
         false},
        {"same key, other value", kMode, 2, false, false, "1.3", {{kMode[0].first, "x"}}, false},
        {"closed", kMode, 2, true, false, "1.3", kMode, false},
        {"full", kMode, 2, false, true, "1.3", kMode, false},
        {"other size", kMode, 3, false, false, "1.3", kMode, false},
        {"other game version", kMode, 2, false, false, "1.4", kMode, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int creator = Client("Creator");
        auto joined = Create(creator, c.created, c.size);
        ASSERT_TRUE(joined);
        EXPECT_EQ(joined->slot, 0);
        EXPECT_EQ(joined->master, joined->actor);
        int filler = -1;
        if (c.close)
            clients.Send(creator, SetOpen{false});
        // The creator and the filler take both places of a room for two, so the joiner is the
        // third.
        if (c.fill) {
            filler = Client("Filler");
            ASSERT_TRUE(Join(filler, c.created, c.size));
        }
        const int joiner = Client("Joiner", c.joinerVersion);
        if (c.joins) {
            auto in = Join(joiner, c.filter, 2);
            ASSERT_TRUE(in);
            EXPECT_EQ(in->room, joined->room);
            EXPECT_EQ(in->slot, 1);
            EXPECT_EQ(in->members.size(), 2u);
            // The join is checked from both ends: the joiner got the room, and the creator hears
            // who came in.
            auto seen = Next<ActorJoined>(creator);
            ASSERT_TRUE(seen);
            EXPECT_EQ(seen->member.name, "Joiner");
        } else {
            EXPECT_TRUE(JoinFails(joiner, c.filter, 2));
        }
        for (int conn : {creator, filler, joiner})
            clients.Disconnect(conn);
        // Gives the server time to see them leave. The cases share one server and kMode, so an
        // open room left over from one would take the joiner of the "closed" case.
        Pump(50);
    }
}

TEST_F(RoomServerTest, TheOldestMatchingRoomIsJoinedFirst) {
    const int a = Client("A"), b = Client("B"), c = Client("C");
    // Create waits for its answer before the next one is sent, so the first room is surely the
    // older. Both have one free place, which leaves age as the difference between them.
    auto first = Create(a, kMode);
    auto second = Create(b, kMode);
    ASSERT_TRUE(first && second);
    auto in = Join(c, kMode);
    ASSERT_TRUE(in);
    EXPECT_EQ(in->room, first->room);
}

// Two players who ask for a room at the same moment: each one's join-or-create is one step on the
// server, so the second always finds the room the first has just made (a join that fails and then a
// create, sent by both, gave two rooms of one player each).
TEST_P(RoomServerDoorTest, TwoPlayersAskingAtOnceMeetInOneRoom) {
    // Which request arrives first can vary with timing, so one meeting would prove little.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        const int a = Client("A"), b = Client("B");
        // Both requests go out before either answer is read, so neither player knows of the
        // other's room when asking.
        clients.Send(a, JoinOrCreate{2, kMode});
        clients.Send(b, JoinOrCreate{2, kMode});
        auto inA = Next<Joined>(a);
        auto inB = Next<Joined>(b);
        ASSERT_TRUE(inA && inB);
        EXPECT_EQ(inA->room, inB->room);
        EXPECT_NE(inA->slot, inB->slot);
        // A third asking for the same kind gets a room of its own: the pair's is full.
        const int c = Client("C");
        clients.Send(c, JoinOrCreate{2, kMode});
        auto inC = Next<Joined>(c);
        ASSERT_TRUE(inC);
        EXPECT_NE(inC->room, inA->room);
        EXPECT_EQ(inC->members.size(), 1u);
        for (int conn : {a, b, c})
            clients.Disconnect(conn);
        Pump(50);
        // Whichever of the pair came first also got an ActorJoined that nobody read; it goes with
        // the rest before the next round.
        inbox.clear();
    }
}

TEST_F(RoomServerTest, ALateJoinerGetsObjectsAndBufferedCallsInOrderBeforeLiveTraffic) {
    const int a = Client("A");
    auto room = Create(a, kMode, 3);
    ASSERT_TRUE(room);
    // View ids are the actor number times kViewsPerActor plus a number of the actor's own: actor
    // 1's first car is 1001, as the log texts further down show. Low ids such as 1, 2, 3 and 5 are
    // views of the scene, which belong to no player's car.
    const int car = room->actor * kViewsPerActor + 1;
    // The sender leaves the actor at 0, and receivers find the sender's number there. AllBuffered
    // calls are kept for late joiners, while NotKept goes to the members present and no further.
    clients.Send(a, Call{0, 1, NetTarget::AllBuffered, 0, "HandleCreateMap", {int32_t(4)}});
    clients.Send(a, Call{0, 1, NetTarget::All, 0, "NotKept", {}});
    clients.Send(a, Instantiate{0, car, "vehicles/Car0", {1, 2, 3}, Quat{1, 0, 0, 0}, 0});
    clients.Send(
        a, Call{0, car, NetTarget::AllBuffered, 0, "SetIDStartPositionAndSkin", {int32_t(car), int32_t(0)}});
    clients.Send(a, Call{0, 2, NetTarget::AllBuffered, 0, "SetActivePositionPlayer", {}});
    // Lets the server work through all five messages first; otherwise B could get some of them
    // live instead of from what the room has kept.
    Pump(50);

    const int b = Client("B");
    auto joined = Join(b, kMode, 3);
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->members.size(), 2u);
    // Next takes the oldest message and checks its type, so these reads also prove the order: the
    // car comes between the calls exactly where A sent it, before the call aimed at it.
    auto map = Next<Call>(b);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->method, "HandleCreateMap");
    EXPECT_EQ(map->actor, room->actor);
    auto obj = Next<Instantiate>(b);
    ASSERT_TRUE(obj);
    EXPECT_EQ(obj->view, car);
    EXPECT_EQ(obj->actor, room->actor);
    EXPECT_EQ(obj->resource, "vehicles/Car0");
    auto slot = Next<Call>(b);
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->method, "SetIDStartPositionAndSkin");
    auto active = Next<Call>(b);
    ASSERT_TRUE(active);
    EXPECT_EQ(active->method, "SetActivePositionPlayer");
    EXPECT_TRUE(Quiet(b));

    // B adds a buffered call of its own; then the creator leaves.
    clients.Send(b, Call{0, 2, NetTarget::AllBuffered, 0, "SetActivePositionPlayer", {}});
    // B's call must have reached the server before A goes, or the order seen by the third member
    // would be left to chance.
    Pump(50);
    Drain(a);
    clients.Disconnect(a);
    auto left = Next<ActorLeft>(b);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->actor, room->actor);
    EXPECT_EQ(left->master, joined->actor) << "the master passes to the remaining member";

    // A third member sees the scene-view calls, both members', in order; the leaver's car and the call
    // aimed at it went with it.
    const int c = Client("C");
    auto third = Join(c, kMode, 3);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->master, joined->actor);
    EXPECT_EQ(third->slot, 0) << "the leaver's slot is free again";
    std::vector<std::string> methods;
    // A plain loop would end with Next waiting out its 3 s. The inbox is looked at first, and
    // Quiet pumps 150 ms more only when it is empty, so the loop ends soon after the last call.
    while (auto call = Next<Call>(c)) {
        methods.push_back(call->method);
        if (inbox[c].empty() && Quiet(c))
            break;
    }
    EXPECT_EQ(methods, (std::vector<std::string>{"HandleCreateMap", "SetActivePositionPlayer",
                                                 "SetActivePositionPlayer"}));

    // The new master may stream the scene's views now.
    Drain(b);
    // Streams on scene views are taken from the master alone, so C receiving this one proves that
    // the role really passed to B. A non-master who tries it is dropped in a later test.
    clients.Send(b, Stream{0, 3, {Vec3{1, 2, 3}}}, Channel::Sequenced);
    auto stream = Next<Stream>(c);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->actor, joined->actor);
}

TEST_P(RoomServerDoorTest, ASilentPeerTimesOutAndItsObjectsGo) {
    const int a = Client("A"), b = Client("B");
    auto room = Create(a, kMode);
    ASSERT_TRUE(room && Join(b, kMode));
    Drain(a);
    // B goes silent without a disconnect, so the server has to find out by its own timeout.
    clients.Vanish(b);
    // Expected to come back empty after the default 3 s: a short silence must not cost a player
    // the connection.
    auto left = Next<ActorLeft>(a);
    EXPECT_FALSE(left) << "too soon";
    LogCapture log;
    ASSERT_TRUE(WaitUntil([&] { return !inbox[a].empty(); }, 7000)) << "no timeout within 7 s";
    EXPECT_TRUE(log.Contains("dropped: ServerTimeout"));
    // The counters are indexed by the cause's enum value. Exactly 1 shows that the drop was
    // counted once, under the right cause.
    EXPECT_EQ(server->stats().dropsByCause[size_t(DisconnectCause::ServerTimeout)], 1u);
    auto gone = Next<ActorLeft>(a);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->master, room->actor);
}

TEST_P(RoomServerDoorTest, EachBreachDropsOnlyTheOffenderWithOneLogLine) {
    LogCapture log;
    // Honest A (master) and B share a room of four; each offender joins it (or not) and misbehaves.
    const int a = Client("A"), b = Client("B");
    // With A and B inside, two places are free, yet more offenders than that join over the run. A
    // drop therefore has to give its place back, or a later case could not get in.
    auto room = Create(a, kMode, 4);
    ASSERT_TRUE(room);
    auto bIn = Join(b, kMode, 4);
    ASSERT_TRUE(bIn);
    const int aCar = room->actor * kViewsPerActor + 1;
    clients.Send(a, Instantiate{0, aCar, "vehicles/Car0", {}, Quat{1, 0, 0, 0}, 0});
    // The car must be known to the server before an offender refers to its view.
    Pump(50);

    // Clears what the offender received on joining and returns its actor number, or 0 if it did
    // not get in.
    auto joinAsOffender = [&](int x) {
        auto in = Join(x, kMode, 4);
        EXPECT_TRUE(in);
        Pump(50);
        inbox[x].clear();
        return in ? in->actor : 0;
    };
    // hello says whether the offender is welcomed first; it is false where the hello itself, or
    // its absence, is the offence. cause and logText are what the client and the log must then
    // show.
    const struct {
        const char* name;
        std::function<void(int x)> offend;
        bool hello;
        DisconnectCause cause;
        const char* logText;
    } cases[] = {
        {"stream on another's car",
         [&](int x) {
             joinAsOffender(x);
             clients.Send(x, Stream{0, aCar, {Vec3{9, 9, 9}}}, Channel::Sequenced);
         },
         true, DisconnectCause::ProtocolViolation, "stream on view 1001 of actor 1"},
        {"SetPosition for another's car",
         [&](int x) {
             joinAsOffender(x);
             clients.Send(x, Call{0, aCar, NetTarget::All, 0, "SetPosition", {int32_t(aCar), 0.f, 0.f, 0.f}});
         },
         true, DisconnectCause::ProtocolViolation, "call SetPosition on view 1001 of actor 1"},
        {"call on an unissued view",
         [&](int x) {
             // The view lies in the offender's own range, such as 5007 for actor 5, but no
             // Instantiate ever created it. Owning the range is not enough.
             const int actor = joinAsOffender(x);
             clients.Send(x, Call{0, actor * kViewsPerActor + 7, NetTarget::All, 0, "SetPosition", {}});
         },
         true, DisconnectCause::ProtocolViolation, "never issued"},
        {"stream on a scene view from a non-master",
         [&](int x) {
             joinAsOffender(x);
             clients.Send(x, Stream{0, 5, {1.0f}}, Channel::Sequenced);
         },
         true, DisconnectCause::ProtocolViolation, "not the master"},
        {"instantiate with another's view id",
         [&](int x) {
             joinAsOffender(x);
             // 1002 is unused but lies in actor 1's range: ids go by owner, not by whether they
             // are free.
             clients.Send(x, Instantiate{0, aCar + 1, "vehicles/Car0", {}, Quat{1, 0, 0, 0}, 0});
         },
         true, DisconnectCause::ProtocolViolation, "outside actor"},
        {"a fifth object",
         [&](int x) {
             const int actor = joinAsOffender(x);
             // Counts to five so that the cap is hit by the last one; the first four are within
             // it.
             for (int i = 1; i <= 5; ++i)
                 clients.Send(
                     x, Instantiate{0, actor * kViewsPerActor + i, "vehicles/Car0", {}, Quat{1, 0, 0, 0}, 0});
         },
         true, DisconnectCause::ProtocolViolation, "object 5 past the cap of 4"},
        {"a message before the hello",
         [&](int x) {
             clients.Send(x, JoinRandom{4, kMode});
         },
         false, DisconnectCause::ProtocolViolation, "JoinRandom before the hello"},
        {"a second room",
         [&](int x) {
             joinAsOffender(x);
             clients.Send(x, CreateRoom{2, {}});
         },
         true, DisconnectCause::ProtocolViolation, "CreateRoom while in a room"},
        {"an undecodable packet",
         [&](int x) {
             const uint8_t junk[] = {41, 1, 2};
             clients.SendBytes(x, junk);
         },
         true, DisconnectCause::ProtocolViolation, "undecodable packet (Truncated, 3 bytes)"},
        {"an empty name",
         [&](int x) {
             clients.Send(x, Hello{kProtocolVersion, "1.3", ""});
         },
         false, DisconnectCause::InvalidName, "name is not 1-48 bytes"},
        {"a name with a control character",
         [&](int x) {
             // The length is within 1-48 bytes, so here the refusal is for the escape character,
             // which could act on a terminal that prints the name. The log text is the same as for
             // a bad length.
             clients.Send(x, Hello{kProtocolVersion, "1.3", "bad\x1b[2Jname"});
         },
         false, DisconnectCause::InvalidName, "name is not 1-48 bytes"},
        {"a name that turns the text around it",
         [&](int x) {
             // U+202E is the right-to-left override, which would reverse the display of text after
             // it.
             clients.Send(x, Hello{kProtocolVersion, "1.3", "Ann\u202Eeil"});
         },
         false, DisconnectCause::InvalidName, "name is not 1-48 bytes"},
        {"a second hello",
         [&](int x) {
             clients.Send(x, Hello{kProtocolVersion, "1.3", "X again"});
         },
         true, DisconnectCause::ProtocolViolation, "second hello"},
        {"an old protocol",
         [&](int x) {
             // One above the server's own version, so a client that is ahead is refused as well.
             // The cast is there because the sum is an int, which braces would not narrow.
             clients.Send(x, Hello{uint16_t(kProtocolVersion + 1), "1.3", "X"});
         },
         false, DisconnectCause::InvalidVersion, "another protocol version"},
        {"a flood",
         [&](int x) {
             joinAsOffender(x);
             // 2,000 messages a second against a budget of 400 (burst 800), for up to 4 s.
             for (int tick = 0; tick < 80 && !causes.contains(x); ++tick) {
                 // A tick adds 100 messages while the budget gives back about 20 in 50 ms, so the
                 // burst of 800 is used up after some ten ticks, half a second. The loop stops as
                 // soon as the drop is seen.
                 for (int i = 0; i < 100; ++i)
                     clients.Send(x, Ping{uint32_t(i)});
                 Pump(50);
             }
         },
         true, DisconnectCause::RateLimited, "RateLimited"},
    };
    int sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int x = c.hello ? Client("X") : Connection();
        // Cleared after the connection is made, so the single "dropped" line counted below belongs
        // to this offence.
        log.Clear();
        c.offend(x);
        EXPECT_EQ(DroppedCause(x), c.cause);
        Pump(50);
        // Honest traffic still flows both ways.
        clients.Send(
            a,
            Call{0, aCar, NetTarget::Others, 0, "SyncCurrentGasPedalAmount", {int32_t(aCar), float(++sent)}});
        // Searches B's whole inbox instead of using Next, because news of offenders coming and
        // going can lie ahead of the call.
        bool delivered = WaitUntil([&] {
            for (auto& m : inbox[b])
                if (auto* call = std::get_if<Call>(&m); call && call->method == "SyncCurrentGasPedalAmount")
                    return true;
            return false;
        });
        EXPECT_TRUE(delivered) << "A's call did not reach B";
        inbox[b].clear();
        inbox[a].clear();
        const auto lines = log.Lines();
        const auto dropLines = std::count_if(lines.begin(), lines.end(), [](const LogLine& l) {
            return l.text.find("dropped") != std::string::npos;
        });
        EXPECT_EQ(dropLines, 1);
        EXPECT_TRUE(log.Contains(c.logText, LogLevel::Warning)) << "no log line with \"" << c.logText << "\"";
        EXPECT_TRUE(log.Contains(DisconnectCauseName(c.cause)));
    }
    EXPECT_FALSE(causes.contains(a));
    EXPECT_FALSE(causes.contains(b));
    // And a new pair still meets.
    const int p = Client("P"), q = Client("Q");
    // Another kind than kMode, so the new pair needs a room of its own and cannot end up with A
    // and B.
    const Props other = {{"Other", "Other"}};
    ASSERT_TRUE(Create(p, other));
    ASSERT_TRUE(Join(q, other));
}

TEST_F(RoomServerTest, AConnectionThatNeverSaysHelloIsDroppedAfterFiveSeconds) {
    LogCapture log;
    const int silent = Connection();
    const auto start = std::chrono::steady_clock::now();
    // Waits 8 s, since the default 3 s would give up before the server's five are over.
    EXPECT_EQ(DroppedCause(silent, 8000), DisconnectCause::ProtocolViolation);
    // start is taken a little after the server began counting, so the time seen here can fall
    // short of 5 s; 4.5 s leaves room for that.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4500));
    EXPECT_TRUE(log.Contains("no hello within 5 s of connecting"));
}

TEST_F(RoomServerTest, ACreateBeyondTheRoomCapIsServerFullWhileJoinsStillWork) {
    RoomHostSettings settings;
    settings.maxRooms = 1;
    Start(settings);
    LogCapture log;
    const int a = Client("A"), b = Client("B"), c = Client("C");
    ASSERT_TRUE(Create(a, kMode));
    // Sent directly and not through Create, which would wait for a Joined: the expected answer
    // here is a drop.
    clients.Send(b, CreateRoom{2, {{"x", "y"}}});
    EXPECT_EQ(DroppedCause(b), DisconnectCause::ServerFull);
    EXPECT_TRUE(log.Contains("ServerFull: all 1 rooms in use"));
    EXPECT_TRUE(Join(c, kMode)) << "the room that exists still takes a member";
}

TEST_P(RoomServerDoorTest, APlayerPastThePlayerCapHearsServerFull) {
    Start({}, 2);
    LogCapture log;
    Client("A");
    Client("B");
    // Open and not Client: the third peer gets no Welcome, and Client would fail the test for it.
    const int c = Open();
    EXPECT_EQ(DroppedCause(c), DisconnectCause::ServerFull);
    EXPECT_TRUE(log.Contains("ServerFull: all 2 player slots in use"));
}

TEST_P(RoomServerDoorTest, StoppingTheServerTellsEveryPeerWhy) {
    const int a = Client("A");
    // The server object stays alive until TearDown; Stop itself has to get the notice out to the
    // peers.
    server->Stop();
    EXPECT_EQ(DroppedCause(a), DisconnectCause::DisconnectByServer);
}

// A UDP socket on another loopback address (127.0.0.2), sending what no honest client sends.
class RawUdp {
public:
    explicit RawUdp(uint16_t serverPort) {
        _fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in self{};
        self.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.2", &self.sin_addr);
        EXPECT_EQ(bind(_fd, reinterpret_cast<sockaddr*>(&self), sizeof self), 0);
        _to.sin_family = AF_INET;
        _to.sin_port = htons(serverPort);
        inet_pton(AF_INET, "127.0.0.1", &_to.sin_addr);
    }
    ~RawUdp() { close(_fd); }
    // Nothing is ever read from this socket, so whatever the server answers goes unheard.
    void Send(const void* bytes, size_t n) {
        sendto(_fd, bytes, n, 0, reinterpret_cast<const sockaddr*>(&_to), sizeof _to);
    }
    // The first datagram of a connect, never followed by the acknowledgement that completes it.
    void HalfOpenConnect(uint32_t connectId) {
        const std::vector<uint8_t> d = net::HalfOpenConnectDatagram(connectId);
        Send(d.data(), d.size());
    }

private:
    // Owned by this object and closed in the destructor.
    int _fd = -1;
    sockaddr_in _to{};
};

// One source flooding connects it never completes: it holds at most its share of slots, each only
// for a moment, the refusals are counted and summed up in rate-limited lines, and an honest player
// from another address gets in at once. (Before: the flood held every slot for about 30 s.)
TEST_F(RoomServerTest, AHalfOpenFloodFromOneAddressLeavesRoomForAnHonestPlayer) {
    // 64 slots against hundreds of connects, with the loopback exemption off, since the limit
    // under test would otherwise not apply to 127.0.0.2.
    Start({}, 64, false);
    LogCapture log;
    RawUdp flood(server->port());
    // Counts up with each datagram, so that no two attempts carry the same connect id.
    uint32_t id = 1;
    for (int i = 0; i < 500; ++i)
        flood.HalfOpenConnect(id++);
    // The flood gets a head start, so the honest player arrives at a server already under load.
    Pump(200);
    const auto start = std::chrono::steady_clock::now();
    const int honest = clients.Connect("127.0.0.1", server->port());
    bool in = false;
    while (!in && std::chrono::steady_clock::now() - start < std::chrono::seconds(4)) {
        for (int i = 0; i < 50; ++i)
            flood.HalfOpenConnect(id++);
        Pump(10);
        in = connected.contains(honest);
    }
    ASSERT_TRUE(in) << "the honest player never got a connection";
    // The loop allows 4 s and this check 2, which tells a slow connection from one that never
    // came.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    clients.Send(honest, Hello{kProtocolVersion, "1.3", "Honest"});
    EXPECT_TRUE(Next<Welcome>(honest));
    // At least 500 were sent and at most 8 are held at a time. 400 leaves a margin for lost
    // datagrams and for slots that free up and are taken again.
    EXPECT_TRUE(WaitUntil([&] { return server->stats().refusedConnections >= 400; }, 3000))
        << server->stats().refusedConnections << " refused";
    EXPECT_TRUE(log.Contains("connection attempts past the limit of 8 per address", LogLevel::Warning));
    const auto lines = log.Lines();
    EXPECT_LE(std::count_if(lines.begin(), lines.end(),
                            [](const LogLine& l) {
                                return l.text.find("attempts past the limit") != std::string::npos;
                            }),
              5)
        << "the refusals are summed up, a line a second at most";
}

// The per-address limit holds for both doors, and a ninth connection from one address is refused.
TEST_F(RoomServerTest, ASourceAddressHoldsAtMostEightConnectionsPerDoor) {
    Start({}, 4087, false);
    for (bool ws : {false, true}) {
        SCOPED_TRACE(ws ? "WebSocket" : "UDP");
        overWebSocket = ws;
        std::vector<int> held;
        for (int i = 0; i < 8; ++i)
            held.push_back(Client("P" + std::to_string(i)));
        // The counter runs on across both doors, so the check is for a rise over this value and
        // not for a fixed number.
        const uint64_t before = server->stats().refusedConnections;
        const int ninth = Open();
        Pump(300);
        if (ninth >= 0) {
            // A refused connection may look connected for a moment. It counts as served only if it
            // is connected, not dropped, and then gets a Welcome; && stops early, so the hello
            // goes out on a live connection alone.
            EXPECT_FALSE(connected.contains(ninth) && !causes.contains(ninth) && [&] {
                clients.Send(ninth, Hello{kProtocolVersion, "1.3", "Ninth"});
                return Next<Welcome>(ninth).has_value();
            }()) << "a ninth connection from one address was served";
        }
        EXPECT_TRUE(WaitUntil([&] { return server->stats().refusedConnections > before; }));
        for (int c : held)
            clients.Disconnect(c);
        // Time for the eight slots to be given back before the other door is tried from the same
        // address.
        Pump(300);
    }
}

// Raw noise and silent peers are no longer dropped without a word: each source is named once.
TEST_F(RoomServerTest, NoiseIsLoggedOncePerSourceAndCounted) {
    LogCapture log;
    RawUdp noise(server->port());
    const uint8_t junk[] = {0x0F, 0xAB, 0x12, 0x34, 0x56};
    for (int i = 0; i < 3; ++i)
        noise.Send(junk, sizeof junk);
    // All three datagrams must be counted before the log is read, or a second line could still
    // follow unseen.
    EXPECT_TRUE(WaitUntil([&] { return server->stats().noise >= 3; }));
    const auto lines = log.Lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const LogLine& l) { return l.text.find("127.0.0.2") != std::string::npos; }),
              1);
}

TEST_F(RoomServerTest, APeerInNoRoomForLongIsDroppedAndAMemberIsNot) {
    RoomHostSettings settings;
    settings.idleOutsideRoomSeconds = 1.5;
    Start(settings);
    LogCapture log;
    // Three ways to stand: never in a room, staying in one, and gone from one. The first and the
    // last must be dropped.
    const int idle = Client("Idle"), member = Client("Member"), leaver = Client("Leaver");
    ASSERT_TRUE(Create(member, kMode));
    ASSERT_TRUE(Join(leaver, kMode));
    clients.Send(leaver, Leave{});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(DroppedCause(idle, 4000), DisconnectCause::DisconnectByServer);
    // The server starts its 1.5 s before start is taken here, so the bound is 1 s.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_EQ(DroppedCause(leaver, 4000), DisconnectCause::DisconnectByServer);
    EXPECT_FALSE(causes.contains(member));
    // The log gives the 1.5 s of the setting as a whole number of seconds.
    EXPECT_TRUE(log.Contains("in no room for 2 s"));
    EXPECT_TRUE(WaitUntil(
        [&] { return server->stats().dropsByCause[size_t(DisconnectCause::DisconnectByServer)] == 2u; }));
}

// A zero quaternion or a huge vector never reaches the other members; the sender is named once and
// stays, and its sane messages still flow.
TEST_F(RoomServerTest, ValuesNoStateCanHoldAreNotRelayed) {
    LogCapture log;
    const int a = Client("A"), b = Client("B");
    auto room = Create(a, kMode);
    ASSERT_TRUE(room);
    auto in = Join(b, kMode);
    ASSERT_TRUE(in);
    const int car = in->actor * kViewsPerActor + 1;
    // Reads the news of B and of its car out of A's inbox, so the next message A gets must be the
    // sane stream.
    ASSERT_TRUE(Next<ActorJoined>(a));
    clients.Send(b, Instantiate{0, car, "vehicles/Car0", {}, Quat{1, 0, 0, 0}, 0});
    ASSERT_TRUE(Next<Instantiate>(a));
    const struct {
        const char* name;
        NetValue value;
    } bad[] = {
        {"zero rotation", Quat{0, 0, 0, 0}},
        {"huge rotation", Quat{100, 0, 0, 0}},
        {"velocity of 3e38", Vec3{3e38f, 0, 0}},
        {"position past any map", Vec3{0, -2e5f, 0}},
        {"huge float", 1e30f},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        // A sane vector goes in front of the bad value: one bad value is enough to hold back the
        // whole message.
        clients.Send(b, Stream{0, car, {Vec3{1, 2, 3}, c.value}}, Channel::Sequenced);
        clients.Send(b, Call{0, car, NetTarget::Others, 0, "SetPosition", {c.value}});
    }
    // 0.7071 twice gives a length of about 0.99999, so a rotation with ordinary rounding passes
    // where lengths 0 and 100 do not.
    clients.Send(b, Stream{0, car, {Vec3{1, 2, 3}, Quat{0.7071f, 0, 0.7071f, 0}}}, Channel::Sequenced);
    auto good = Next<Stream>(a);
    ASSERT_TRUE(good) << "the sane update came through";
    EXPECT_EQ(good->values.size(), 2u);
    EXPECT_TRUE(Quiet(a));
    EXPECT_FALSE(causes.contains(b));
    const auto lines = log.Lines();
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [](const LogLine& l) { return l.text.find("out of range") != std::string::npos; }),
        1);
    // Five values, each sent once in a stream and once in a call, make 10 refused messages,
    // against one log line for the sender.
    EXPECT_TRUE(WaitUntil([&] { return server->stats().refusedValues == 10; }))
        << server->stats().refusedValues;
}

TEST_F(RoomServerTest, OnlyTheMasterReopensAClosedRoom) {
    LogCapture log;
    const Props mode = {{"Reopen", "Reopen"}};
    const int a = Client("A"), b = Client("B");
    // Room for three, so a place stays free and C's failed joins are due to the closed door and
    // not to a full room.
    ASSERT_TRUE(Create(a, mode, 3));
    ASSERT_TRUE(Join(b, mode, 3));
    clients.Send(b, SetOpen{false}); // any member may close it
    Pump(50);
    const int c = Client("C");
    EXPECT_TRUE(JoinFails(c, mode, 3));
    // Sent twice to show that a repeat does not add a second log line.
    clients.Send(b, SetOpen{true});
    clients.Send(b, SetOpen{true});
    Pump(50);
    EXPECT_TRUE(JoinFails(c, mode, 3)) << "a member that is not the master reopened the room";
    const auto lines = log.Lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const LogLine& l) {
                                return l.text.find("without being its master") != std::string::npos;
                            }),
              1);
    // The request is ignored, not punished: unlike the breaches above it does not cost the member
    // its connection.
    EXPECT_FALSE(causes.contains(b));
    clients.Send(a, SetOpen{true});
    Pump(50);
    EXPECT_TRUE(Join(c, mode, 3));
}

// A room keeps 128 buffered calls for late joiners, all of them; the 129th drops its sender.
TEST_F(RoomServerTest, ARoomKeepsUpTo128BufferedCallsAndRefusesTheNext) {
    LogCapture log;
    const int a = Client("A");
    ASSERT_TRUE(Create(a, kMode, 3));
    // The argument is the call's number, so the late joiner can tell a gap or a swap from a
    // complete replay.
    for (int i = 0; i < kMaxBufferedCalls; ++i)
        clients.Send(a, Call{0, 1, NetTarget::AllBuffered, 0, "Kept", {int32_t(i)}});
    Pump(100);
    const int b = Client("B");
    ASSERT_TRUE(Join(b, kMode, 3));
    int kept = 0;
    // The condition does the counting itself: each time it runs it empties the inbox, skips other
    // messages and adds to kept, which lives outside it, so the calls may arrive over many pumps.
    EXPECT_TRUE(WaitUntil([&] {
        while (!inbox[b].empty()) {
            if (auto* call = std::get_if<Call>(&inbox[b].front()); call && call->method == "Kept") {
                int32_t n = -1;
                EXPECT_TRUE(NetArgs(call->args).Get(0, n));
                EXPECT_EQ(n, kept) << "in sending order";
                ++kept;
            }
            inbox[b].pop_front();
        }
        return kept == kMaxBufferedCalls;
    })) << kept
        << " of " << kMaxBufferedCalls << " reached the late joiner";
    EXPECT_FALSE(causes.contains(a));
    // The room now holds 128, so this is the 129th.
    clients.Send(a, Call{0, 1, NetTarget::AllBuffered, 0, "OneTooMany", {}});
    EXPECT_EQ(DroppedCause(a), DisconnectCause::ProtocolViolation);
    EXPECT_TRUE(log.Contains("buffered call OneTooMany past the room's cap of 128"));
}

// A WebSocket has no keepalive of its own as UDP's protocol has: the server pings a quiet socket,
// so a player that only listens (or waits) is not taken for gone.
TEST_F(RoomServerTest, AWebSocketPlayerThatOnlyListensStaysConnected) {
    overWebSocket = true;
    const int a = Client("Listener");
    // In a room, so the rule against peers that stay outside rooms cannot be what drops it.
    ASSERT_TRUE(Create(a, kMode));
    // The test sends nothing for 6.5 s, but pumping goes on, so the client can still answer the
    // server.
    Pump(6500);
    EXPECT_FALSE(causes.contains(a)) << DisconnectCauseName(causes[a]);
}

// A web page of another site cannot open a socket once the server lists the sites it serves: its
// upgrade is refused, counted and summed up in rate-limited lines. Pages of a listed site, and native
// clients (they send no Origin), get in; with no list every page does.
TEST_F(RoomServerTest, OnlyListedOriginsOpenAWebSocketAndNativeClientsAlways) {
    struct Case {
        const char* origin;
        bool inWhenListed;
    };
    // An origin is scheme, host and port together and has to match as a whole: a listed host that
    // merely begins a longer name does not count, nor does the same host on another port.
    const Case cases[] = {
        {"https://play.example.com", true},
        {"HTTPS://Play.Example.COM", true}, // scheme and host carry no case
        {"http://localhost:8080", true},
        {"", true}, // a native client
        {"https://evil.example", false},
        {"https://play.example.com.evil.example", false},
        {"http://play.example.com", false}, // another scheme is another origin
        {"https://play.example.com:8443", false},
        {"null", false}, // a sandboxed or local page
    };
    for (bool listed : {false, true}) {
        SCOPED_TRACE(listed ? "an allow-list" : "no allow-list");
        // The second entry ends in a slash while the page's origin has none; the two must still
        // match.
        allowedOrigins = listed
                             ? std::vector<std::string>{"https://play.example.com", "http://localhost:8080/"}
                             : std::vector<std::string>{};
        // A new server for each round starts its counters at zero, so refusedOrigins can be
        // compared with refused exactly.
        Start({});
        LogCapture log;
        int refused = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.origin);
            const int conn = clients.ConnectWebSocket("127.0.0.1", server->webSocketPort(), c.origin);
            // The refusal comes during the upgrade, so it shows as a negative id and there is no
            // connection to wait for.
            if (listed && !c.inWhenListed) {
                EXPECT_LT(conn, 0) << "the upgrade was answered";
                ++refused;
                continue;
            }
            ASSERT_GE(conn, 0) << "the upgrade was refused";
            ASSERT_TRUE(WaitUntil([&] { return connected.contains(conn); }));
            clients.Send(conn, Hello{kProtocolVersion, "1.3", "P"});
            EXPECT_TRUE(Next<Welcome>(conn));
            clients.Disconnect(conn);
        }
        // Five of the nine origins are refused with the list. Without it refused stays 0, and so
        // must the counter.
        EXPECT_TRUE(WaitUntil([&] { return server->stats().refusedOrigins == uint64_t(refused); }))
            << server->stats().refusedOrigins << " refused";
        if (!listed)
            continue;
        // The summary line can come after the refusals it counts, so it is waited for before the
        // lines are counted.
        EXPECT_TRUE(WaitUntil([&] { return log.Contains("from origins not allowed", LogLevel::Warning); }));
        const auto lines = log.Lines();
        EXPECT_LE(std::count_if(lines.begin(), lines.end(),
                                [](const LogLine& l) {
                                    return l.text.find("from origins not allowed") != std::string::npos;
                                }),
                  2)
            << "the refusals are summed up, a line a second at most";
    }
}

TEST_F(RoomServerTest, AWebSocketFrameAboveThePacketLimitClosesTheSocketWithItsCause) {
    overWebSocket = true;
    LogCapture log;
    const int a = Client("A");
    ASSERT_TRUE(Create(a, kMode));
    const int x = Client("X");
    ASSERT_TRUE(Join(x, kMode));
    // Takes the news of X's arrival out of the way, so that the next message A reads is X leaving.
    Drain(a);
    // Starts as a properly encoded message and is padded with zeros to 1201 bytes, one over the
    // limit, so it is the size that gets it refused.
    std::vector<uint8_t> big = Encode(Stream{0, 1, {}});
    big.resize(kMaxPacketBytes + 1, 0);
    clients.SendBytes(x, big);
    // The client's cause is left open. None would mean that the socket was not closed within the
    // wait.
    EXPECT_NE(DroppedCause(x), DisconnectCause::None);
    EXPECT_TRUE(log.Contains("above the packet limit of 1200", LogLevel::Warning));
    auto left = Next<ActorLeft>(a);
    ASSERT_TRUE(left) << "the room hears that the offender is gone";
    EXPECT_FALSE(causes.contains(a));
}

} // namespace
} // namespace qv::net
