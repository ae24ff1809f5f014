// The game's room client on the in-process service: connect, match, objects on every member, calls
// and streams through NetViews, leaves and the master passing on.

#include "engine/core/Dispatch.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/net/LoopbackRooms.h"
#include "engine/net/NetView.h"
#include "engine/net/RoomService.h"
#include "support/HeadlessScene.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

struct Recorder : RoomCallbacks {
    std::vector<std::string> events;
    void OnServerConnected() override { events.push_back("connected"); }
    void OnConnectFailed(DisconnectCause c) override { events.push_back(std::string("failed ") + DisconnectCauseName(c)); }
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
    bool OnNetCall(std::string_view method, const NetArgs& args, const NetCallInfo& info) override {
        if (method != "SetPosition")
            return false;
        calls.push_back(std::string(method) + (info.isLocal ? " local" : " remote"));
        return true;
    }
    void OnNetStream(NetStream& s) override {
        if (s.isWriting())
            s.Send(transform().position());
        else
            s.Receive(received);
    }
};

class RoomServiceTest : public test::HeadlessScene {
protected:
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
    void TearDown() override {
        RoomService::Reset();
        Dispatch::Clear();
        HeadlessScene::TearDown();
    }
    void ConnectAndCreate() {
        RoomService::SetPlayerName("Me");
        ASSERT_TRUE(RoomService::Connect("1.2"));
        Frames(3);
        RoomService::CreateRoom({2, {}, {{"Mode", "A"}}});
        Frames(3);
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
    const int view = other.Instantiate("vehicles/Car", {5, 0, 0});
    other.Call(view, "SetPosition", NetTarget::All, {int32_t(view), 1.0f, 2.0f, 3.0f});
    other.Stream(view, {Vec3{7, 8, 9}});
    Frames(2);
    NetView* remote = NetView::Find(view);
    ASSERT_NE(remote, nullptr);
    EXPECT_FALSE(remote->isMine());
    EXPECT_EQ(remote->object().Get<Mover>()->calls, std::vector<std::string>{"SetPosition remote"});
    EXPECT_EQ(remote->object().Get<Mover>()->received, (Vec3{7, 8, 9}));

    mine->Get<NetView>()->Call("SetPosition", NetTarget::All, {1, 2.0f});
    EXPECT_EQ(mine->Get<Mover>()->calls, std::vector<std::string>{"SetPosition local"});
    Frames(3);
    ASSERT_FALSE(other.calls().empty());
    EXPECT_EQ(other.calls().back().method, "SetPosition");

    other.Disconnect();
    Frames(3);
    EXPECT_EQ(NetView::Find(view), nullptr);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"connected", "joined", "actor joined Other",
                                                           "actor left Other"}));
}

} // namespace
} // namespace qv
