// A bot's random body set in one race must not show on the player's car in a later race of the same
// process: the player's car shows its saved body, or its default one when the saved index is past the
// car's list.

#include "support/RaceScene.h"

#include "engine/core/Random.h"
#include "engine/render/MeshRenderer.h"
#include "game/foundations/SubSkin.h"
#include "game/foundations/ListMapAndCar.h"
#include "game/race/Player.h"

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
        EXPECT_EQ(human->meshFilter()->mesh.get(), human->listSkin[expected].get()) << "saved sub-skin " << saved;
    }
}

} // namespace
} // namespace qv::game
