// Writes the fuzz targets' seed inputs: fuzz_seeds PROTOCOL_DIR ROOMHOST_DIR.

#include "FuzzSeeds.h"

#include <cstdio>
#include <fstream>
#include <string>

// Encodes the seed messages one by one into numbered files in the first directory, then writes the
// seed session whole into the second; binary mode keeps each byte as encoded.
int main(int argc, char** argv) {
    using namespace qv::net;
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seeds PROTOCOL_DIR ROOMHOST_DIR\n");
        return 2;
    }
    int n = 0;
    for (const Message& m : fuzz::SeedMessages()) {
        const std::vector<uint8_t> bytes = Encode(m);
        // The temporary stream closes at the end of the statement, before the next file opens.
        std::ofstream(std::string(argv[1]) + "/seed" + std::to_string(n++), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    const std::vector<uint8_t> session = fuzz::SeedSession();
    std::ofstream(std::string(argv[2]) + "/session", std::ios::binary)
        .write(reinterpret_cast<const char*>(session.data()), std::streamsize(session.size()));
    return 0;
}
