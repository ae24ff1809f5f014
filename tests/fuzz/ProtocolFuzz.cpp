// Fuzz target: any bytes given to the decoder. It must refuse or accept without fault, and what it
// accepts must encode back to the very same bytes (one encoding per message: nothing slips past the
// checks by being written two ways).

#include "engine/net/Protocol.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qv::net;
    Message message;
    if (Decode(std::span(data, size), message) != DecodeError::None)
        return 0;
    const std::vector<uint8_t> again = Encode(message);
    if (again.size() != size || !std::equal(again.begin(), again.end(), data))
        std::abort();
    return 0;
}
