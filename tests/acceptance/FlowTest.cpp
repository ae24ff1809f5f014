// A player's first visit, start to finish, by one kind of input alone: the logo, the name, a car bought,
// career level 0 raced by the autopilot, the results, and back to the menu. Each flow is an input
// script (flows/*.txt) with its own checks of the saved keys; it runs headless and in a window (under
// Xvfb, frames advancing by a fixed delta as fast as they draw).

#include "support/NoDisplay.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Flow {
    const char* device;
    const char* options;
};

const Flow kFlows[] = {
    {"pointer", ""},
    {"touch", "--touch"},
    {"keys", ""},
    {"gamepad", ""},
};

std::map<std::string, std::string> Stored(const fs::path& store) {
    const std::string cmd = std::string(QUORVEL_BINARY) + " prefs list --prefs " + store.string();
    std::map<std::string, std::string> out;
    FILE* pipe = ::popen(cmd.c_str(), "r");
    if (!pipe)
        return out;
    // "KEY TYPE VALUE" per line; the value may be empty or hold spaces.
    std::array<char, 1024> line{};
    while (std::fgets(line.data(), static_cast<int>(line.size()), pipe)) {
        std::string l(line.data());
        if (!l.empty() && l.back() == '\n')
            l.pop_back();
        const size_t a = l.find(' ');
        const size_t b = a == std::string::npos ? a : l.find(' ', a + 1);
        if (b != std::string::npos)
            out[l.substr(0, a)] = l.substr(b + 1);
        else if (a != std::string::npos)
            out[l.substr(0, a)] = "";
    }
    ::pclose(pipe);
    return out;
}

class FirstVisit : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(FirstVisit, ByOneInputAloneFromTheLogoThroughARaceBackToTheMenu) {
    const Flow& flow = kFlows[std::get<0>(GetParam())];
    const bool window = std::get<1>(GetParam());
    if (window && !std::getenv("DISPLAY"))
        QV_SKIP_WITHOUT_DISPLAY("display");
    const fs::path dir = fs::temp_directory_path() / ("quorvel-flows-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path store = dir / (std::string(flow.device) + (window ? "-window" : "") + ".db");
    fs::remove(store);
    const fs::path err = dir / (std::string(flow.device) + (window ? "-window" : "") + ".err");
    // A window draws every frame in software under Xvfb: a small one at the lowest quality level, with
    // frames of the largest fixed delta (the same race in a third of the frames), keeps a flow near a
    // minute.
    if (window) {
        const std::string set = std::string(QUORVEL_BINARY) + " prefs set QualityGraphic 0 --prefs " +
                                store.string() + " >/dev/null && " + QUORVEL_BINARY +
                                " prefs set FirstQualityGraphic OK --prefs " + store.string() + " >/dev/null";
        ASSERT_EQ(std::system(set.c_str()), 0);
    }
    const std::string cmd =
        std::string(QUORVEL_BINARY) + " --prefs " + store.string() + " --seed 7 --autopilot " + flow.options +
        (window ? " --no-audio --dt 0.05 --window-size 960x540" : " --headless") +
        " --log-level error --input-script " + FLOWS_DIR + "/" + flow.device + ".txt 2>" + err.string();
    const int status = std::system(cmd.c_str());
    std::string messages;
    if (FILE* f = std::fopen(err.c_str(), "r")) {
        std::array<char, 4096> buf{};
        while (size_t n = std::fread(buf.data(), 1, buf.size(), f))
            messages.append(buf.data(), n);
        std::fclose(f);
    }
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << messages;
    // The script checked these on its way; the store that outlives the run holds them too.
    auto stored = Stored(store);
    EXPECT_EQ(stored["NamePlayer"], "Ann Lee");
    EXPECT_EQ(stored["Skin1"], "OK");
    EXPECT_EQ(stored["MainIDSkin"], "1");
    EXPECT_EQ(stored["CountRateGame"], "1");
    EXPECT_EQ(std::stoi(stored["Coin"]), 1500 + std::stoi(stored["ResultCoin"]))
        << "the race's coins paid once";
}

INSTANTIATE_TEST_SUITE_P(Flows, FirstVisit, ::testing::Combine(::testing::Range(0, 4), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(kFlows[std::get<0>(info.param)].device) +
                                    (std::get<1>(info.param) ? "InAWindow" : "Headless");
                         });

} // namespace
