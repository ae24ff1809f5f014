#pragma once
// The main menu of the "Menu" scene. At start it seeds a first run (rating, coins, car 0), shows
// coins, rating level and name, offers the rate prompt after six finished races and fades in. Every
// frame it keeps the buy, try and start buttons in step with the car selected in the showroom: an
// owned or lent car can be raced, any other can be bought, and one of the first eight can be lent for
// ten minutes for a rewarded video. It opens the menu's panels and leaves for a race through a fade.

#include "engine/core/Component.h"

#include <string>
#include <vector>

namespace qv {
class Button;
class Image;
class Label;
class SceneObject;
class UiRect;
} // namespace qv

namespace qv::game {

class Menu : public Component {
    QV_COMPONENT(Menu)
public:
    static inline Weak<Menu> Instance;

    static constexpr int kFirstElo = 1000;
    static constexpr int kFirstCoins = 2000;
    static constexpr int kEloPerLevel = 100;
    static constexpr float kEloBarWidth = 260, kEloBarHeight = 66;
    static constexpr int kRatePromptAfter = 5;
    static constexpr int kLendableCars = 8;
    static constexpr int kLoanSeconds = 600;

    Weak<SceneObject> panelSetting, panelMoreGames, panelModeGame, panelEnterName, panelRateGame,
        panelExitGame;
    Weak<Label> namePlayerText, levelEloText, eloText, coinText;
    Weak<UiRect> progressBarElo;
    Weak<SceneObject> buttonTry;   ///< first child: the try label
    Weak<SceneObject> buttonStart; ///< opens the mode chooser
    Weak<SceneObject> buttonBuy;   ///< second child: the price label the showroom writes
    Weak<Image> bgTranstation;
    /// Modals that may open together on entering the menu (the first run's name entry, the
    /// cross-promotion popup, the rate prompt), in the order they take turns: only the first of them
    /// that opens is on screen, and each of the others opens when the one before it closes.
    std::vector<Weak<SceneObject>> modalTurns;
    std::vector<std::string> storeLinks; ///< the other games' store pages, 21 entries
    std::string rateLink;                ///< this game's store page

    void PanelSetting();
    void PanelMoreGames();
    void PanelModeGames();
    void PanelEnterName();
    void LinkToStore(int idGame);
    void ButtonTry();
    void ButtonBuy();
    void EnterGameplayOffline();
    void EnterGameplayOnline(int size);
    void NeverRateGame();
    void LaterRateGame();
    void RateGame();
    void Ranking();
    void ExitGame();
    static int ReturnNowTimeBySecond();
    Sequence TranstationStartScene(float time);
    Sequence TranstationEndScene(float time, std::string nameScene);

    /// Shows the saved coins and name (after a purchase, a gift, a name change).
    void RefreshCoins();
    void RefreshName();

    /// Rating level and bar width for a rating.
    static int EloLevel(int elo);
    static float EloBarWidth(int elo);

    /// Seconds left of car `car`'s loan at this moment, or -1 when it is not lent; ends a loan that
    /// has run out (writes its keys back). Only cars 0 to 7 can be lent.
    static int LoanSecondsLeft(int car);
    /// "m:ss" of a number of seconds.
    static std::string LoanText(int seconds);

    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;
    void OnRemoved() override;

private:
    void UpdateCarButtons();
    void SetTryLabel(const std::string& text);
    static void Show(const Weak<SceneObject>& o, bool shown);
    static void SetInteractable(const Weak<SceneObject>& o, bool on);
    void TakeModalTurns();
    bool _leaving = false;
    bool _modalsSorted = false;
    Weak<SceneObject> _modalOnScreen;
    std::vector<Weak<SceneObject>> _modalsWaiting;
};

} // namespace qv::game
