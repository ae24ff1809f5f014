// In the ordinary test run the fuzz targets replay their seeds (and, under the sanitizers, catch what
// the seeds alone reach); the libFuzzer build explores from the same seeds.

#include "FuzzSeeds.h"

#include <gtest/gtest.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST(FuzzSeeds, ReplayWithoutFault) {
    using namespace qv::net;
    for (const Message& m : fuzz::SeedMessages()) {
        const std::vector<uint8_t> bytes = Encode(m);
        EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
        // Every prefix too: the cut packets are what a fuzzer tries first.
        for (size_t n = 0; n < bytes.size(); ++n)
            LLVMFuzzerTestOneInput(bytes.data(), n);
    }
    const std::vector<uint8_t> session = fuzz::SeedSession();
    EXPECT_EQ(LLVMFuzzerTestOneInput(session.data(), session.size()), 0);
}
