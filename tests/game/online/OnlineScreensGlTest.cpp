// The online race as a window draws it: name plates of two cars side by side are stacked, not laid
// over each other. World-space plates are placed only while a renderer draws, so this runs in a
// window (under xvfb-run). QV_TEST_SHOTS=DIR keeps the picture.

#include "OnlineFixture.h"

#include "engine/app/App.h"
#include "engine/render/Renderer.h"
#include "engine/ui/UiRect.h"
#include "game/race/Player.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace qv::game {
namespace {

class OnlineScreensGlTest : public test::OnlineRace {};

bool Overlap(const ScreenRect& a, const ScreenRect& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

TEST_F(OnlineScreensGlTest, NamePlatesOfCarsSideBySideAreStackedAndDropBackWhenTheyPart) {
    LoopbackPeer* bob = &RaceAgainstPeer();
    Player* own = nullptr;
    for (const auto& p : Roster().listPlayer)
        if (p && p->isMainPlayer)
            own = p.get();
    NetView* view = NetView::Find(peerCar);
    ASSERT_TRUE(own && view);
    Player* other = view->object().Get<Player>();
    AppOptions options;
    options.width = 1280;
    options.height = 720;
    std::unique_ptr<Platform> window = CreateWindowPlatform();
    if (!window || !window->Init(options))
        GTEST_SKIP() << "no display with OpenGL 3.3 (run under xvfb-run)";
    const auto draw = [&](int frames) {
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        for (int i = 0; i < frames; ++i) {
            window->PollEvents();
            Step(1);
            Renderer::Instance()->ReadFrame(rgba, w, h);
            window->Present();
        }
        return rgba;
    };
    const auto plate = [](Player* p) {
        return p->object().FindChild("Canvas")->FindChild("Nameplayer")->Get<UiRect>();
    };
    // Nearly in line seen from the chase camera: the other car a few metres ahead, a little aside,
    // as two cars side by side look from further behind.
    const Vec3 side = own->transform().rotation() * Vec3(1, 0, 0);
    const Vec3 ahead = own->transform().rotation() * Vec3(0, 0, 1);
    // Its owner streams where it is; the copy here is put there.
    const auto placeOther = [&](Vec3 at) {
        for (int i = 0; i < 8; ++i) {
            bob->Stream(peerCar, {at, own->transform().rotation(), Vec3(0), Vec3(0)});
            rooms.Deliver();
            draw(1);
        }
    };
    placeOther(own->transform().position() + ahead * 6.0f + side * 0.8f);
    std::vector<uint8_t> rgba = draw(2);
    if (const char* dir = std::getenv("QV_TEST_SHOTS"))
        WritePng(std::string(dir) + "/online_plates.png", rgba, 1280, 720);
    ASSERT_TRUE(plate(own)->shown() && plate(other)->shown());
    EXPECT_FALSE(Overlap(plate(own)->rect(), plate(other)->rect()));
    EXPECT_NE(plate(own)->anchoredPosition.y + plate(other)->anchoredPosition.y, 0) << "one is lifted";

    // Far apart: both plates sit on their cars again.
    placeOther(own->transform().position() + side * 40.0f);
    draw(2);
    EXPECT_EQ(plate(own)->anchoredPosition.y, 0);
    EXPECT_EQ(plate(other)->anchoredPosition.y, 0);
    window->Shutdown();
}

} // namespace
} // namespace qv::game
