// A group of meshes made together on first need (no window: the GL side is in RenderImageTest).

#include "engine/render/MeshGroup.h"

#include <gtest/gtest.h>

namespace qv::test {
namespace {

// Two boxes of different sizes; `makes` counts the builds.
std::shared_ptr<MeshGroup> TwoBoxes(int& makes) {
    return MeshGroup::Create([&makes] {
        ++makes;
        std::vector<Mesh> meshes(2);
        meshes[0].AddBox(Vec3(0), Vec3(1));
        meshes[1].AddBox(Vec3(0), Vec3(2));
        return meshes;
    });
}

TEST(MeshGroupTest, TheFirstMeshNeededMakesTheWholeGroupOnce) {
    int makes = 0;
    auto group = TwoBoxes(makes);
    const MeshPtr a = group->Part(0), b = group->Part(1);
    EXPECT_EQ(group->Part(0), a) << "the same part is the same mesh";
    EXPECT_EQ(makes, 0);
    EXPECT_EQ(b->vertexCount(), 0u);
    const uint64_t version = b->version;
    b->Ensure();
    a->Ensure();
    group->Make();
    EXPECT_EQ(makes, 1);
    EXPECT_EQ(a->vertexCount(), 24u);
    EXPECT_FLOAT_EQ(b->bounds().size().x, 2.0f) << "each part gets its own entry of the build";
    EXPECT_GT(b->version, version) << "the renderer sees the new geometry";
    EXPECT_TRUE(a->refill) << "made meshes can be made again";
}

TEST(MeshGroupTest, ARefillMakesOnlyTheReleasedPartsAgainAndALatePartIsFilled) {
    int makes = 0;
    auto group = TwoBoxes(makes);
    MeshPtr a = group->Part(0), b = group->Part(1);
    group->Make();
    // What the renderer does after an upload.
    a->ReleaseArrays();
    a->deferred = a->refill;
    b->indices.pop_back(); // an edit the refill must not undo
    a->Ensure();
    EXPECT_EQ(makes, 2);
    EXPECT_EQ(a->vertexCount(), 24u);
    EXPECT_EQ(b->indices.size(), 35u);

    // A part asked for after the group was made is filled when first needed.
    const MeshPtr late = (b.reset(), group->Part(1));
    EXPECT_EQ(late->vertexCount(), 0u);
    late->Ensure();
    EXPECT_EQ(late->vertexCount(), 24u);
}

} // namespace
} // namespace qv::test
