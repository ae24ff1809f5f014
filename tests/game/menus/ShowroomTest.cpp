// The car showroom: browsing by swipe and by the side-step keys with wrapping, the price label and
// the performance bars from the car table, sub-skins, and a saved car past the showroom.

#include "MenuFixture.h"

#include "engine/core/Log.h"
#include "engine/input/ScriptedInput.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Ui.h"
#include "game/car/SubSkin.h"
#include "game/menus/SkinModify.h"
#include "game/menus/Swipe.h"

#include <gtest/gtest.h>

namespace qv::game::test {
namespace {

class ShowroomTest : public MenuFixture {
protected:
    // With the name flag saved, the name panel does not open over the showroom.
    void SetUp() override {
        MenuFixture::SetUp();
        Prefs().SetString(PrefKeys::FirstPlayername, "OK");
    }
    static SkinModify& Showroom() { return *SkinModify::Instance.get(); }
    // Gives the index of the one active car, or -2 when none or several are active, so a car left
    // showing beside the new one fails the comparison.
    static int ShownCar() {
        int shown = -1, count = 0;
        const auto& cars = Showroom().listSkin;
        for (size_t i = 0; i < cars.size(); ++i)
            if (cars[i]->activeSelf()) {
                shown = static_cast<int>(i);
                ++count;
            }
        return count == 1 ? shown : -2;
    }
    // Needs exactly one car shown: the -2 of ShownCar is no valid index into the list.
    static const Mesh* ShownMesh() {
        const SceneObject* car = Showroom().listSkin[static_cast<size_t>(ShownCar())].get();
        return car->Get<SubSkin>()->meshFilter()->mesh.get();
    }
    static const Mesh* SubSkinMesh(int index) {
        const SceneObject* car = Showroom().listSkin[static_cast<size_t>(ShownCar())].get();
        return car->Get<SubSkin>()->listSkin[static_cast<size_t>(index)].get();
    }
    // A drag across the middle of the screen, as a finger would.
    void Drag(float dx, int frames = 4) {
        ScriptedInput pointer;
        const Vec2 from{640, 360};
        pointer.PressPointer(from);
        Frames(1);
        // The distance is covered in equal steps, one per frame: a drag of -60 over four frames
        // passes -15, -30 and -45 before it reaches -60.
        for (int i = 1; i <= frames; ++i) {
            pointer.MovePointer(from + Vec2(dx * i / frames, 0));
            pointer.PressPointer(from + Vec2(dx * i / frames, 0));
            Frames(1);
        }
        pointer.ReleasePointer();
        Frames(2);
    }
};

TEST_F(ShowroomTest, SwipesAndSideStepsBrowseAndWrap) {
    OpenMenu();
    // Nineteen cars are indexes 0 to 18, which is why one step back from car 0 lands on 18 below,
    // and one step on from there returns to 0.
    ASSERT_EQ(Showroom().listSkin.size(), 19u);
    EXPECT_EQ(ShownCar(), 0);
    Drag(-60); // a swipe to the left shows the car before
    EXPECT_EQ(Prefs().GetInt(PrefKeys::MainIDSkin), 18);
    EXPECT_EQ(ShownCar(), 18);
    EXPECT_EQ(Text("PriceText"), "85000");
    EXPECT_EQ(Text("Value0"), "173");
    EXPECT_EQ(Text("Value1"), "132");
    EXPECT_EQ(Text("Value2"), "19.6");
    ScriptedInput keys;
    keys.TapKey(Key::Right);
    Frames(3);
    EXPECT_EQ(Prefs().GetInt(PrefKeys::MainIDSkin), 0);
    EXPECT_EQ(Text("PriceText"), "0");
    keys.TapKey(Key::Right);
    Frames(3);
    EXPECT_EQ(Prefs().GetInt(PrefKeys::MainIDSkin), 1);
    EXPECT_EQ(Text("Value1"), "64");
}

// The same drag is made twice. The second one, with the panel closed, does change the car, which
// shows that the first was ignored because of the panel and not for being too short.
TEST_F(ShowroomTest, SwipesDoNothingWhileTheModePanelIsOpen) {
    OpenMenu();
    Press("PanelModeGames");
    Drag(60);
    EXPECT_EQ(Prefs().GetInt(PrefKeys::MainIDSkin), 0);
    Press("ClosepanelModeGame");
    Drag(60);
    EXPECT_EQ(Prefs().GetInt(PrefKeys::MainIDSkin), 1);
}

TEST_F(ShowroomTest, BarsFillThirdsOfTheirScale) {
    // v / S / 0.33 segments: 250/420 -> 1.80, 50/100 -> 1.52, 90/350 -> 0.78.
    const float w = SkinModify::kSegmentWidth;
    struct Bar {
        float value, scale;
        float widths[3];
    };
    // Each segment stands for 0.33 of the scale and takes what the ones before it left over. For
    // 250 of 420 that is 0.595 / 0.33 = 1.80: one full segment, 0.80 of the second, nothing in the
    // third.
    const Bar bars[] = {{250, 420, {w, 0.8038f * w, 0}},
                        {50, 100, {w, 0.5152f * w, 0}},
                        {90, 350, {0.7792f * w, 0, 0}},
                        {2000, 100, {w, w, w}}, // clamped: never past three segments
                        {-5, 100, {0, 0, 0}}};
    for (const Bar& b : bars)
        for (int s = 0; s < 3; ++s)
            EXPECT_NEAR(SkinModify::SegmentWidth(b.value, b.scale, s), b.widths[s], 1)
                << b.value << " seg " << s;

    // The starter's control, 16 of 28: 1.73 segments.
    OpenMenu();
    const SkinModify& showroom = Showroom();
    // SegmentWidth gives unscaled widths; the images in the scene are also multiplied by barScale.
    EXPECT_NEAR(showroom.controlImage[0]->width, w * showroom.barScale, 1);
    EXPECT_NEAR(showroom.controlImage[1]->width, 0.7316f * w * showroom.barScale, 1);
    EXPECT_FLOAT_EQ(showroom.controlImage[2]->width, 0);
    Prefs().SetInt(PrefKeys::MainIDSkin, 14);
    Showroom().ReturnStatusCar(14);
    EXPECT_EQ(Text("Value2"), "25.4");
    EXPECT_EQ(Text("Value0"), "158");
    // Both cars reach the third segment, so its width can tell them apart: 25.4 of 28 is 2.75
    // segments and 19 of 28 is 2.06.
    const float third14 = showroom.controlImage[2]->width;
    Showroom().ReturnStatusCar(15);
    EXPECT_EQ(Text("Value2"), "19");
    EXPECT_LT(showroom.controlImage[2]->width, third14) << "less grip, a shorter bar";
    Showroom().ReturnPriceText(30); // outside the table: the label stays
    // For a car outside the table the values fall to 0 instead of keeping those of car 15.
    Showroom().ReturnStatusCar(30);
    EXPECT_EQ(Text("Value0"), "0");
}

TEST_F(ShowroomTest, SubSkinsCycleAndBrowsingShowsTheFirstBody) {
    OpenMenu();
    const int count = static_cast<int>(Showroom().listSkin[0]->Get<SubSkin>()->listSkin.size());
    // With fewer than three bodies, the two presses after the full cycle would wrap and not end on
    // sub-skin 2.
    ASSERT_GE(count, 3);
    // With three bodies the presses give 1, 2, 0, so the loop ends back on the first body.
    for (int k = 1; k <= count; ++k) {
        Press("ChangeSubSkin");
        EXPECT_EQ(Prefs().GetInt(PrefKeys::SubIDSkin), k % count);
        EXPECT_EQ(ShownMesh(), SubSkinMesh(k % count));
    }
    Press("ChangeSubSkin");
    Press("ChangeSubSkin"); // sub-skin 2
    Drag(60);
    EXPECT_EQ(ShownCar(), 1);
    EXPECT_EQ(ShownMesh(), SubSkinMesh(0));
    EXPECT_EQ(Prefs().GetInt(PrefKeys::SubIDSkin), 2) << "browsing keeps the saved sub-skin";
    // A saved index past either end is not stepped from: the press puts it back to 0.
    for (int stored : {count + 5, -3}) {
        Prefs().SetInt(PrefKeys::SubIDSkin, stored);
        Press("ChangeSubSkin");
        EXPECT_EQ(Prefs().GetInt(PrefKeys::SubIDSkin), 0) << stored;
        EXPECT_EQ(ShownMesh(), SubSkinMesh(0));
    }
}

TEST_F(ShowroomTest, ASavedCarPastTheShowroomReadsAsTheFirst) {
    Prefs().SetInt(PrefKeys::MainIDSkin, 40);
    LogCapture log;
    OpenMenu();
    EXPECT_TRUE(log.Contains("saved car 40 does not exist", LogLevel::Warning));
    // The saved value itself is corrected, not just the car on show.
    EXPECT_EQ(Prefs().GetInt(PrefKeys::MainIDSkin), 0);
    EXPECT_EQ(ShownCar(), 0);
    EXPECT_EQ(Text("PriceText"), "0");
}

} // namespace
} // namespace qv::game::test
