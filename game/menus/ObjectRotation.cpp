/*
 * Spins its object a little every frame; the start step caches the transform the frame step needs,
 * and until then no turn is made.
 */
#include "game/menus/ObjectRotation.h"

#include "engine/core/Random.h"
#include "engine/core/SceneObject.h"

namespace qv::game {

void ObjectRotation::OnStart() {
    if (object().CompareTag("MainPlanet")) {
        speed = Random::Range(0.1f, 0.6f);
        direction = Random::Range(0, 2) == 1 ? -1 : 1;
    }
    myTransform = &transform();
}

void ObjectRotation::OnFrame() {
    if (!myTransform)
        return;
    myTransform->Rotate(myTransform->forward() * speed * static_cast<float>(direction));
}

} // namespace qv::game
