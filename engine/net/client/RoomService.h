#pragma once
// The game's client of the room service: connect to a room server, join a random open room that
// matches a filter or create one, learn who else is in it (the room's master client among them),
// create networked objects that appear on every member, and exchange remote calls and state streams
// through the objects' NetViews.
//
// Everything runs on the game thread. Whatever the connection receives is queued and handed over at
// one fixed point of the frame (the engine's Dispatch queue, right after input), so callbacks, calls
// and stream values never arrive in the middle of a component's update. Outgoing state streams are
// written at the end of the frame, at the stream send rate.
//
// Callbacks go to every live component of the scene that also derives from RoomCallbacks, and to
// listeners added with AddListener.

#include "engine/net/NetTypes.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class SceneObject;
class LoopbackRooms;

/// How far the client has come. The names are PascalCase words; labels show them spaced.
enum class ConnectionState : uint8_t {
    Disconnected,
    Connecting,        ///< reaching the server and saying hello
    ConnectedToServer, ///< connected, not in a room
    JoiningRoom,       ///< a join or create is on its way
    InRoom,
};
/// PascalCase name of a state ("ConnectedToServer").
const char* ConnectionStateName(ConnectionState state);

/// Custom room properties: at most 4 pairs of strings.
using RoomProperties = std::map<std::string, std::string>;

/// How JoinRandomRoom picks among the rooms that match.
enum class MatchmakingMode : uint8_t {
    Serial, ///< the oldest matching room first
};

struct RoomOptions {
    uint8_t maxPlayers = 2;          ///< 1..8
    RoomProperties customProperties; ///< what JoinRandomRoom's filter is matched against
};

/// A member of the current room.
struct RoomActor {
    int number = 0; ///< actor number, unique within the room for its lifetime (from 1)
    int slot = 0;   ///< member slot the server handed out at join: the lowest free one, from 0
    std::string name;
    bool isMaster = false;
    bool isLocal = false;
};

/// The room this client is in.
struct RoomInfo {
    std::string name; ///< chosen by the server
    int maxPlayers = 0;
    bool isOpen = true; ///< as last set by this client (a closed room is never matched again)
    RoomProperties customProperties;
    int playerCount = 0;
};

/// Where the client connects.
struct RoomServerAddress {
    std::string host = "127.0.0.1";
    uint16_t port = 47650;
    /// No address configured: bind `host:port` and run a room server on a thread of this process, or,
    /// when another process already holds the port, connect to that one.
    bool embedded = true;
    /// Over WebSocket ("ws://HOST:PORT") instead of UDP.
    bool webSocket = false;
};

/// Reads "HOST:PORT" or "ws://HOST:PORT" (a host name or dotted IPv4 address, a port 1..65535). False
/// with a message in `error` otherwise.
bool ParseRoomServerAddress(std::string_view text, RoomServerAddress& out, std::string& error);
/// The server the game uses: the first non-empty text of `cliValue` (--server), `envValue`
/// (QUORVEL_SERVER) and `savedValue` (the saved server string), else the embedded default. False with
/// `error` when the chosen text is no HOST:PORT (a command-line error).
bool ChooseRoomServer(std::string_view cliValue, std::string_view envValue, std::string_view savedValue,
                      RoomServerAddress& out, std::string& error);

/// The moments of the room service. Override the ones you need.
class RoomCallbacks {
public:
    virtual ~RoomCallbacks() = default;
    /// Connected and greeted: the cue to join or create a room.
    virtual void OnServerConnected() {}
    /// Connect gave up; the client is disconnected.
    virtual void OnConnectFailed(DisconnectCause cause) {}
    /// A connection that was up ended (also after Disconnect, with DisconnectByClient).
    virtual void OnServerDisconnected(DisconnectCause cause) {}
    /// This client is in a room (joined or created). The room's buffered calls and live objects follow.
    virtual void OnRoomJoined() {}
    /// JoinRandomRoom found no open room that matches.
    virtual void OnRandomJoinFailed() {}
    /// Another member came in.
    virtual void OnActorJoined(const RoomActor& actor) {}
    /// A member left; its objects are already gone.
    virtual void OnActorLeft(const RoomActor& actor) {}
    /// The master client changed (the old one left).
    virtual void OnMasterChanged(const RoomActor& master) {}
};

class RoomService {
public:
    // --- where to connect ---
    /// Sets the server of the next Connect (default: embedded on 127.0.0.1:47650).
    static void UseServer(const RoomServerAddress& address);
    /// Routes the next Connect to an in-process service (tests); nullptr goes back to the network.
    static void UseLoopback(LoopbackRooms* rooms);
    static const RoomServerAddress& server();
    /// False when no server is set and this build cannot run one of its own (a web page): Connect then
    /// fails at once, and a screen should say so rather than search.
    static bool hasServer();

    // --- settings ---
    /// Name sent with the hello. Empty sends "PLAYER#" and five random digits.
    static void SetPlayerName(const std::string& name);
    static const std::string& playerName();
    /// Outgoing messages per second (default 30) and state-stream updates per second (default 10).
    static void SetSendRate(int perSecond);
    static void SetStreamSendRate(int perSecond);
    static int sendRate();
    static int streamSendRate();

    // --- connection ---
    /// Starts connecting with the game's version string (rooms only match clients of the same
    /// version). Later OnServerConnected, or OnConnectFailed with a cause. False (and a warning) when
    /// already connected or connecting.
    static bool Connect(const std::string& gameVersion);
    static bool isConnected();
    static ConnectionState state();
    /// Leaves the room and closes the connection. Harmless when not connected.
    static void Disconnect();
    /// Last measured round-trip time to the server in whole milliseconds (0 before the first answer).
    static int ping();
    /// Cause of the last disconnect or connect failure (None while the connection is up).
    static DisconnectCause lastCause();

    // --- rooms ---
    /// Joins the oldest open room that is not full, whose custom properties hold every pair of
    /// `filter`, and whose maximum is `maxPlayers` (0: any). Later OnRoomJoined or OnRandomJoinFailed.
    static void JoinRandomRoom(const RoomProperties& filter, uint8_t maxPlayers,
                               MatchmakingMode mode = MatchmakingMode::Serial);
    /// Creates a room named by the server; the creator is its master client. Later OnRoomJoined, or,
    /// when the server has no room to spare, OnServerDisconnected(ServerFull).
    static void CreateRoom(const RoomOptions& options);
    /// Joins the oldest open room of `options.maxPlayers` whose custom properties hold every pair of
    /// `options.customProperties`, or creates one with them when there is none, in one step on the
    /// server (two players asking at once always meet). Later OnRoomJoined, or, when a room was
    /// needed and the server has none to spare, OnServerDisconnected(ServerFull).
    static void JoinOrCreateRoom(const RoomOptions& options);
    /// Leaves the room but stays connected (OnServerConnected is not repeated).
    static void LeaveRoom();
    static bool inRoom();
    static bool isMasterClient();
    /// The current room, or nullptr outside one.
    static const RoomInfo* currentRoom();
    /// Opens or closes the current room to matchmaking.
    static void SetRoomOpen(bool open);
    /// Members of the current room by actor number (the local one included); empty outside a room.
    static std::vector<RoomActor> actors();
    /// The local member (number 0 outside a room).
    static RoomActor localActor();
    /// The master client (number 0 outside a room).
    static RoomActor masterClient();

    // --- networked objects ---
    /// Spawns the template at `resourcePath` (Templates::Get) here at once, and on every other member,
    /// late joiners included, until this client leaves. The template must carry a NetView; the copy
    /// is owned by this client. nullptr (with an error) outside a room, for an unknown template, or
    /// past the cap of 4 objects per member.
    static SceneObject* Instantiate(const std::string& resourcePath, Vec3 position, Quat rotation,
                                    int group = 0);

    // --- listeners besides the scene's components ---
    static void AddListener(RoomCallbacks* listener);
    static void RemoveListener(RoomCallbacks* listener);

    /// Drops the connection without callbacks and forgets rooms, listeners, settings and the chosen
    /// server (tests, shutdown). An embedded server keeps running for the life of the process.
    static void Reset();

private:
    friend class NetView;
    // A call or stream update from one of this client's views (dropped with an error when it breaks a
    // wire limit, so that a game bug never gets the client thrown out).
    static void SendCall(int viewId, std::string_view method, NetTarget target, int targetActor,
                         const NetArgs& args);
    // True the first time `sender` is seen sending a call no component runs (the warning is logged
    // once per sender and method, not once per message; forgotten with the room).
    static bool FirstUnknownCall(int sender, std::string_view method);
};

} // namespace qv
