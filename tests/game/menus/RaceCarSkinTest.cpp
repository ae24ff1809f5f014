// A bot's random body set in one race must not show on the player's car in a later race of the same
// process: the player's car shows its saved body, or its default one when the saved index is past the
// car's list.

#include "support/RaceScene.h"

#include "engine/core/Random.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/PostProcessVolume.h"
#include "game/car/SubSkin.h"
#include "game/progress/ListMapAndCar.h"
#include "game/race/Player.h"

#include <tuple>

namespace qv::game {
namespace {

class RaceCarSkinTest : public test::RaceScene {};

const SubSkin* HumanSkin() {
    for (const SubSkin* s : Scene::FindAll<SubSkin>())
        if (const Player* p = s->Get<Player>(); p && p->isMainPlayer)
            return s;
    return nullptr;
}

TEST_F(RaceCarSkinTest, TheSecondRacesHumanCarShowsItsOwnBody) {
    Random::Seed(7);
    Quick(0, 0); // cars 1 to 3 race as bots with random bodies
    const ListMapAndCar* catalogue = Scene::FindFirst<ListMapAndCar>();
    ASSERT_NE(catalogue, nullptr);
    int botCar = -1;
    for (int car = 1; car <= 3 && botCar < 0; ++car) {
        const SubSkin* t = catalogue->listCar[static_cast<size_t>(car)]->Get<SubSkin>();
        if (t->meshFilter()->mesh != t->listSkin[0])
            botCar = car;
    }
    ASSERT_GE(botCar, 0) << "no bot drew a body other than the first";

    for (int saved : {99, -1, 1}) {
        Reset();
        PrefStore::Main().SetInt(PrefKeys::MainIDSkin, botCar);
        PrefStore::Main().SetInt(PrefKeys::SubIDSkin, saved);
        Quick(5, 0); // the bots are other cars
        const SubSkin* human = HumanSkin();
        ASSERT_NE(human, nullptr);
        const size_t expected = saved == 1 ? 1 : 0;
        EXPECT_EQ(human->meshFilter()->mesh.get(), human->listSkin[expected].get())
            << "saved sub-skin " << saved;
    }
}

} // namespace
} // namespace qv::game

namespace qv::game {
namespace {

class RaceQualityTest : public test::RaceScene {};

TEST_F(RaceQualityTest, TheRaceSceneAppliesTheSavedQualityToEveryCamera) {
    PrefStore::Main().SetString(PrefKeys::FirstQualityGraphic, "OK");
    for (const auto& [level, shadow, layer] : {std::tuple{4, 150.0f, true}, std::tuple{2, 90.0f, false}}) {
        Reset();
        PrefStore::Main().SetString(PrefKeys::FirstQualityGraphic, "OK");
        PrefStore::Main().SetInt(PrefKeys::QualityGraphic, level);
        Quick(0, 0);
        EXPECT_EQ(Graphics::quality(), level);
        EXPECT_FLOAT_EQ(Graphics::shadowRange, shadow) << level;
        const auto cameras = Scene::FindAll<Camera>(true);
        EXPECT_GE(cameras.size(), 3u);
        for (const Camera* c : cameras)
            EXPECT_EQ(c->postProcessing, layer) << c->object().name;
        ASSERT_NE(Scene::FindFirst<PostProcessVolume>(true), nullptr);
        EXPECT_EQ(Scene::FindFirst<PostProcessVolume>(true)->profile.bloom.enabled, level >= 4);
    }
}

} // namespace
} // namespace qv::game
