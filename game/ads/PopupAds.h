#pragma once
// The cross-promotion popup of the menu: each time the menu loads it shows the cover and name of one
// of the maker's other games, in rotation, with a button that opens that game's store page. The
// rotation lives in "IDGamePopupAds": 20 on the very first run, then 0, 1, ... 17, 19, 20, 0, ...
// (18 is never shown). The covers, names and store links are tables of 21 entries, index 0 to 20;
// shorter tables are refused when the popup is built, so no stored index can read past them.

#include "engine/core/Component.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {
class Button;
class Image;
class Label;
class SceneObject;
struct Sprite;
} // namespace qv

namespace qv::game {

class PopupAds : public Component {
    QV_COMPONENT(PopupAds)
public:
    static constexpr int kGameCount = 21;

    std::vector<std::shared_ptr<const Sprite>> listCover; ///< cover of each promoted game, 0..20
    std::vector<std::string> listNameGame;                ///< name of each promoted game, 0..20
    std::vector<std::string> storeLinks; ///< store link of each game (the main menu's other-games table)
    Weak<Image> coverImage;
    Weak<Label> nameGameText;
    Weak<Button> buttonLinkToStore;

    /// Opens store link `idGame` (0 to 20); any other value opens nothing.
    void LinkToStore(int idGame);
    /// The game shown by this popup (-1 before it starts or when it was refused).
    int shownGame() const { return _shown; }

    /// The popup panel under `parent`, covering it, with its cover, name, store button and close
    /// button "ClosePopupAds" (the back key closes it too); nullptr (with an error) when the tables are
    /// shorter than 21 entries, and nullptr in a run without ads (`--no-ads`).
    static SceneObject* Build(SceneObject& parent, const std::vector<std::string>& names,
                              const std::vector<std::string>& links);
    /// The name a store link's application id reads as: "market://details?id=com.maker.skyline.drift"
    /// gives "Skyline Drift" (the maker's two leading parts dropped, words capitalised).
    static std::string GameName(std::string_view storeLink);
    /// GameName of every link.
    static std::vector<std::string> GameNames(const std::vector<std::string>& storeLinks);
    /// 21 covers drawn in code: a coloured card per game.
    static std::vector<std::shared_ptr<const Sprite>> DrawCovers();

    void OnCreate() override;
    void OnStart() override;

private:
    bool TablesComplete() const;
    int _shown = -1;
};

} // namespace qv::game
