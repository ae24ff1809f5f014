/*
 * Builds a menu popup that promotes one game out of parallel tables of covers, names and links,
 * and steps a saved index each time it starts. Build refuses short tables before it creates any
 * object, assembles the panel, fills the component while the popup is inactive and then activates
 * it. OnStart turns the saved index into a cover, a name and a store listener, then saves the
 * index for the next popup. The covers are shared by the whole process, and their pixels are made
 * when a texture is first fetched.
 */
#include "game/ads/PopupAds.h"

#include "engine/app/App.h"
#include "engine/core/Check.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/prefs/PrefStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/ClosablePanel.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/UiDraw.h"
#include "engine/ui/UiRect.h"
#include "game/ads/AdManager.h"
#include "game/menus/UIPanel.h"
#include "game/menus/UiBuilder.h"
#include "game/progress/PrefKeys.h"

#include <algorithm>

#include <cctype>
#include <cmath>

namespace qv::game {

namespace {

constexpr int kFirstGame = 20;
constexpr int kSkippedGame = 18;

// A colour of the wheel at `hue` (0..1), bright and saturated.
Vec3 Hue(float hue) {
    // The wheel has six sectors, and x is the channel that rises or falls within one. Hue 0.25
    // gives h = 1.5, sector 1 and x = 0.5, so {0.5, 1, 0} becomes {0.5, 0.9, 0.1}. The remainder
    // by 6 keeps hue 1 inside the table, and the final scaling holds each channel between 0.1 and
    // 0.9.
    const float h = hue * 6;
    const float x = 1 - std::fabs(std::fmod(h, 2.0f) - 1);
    const int sector = static_cast<int>(h) % 6;
    const Vec3 table[6] = {{1, x, 0}, {x, 1, 0}, {0, 1, x}, {0, x, 1}, {x, 0, 1}, {1, 0, x}};
    return table[sector] * 0.8f + Vec3(0.1f);
}

} // namespace

std::vector<std::shared_ptr<const Sprite>> PopupAds::DrawCovers() {
    static std::vector<std::shared_ptr<const Sprite>> covers;
    // The cards are registered once per process. Later calls return the same sprites, so
    // rebuilding the popup with each menu adds no textures to the registry.
    if (!covers.empty())
        return covers;
    for (int i = 0; i < kGameCount; ++i) {
        auto tex = std::make_shared<UiTexture>();
        tex->width = 256;
        tex->height = 160;
        const Vec3 a = Hue(static_cast<float>(i) / kGameCount);
        const Vec3 b = Hue(std::fmod(static_cast<float>(i) / kGameCount + 0.35f, 1.0f)) * 0.6f;
        // A diagonal blend of two colours crossed by light bands, so each card reads apart at a glance.
        tex->deferred = [a, b, i](UiTexture& t) {
            // Runs at the first UiTextures::Get, long after the loop has moved on, which is why
            // the colours and i are captured by value.
            t.rgba.resize(static_cast<size_t>(t.width) * t.height * 4);
            for (int y = 0; y < t.height; ++y)
                for (int x = 0; x < t.width; ++x) {
                    const float u = static_cast<float>(x) / t.width, v = static_cast<float>(y) / t.height;
                    Vec3 c = a + (b - a) * std::clamp((u + v) * 0.5f, 0.0f, 1.0f);
                    // The fractional part restarts 3 to 6 times across the card, depending on i,
                    // and its first 12% is the light band. Lightening takes the largest channel,
                    // 0.9, to 0.94, so the byte conversion below cannot overflow.
                    if (std::fmod(u * (3 + i % 4) + v * 2, 1.0f) < 0.12f)
                        c = c * 0.6f + Vec3(0.4f);
                    uint8_t* p = &t.rgba[(static_cast<size_t>(y) * t.width + x) * 4];
                    p[0] = static_cast<uint8_t>(c.r * 255);
                    p[1] = static_cast<uint8_t>(c.g * 255);
                    p[2] = static_cast<uint8_t>(c.b * 255);
                    p[3] = 255;
                }
        };
        auto sprite = std::make_shared<Sprite>();
        sprite->pixelSize = {256, 160};
        sprite->texture = UiTextures::Register(std::move(tex));
        covers.push_back(std::move(sprite));
    }
    return covers;
}

std::string PopupAds::GameName(std::string_view link) {
    // A link without "id=" is read whole, as if it were the application id itself.
    if (const size_t at = link.find("id="); at != std::string_view::npos)
        link.remove_prefix(at + 3);
    std::vector<std::string_view> parts;
    // With no dot left, dot becomes the link's length and start ends one past it, which stops the
    // loop. Empty parts, as between two adjacent dots, are dropped.
    for (size_t start = 0; start <= link.size();) {
        const size_t dot = std::min(link.find('.', start), link.size());
        if (dot > start)
            parts.push_back(link.substr(start, dot - start));
        start = dot + 1;
    }
    // The two leading parts go only when something remains after them: "com.maker.skyline" gives
    // "Skyline", while "com.maker" keeps both and gives "Com Maker".
    const size_t first = parts.size() > 2 ? 2 : 0;
    std::string name;
    for (size_t i = first; i < parts.size(); ++i) {
        if (!name.empty())
            name += ' ';
        bool wordStart = true;
        for (char c : parts[i]) {
            // An underscore separates words within one part, so "sky_line" reads "Sky Line".
            if (c == '_') {
                name += ' ';
                wordStart = true;
                continue;
            }
            // The cast matters because toupper is undefined for a negative char other than EOF.
            name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
            wordStart = false;
        }
    }
    return name;
}

std::vector<std::string> PopupAds::GameNames(const std::vector<std::string>& links) {
    std::vector<std::string> names;
    names.reserve(links.size());
    for (const std::string& link : links)
        names.push_back(GameName(link));
    return names;
}

bool PopupAds::TablesComplete() const {
    return listCover.size() >= kGameCount && listNameGame.size() >= kGameCount &&
           storeLinks.size() >= kGameCount;
}

void PopupAds::OnCreate() {
    if (TablesComplete())
        return;
    Log::Error(
        "PopupAds needs {} covers, names and store links (it has {}, {} and {}); the popup stays closed",
        kGameCount, listCover.size(), listNameGame.size(), storeLinks.size());
    SetEnabled(false);
    object().SetActive(false);
}

void PopupAds::OnStart() {
    if (!TablesComplete())
        return;
    PrefStore& prefs = PrefStore::Main();
    // The value goes in before its guard, so a run killed between the two writes seeds again.
    if (prefs.GetString(PrefKeys::FirstIDGamePopupAds).empty()) {
        prefs.SetInt(PrefKeys::IDGamePopupAds, kFirstGame);
        prefs.SetString(PrefKeys::FirstIDGamePopupAds, std::string(PrefKeys::kFlagOk));
    }
    int i = prefs.GetInt(PrefKeys::IDGamePopupAds);
    if (i < 0 || i >= kGameCount) {
        Log::Warning("\"IDGamePopupAds\" holds {}, outside 0 to {}; showing game 0", i, kGameCount - 1);
        i = 0;
    }
    // From here on i is a valid index into all three tables, whatever the saved value was.
    _shown = i;
    if (Image* img = coverImage.get())
        img->sprite = listCover[static_cast<size_t>(i)];
    if (Label* l = nameGameText.get())
        l->text = listNameGame[static_cast<size_t>(i)];
    // The listener keeps its own copy of i, so the button opens the game on display even though
    // the saved index moves on below.
    if (Button* b = buttonLinkToStore.get())
        b->AddListener([this, i] { LinkToStore(i); });

    // The index advances as soon as a game is shown, whether or not its store page is opened.
    // After 17 comes 18, which is skipped to 19; after 20 comes 21, which wraps to 0.
    int next = i + 1;
    if (next == kSkippedGame)
        next = kSkippedGame + 1;
    if (next > kGameCount - 1)
        next = 0;
    prefs.SetInt(PrefKeys::IDGamePopupAds, next);
}

void PopupAds::LinkToStore(int idGame) {
    if (idGame < 0 || idGame >= kGameCount || static_cast<size_t>(idGame) >= storeLinks.size())
        return;
    App::OpenLink(storeLinks[static_cast<size_t>(idGame)]);
}

SceneObject* PopupAds::Build(SceneObject& parent, const std::vector<std::string>& names,
                             const std::vector<std::string>& links) {
    if (!AdManager::videosEnabled)
        return nullptr; // a run without ads promotes nothing either
    // Only names and links need checking here, since DrawCovers makes exactly kGameCount covers.
    QV_CHECK_ERR_OR(
        names.size() >= kGameCount && links.size() >= kGameCount, nullptr,
        "The other-games table has {} names and {} links, fewer than {}: no cross-promotion popup",
        names.size(), links.size(), kGameCount);
    // A dimmed backdrop over the showroom that catches the pointer, and the card on it.
    SceneObject* popup = Scene::Create("PopupAds", &parent.transform());
    popup->Add<UiRect>()->Stretch();
    auto* dim = popup->Add<Image>();
    dim->color = {0, 0, 0, 0.6f};
    dim->blocksPointer = true;

    SceneObject* card =
        ui::Panel(popup, "Card", {{0.5f, 0.5f}, {0, 0}, {760, 700}}, {0.97f, 0.97f, 0.99f, 1});
    ui::Text(card, "Title", {{0.5f, 0}, {0, 45}, {700, 60}}, "MORE GAMES", 44, {0.12f, 0.14f, 0.2f, 1});
    SceneObject* coverObj = Scene::Create("Cover", &card->transform());
    auto* cr = coverObj->Add<UiRect>();
    cr->SetAnchor({0.5f, 0});
    cr->pivot = {0.5f, 0};
    cr->anchoredPosition = {0, 125};
    cr->SetSize(640, 390);
    auto* cover = coverObj->Add<Image>();
    // The game's name is printed on its card, large enough to read on a phone.
    Label* name = ui::Text(coverObj, "NameGame", {{0.5f, 0.5f}, {0, 0}, {600, 140}}, "", 52);
    name->wrap = true;
    Button* store = ui::TextButton(card, "LinkToStore", {{0.5f, 1}, {0, -60}, {420, 90}}, "GET IT",
                                   {0.2f, 0.62f, 0.32f, 1}, 40);
    Button* close = ui::IconButton(card, "ClosePopupAds", {{1, 0}, {-20, 20}, {90, 90}},
                                   static_cast<int>(Icon::Cross), {0.85f, 0.25f, 0.25f, 1});
    // The close button and the back key both close it as every menu panel closes.
    Weak<UIPanel> closer(popup->Add<UIPanel>());
    auto closeIt = [closer] {
        if (UIPanel* p = closer.get())
            p->ClosePanel();
    };
    close->AddListener(closeIt);
    popup->Add<ClosablePanel>()->onClose = closeIt;

    // Filled while inactive: the tables must be in place when the popup first checks them.
    popup->SetActive(false);
    auto* p = popup->Add<PopupAds>();
    p->listCover = DrawCovers();
    p->listNameGame = names;
    p->storeLinks = links;
    p->coverImage = cover;
    p->nameGameText = name;
    p->buttonLinkToStore = store;
    popup->SetActive(true);
    return popup;
}

} // namespace qv::game
