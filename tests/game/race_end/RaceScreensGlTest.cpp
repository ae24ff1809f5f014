// The results card as a window draws it, at a phone-like 4:3, a laptop's 16:9 and a large 16:9
// screen: its banner in the outcome's colour and nothing of the race HUD left over it. The race runs
// headless to its finish first; a window opens only for the frames looked at. QV_TEST_SHOTS=DIR keeps
// the pictures.

#include "RaceEndScene.h"
#include "support/NoDisplay.h"

#include "engine/app/App.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Image.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace qv::game::test {
namespace {

struct Shot {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    Vec3 At(Vec2 p) const {
        const int x = std::clamp(static_cast<int>(p.x), 0, width - 1);
        const int y = std::clamp(static_cast<int>(p.y), 0, height - 1);
        const size_t i = (static_cast<size_t>(y) * width + x) * 4;
        return Vec3(rgba[i], rgba[i + 1], rgba[i + 2]) / 255.0f;
    }
};

class RaceScreensGlTest : public RaceEndScene {};

TEST_F(RaceScreensGlTest, ResultsCardAtThreeWindowSizes) {
    // A career race won in second place on map 2, as the race end writes it.
    Career(8);
    Step(80); // the scene's fade-in is over
    PrefStore& prefs = PrefStore::Main();
    prefs.SetString(PrefKeys::ResultGame, "WIN!");
    prefs.SetInt(PrefKeys::ResultPosition, 2);
    prefs.SetInt(PrefKeys::ResultCoin, 35);
    prefs.SetFloat(PrefKeys::ResultTime, 146.82f);
    Gm().endGamePanel->SetActive(true);
    Step(1);
    const bool won = true;

    const int sizes[][2] = {{1280, 720}, {800, 600}, {2560, 1440}};
    for (const auto& size : sizes) {
        const std::string name = "results_" + std::to_string(size[0]) + "x" + std::to_string(size[1]);
        SCOPED_TRACE(name);
        AppOptions options;
        options.width = size[0];
        options.height = size[1];
        std::unique_ptr<Platform> window = CreateWindowPlatform();
        if (!window || !window->Init(options))
            QV_SKIP_WITHOUT_DISPLAY("display with OpenGL 3.3");
        Shot shot;
        for (int i = 0; i < 3; ++i) {
            window->PollEvents();
            Step(1);
            ASSERT_TRUE(Renderer::Instance()->ReadFrame(shot.rgba, shot.width, shot.height));
            window->Present();
        }
        if (const char* dir = std::getenv("QV_TEST_SHOTS"))
            WritePng(std::string(dir) + "/" + name + ".png", shot.rgba, shot.width, shot.height);
        ASSERT_EQ(shot.width, size[0]);

        Ui::Layout();
        SceneObject* banner = FindBelow(*Gm().endGamePanel, "TitleBackground");
        const ScreenRect b = banner->Get<UiRect>()->rect();
        const Vec3 bannerColour = shot.At({b.min.x + 12, b.center().y});
        if (won)
            EXPECT_GT(bannerColour.g, bannerColour.r + 0.2f) << "a green banner after a win";
        else
            EXPECT_GT(bannerColour.r, bannerColour.g + 0.2f) << "a red banner after a loss";
        const ScreenRect card = FindBelow(*Gm().endGamePanel, "Card")->Get<UiRect>()->rect();
        // The top left of the window: the scoreboard's place when the HUD shows; dimmed race there now.
        const Vec3 corner = shot.At({std::min(80.0f, card.min.x / 2), 40});
        EXPECT_LT(corner.r + corner.g + corner.b, 2.4f);
        window->Shutdown();
    }
}

} // namespace
} // namespace qv::game::test
