#pragma once
// Values and names that the room service's client, its server and its wire format share: the values a
// remote call or a state stream carries, the targets of a call, and why a connection ended. Nothing
// here knows a socket.

#include "engine/core/Math.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qv {

/// One value of a remote call or a state stream: a 32-bit integer, a 32-bit float, a string, a vector
/// (three floats) or a rotation (quaternion, four floats).
using NetValue = std::variant<int32_t, float, std::string, Vec3, Quat>;

/// The ordered arguments of a remote call (at most 8 on the wire).
class NetArgs {
public:
    NetArgs() = default;
    NetArgs(std::initializer_list<NetValue> values) : values(values) {}
    explicit NetArgs(std::vector<NetValue> values) : values(std::move(values)) {}

    size_t size() const { return values.size(); }
    bool empty() const { return values.empty(); }
    /// Copies argument `i` into `out` when it exists and holds a T; false otherwise (out untouched).
    template <class T> bool Get(size_t i, T& out) const {
        if (i >= values.size())
            return false;
        const T* v = std::get_if<T>(&values[i]);
        if (!v)
            return false;
        out = *v;
        return true;
    }
    bool operator==(const NetArgs&) const = default;

    std::vector<NetValue> values;
};

/// Who runs a remote call besides (or instead of) the sender.
enum class NetTarget : uint8_t {
    All,         ///< the sender at once, every other member when it arrives
    Others,      ///< every member but the sender
    Actor,       ///< one member, named by its actor number
    AllBuffered, ///< as All, and kept by the room for members that join later, in sending order
};

/// Why a connection ended or could not be made. The names are the ones logs and labels show.
enum class DisconnectCause : uint8_t {
    None,
    DisconnectByClient, ///< this client left
    ServerTimeout,      ///< the server stopped answering (or never answered)
    DisconnectByServer, ///< the server closed the connection (shut down, or closed by an operator)
    ProtocolViolation,  ///< the peer sent something the protocol or its state does not allow
    RateLimited,        ///< the peer sent more than its share for too long
    ServerFull,         ///< no connection slot or no room left on the server
    InvalidVersion,     ///< the peer speaks another protocol version
    InvalidName,        ///< the player name is empty, too long or not printable
    InvalidAddress,     ///< the configured server address cannot be used
    ServerUnreachable,  ///< nothing answered at the configured address
};
/// PascalCase name of a cause ("ServerTimeout").
const char* DisconnectCauseName(DisconnectCause cause);

} // namespace qv
