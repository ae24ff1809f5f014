#pragma once
// The renderer's benchmark scene: a 20,000-triangle closed track with ground, four car-sized meshes
// driving round it with shadows, 200 live particles, a chase camera and a user interface of 30
// widgets (10 images, 10 labels, 10 buttons).

namespace qv::bench {

void BuildBenchScene();

} // namespace qv::bench
