#pragma once
// The network library's process-wide start, made once by whoever needs it first (client or server).

namespace qv::net::EnetGlobal {
/// True when the library is ready (started now or earlier).
bool Init();
} // namespace qv::net::EnetGlobal
