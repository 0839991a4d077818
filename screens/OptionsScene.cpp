/*
 * Builds a panel of rows, each a caption and a button, and turns taps into stored choices. The
 * options are loaded first, then the rows are laid out and their buttons handed to a FocusRing for
 * the keyboard. A tap ends in advance(), which changes one choice, writes it and refreshes the
 * button, found again by its tag. Some choices live in options_ and the others behind the
 * playersettings functions, so captions and values come from two sources. Changing the language
 * replaces the whole screen instead of one text.
 */
#include "screens/OptionsScene.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "engine/core/Director.h"
#include "engine/core/KeyValueStore.h"
#include "engine/core/Label.h"
#include "game/ViewState.h"
#include "platform/Speech.h"
#include "screens/MenuScene.h"
#include "screens/ScreenFrame.h"
#include "table/Services.h"
#include "ui/FocusRing.h"
#include "ui/LanguageManager.h"
#include "ui/PlayerSettings.h"
#include "ui/SlidingButton.h"

using namespace engine;
using platform::CpuPace;
using platform::FlightSpeed;

namespace {

// Must stay in ascending order, because advance() searches it with std::upper_bound.
constexpr int kVolumeSteps[] = {0, 25, 50, 75, 100};
// Rows are this tall where the window has room, closer together where it has not.
constexpr float kRowHeight = 38;

// In the language of the game's texts (the chosen one, else the device's).
const playersettings::Texts& playerTexts(Services& /*services*/) {
    return playersettings::texts(playersettings::language());
}

// Null marks the rows whose caption comes from playersettings; captionText() handles those before
// it asks for a key. A new Row without a case here would get the point pack's key.
const char* captionKey(OptionsScene::Row row) {
    using Row = OptionsScene::Row;
    switch (row) {
        case Row::Computer:
        case Row::MoveLog:
        case Row::Speech:
        case Row::Language:
            return nullptr;
        case Row::Volume:
            return "opt_volume";
        case Row::Voice:
            return "opt_voice";
        case Row::Pace:
            return "opt_pace";
        case Row::Flight:
            return "opt_flight";
        case Row::Lift:
            return "opt_lift";
        case Row::PointPack:
            break;
    }
    return "opt_pointpack";
}

std::string captionText(Services& services, OptionsScene::Row row) {
    using Row = OptionsScene::Row;
    // Each row with a null key needs its own case here, or the default would pass that null on to
    // getStringForKey().
    switch (row) {
        case Row::Computer:
            return playerTexts(services).computer;
        case Row::MoveLog:
            return playerTexts(services).moveLog;
        case Row::Speech:
            return playerTexts(services).speech;
        case Row::Language:
            return playerTexts(services).language;
        default:
            return services.strings().getStringForKey(captionKey(row));
    }
}

}  // namespace

std::shared_ptr<Scene> OptionsScene::createScene(Services& services) {
    auto scene = Scene::create();
    // The scene is returned even if the layer could not be made. It then has no children, which is
    // why the language change checks for that before it takes the first child.
    if (auto layer = createNode<OptionsScene>(services)) scene->addChild(layer);
    return scene;
}

std::string OptionsScene::text(const char* key) const {
    return services_->strings().getStringForKey(key);
}

bool OptionsScene::init(Services& services) {
    // Set before init() runs, which reaches the store, the view and the texts through it.
    services_ = &services;
    return init();
}

bool OptionsScene::init() {
    if (!Layer::init()) return false;
    options_ = platform::GameOptions::load(services_->director().getStore());
    screens::buildScreenFrame(*services_, this, text("opt_title"));

    auto* s = &services_->view();
    const float W = s->visibleWidth, H = s->visibleHeight;
    const float panelW = std::min(W - 40, 440.f);
    const float top = H - 46;
    // With H = 320, top is 274 and a row gets (274 - 18) / 10 = 25.6, so the panel is 268 high and
    // ends 6 above the bottom edge. With H = 480 the quotient is 41.6 and the full 38 is used.
    const float rowH = std::min(kRowHeight, (top - 18) / kRowCount);
    const float panelH = kRowCount * rowH + 12;
    const float left = (W - panelW) / 2;
    // Shrinks captions and buttons along with the rows: 25.6 / 38 is about 0.67, which takes the
    // 16 point caption to about 10.8.
    const float fit = rowH / kRowHeight;
    auto panel = LayerColor::create(screens::kBackingColour, panelW, panelH);
    panel->setPosition(left, top - panelH);
    addChild(panel, 0, kPanelTag);

    // The keyboard: Tab and the arrows walk the rows' buttons, Enter or Space moves one on.
    auto ring = FocusRing::create();
    // The order of the Row values is the order on screen and part of each tag, so kRowCount has to
    // match the enum.
    for (int r = 0; r < kRowCount; ++r) {
        const Row row = static_cast<Row>(r);
        // The centre of row r, counted down from a margin of 6 under the panel's top edge; the 12
        // in panelH is this margin and the one at the bottom.
        const float y = top - 6 - rowH / 2 - r * rowH;
        auto caption =
            Label::createWithTTF(captionText(*services_, row), screens::kScreenFont, 16 * fit);
        caption->setTextColor({255, 255, 255, 255});
        caption->setAnchorPoint({0, 0.5f});
        caption->setPosition(left + 14, y);
        addChild(caption, 1, kCaptionTag + r);

        if (row == Row::Computer) {
            // One button per table, the four seats' at the right edge, each table's level on its
            // own.
            float right = left + panelW - 14;
            std::vector<std::shared_ptr<SlidingButton>> buttons;
            // Laid out from right to left because a button's width depends on its text. With right
            // at 440 and a drawn width of 80, the centre is at 400 and the next button ends at
            // 352.
            for (int seats = 4; seats >= 2; --seats) {
                auto level = screens::captionButton(levelText(seats), 0.8f * fit);
                const float width = level->getContentSize().width * level->getScaleX();
                level->setPosition(right - width / 2, y);
                right -= width + 8;
                level->addTouchEventListener([this, seats](Node*, Button::TouchEventType type) {
                    if (type == Button::TouchEventType::ENDED) advanceLevel(seats);
                });
                // Inserting at the front turns the building order 4, 3, 2 into 2, 3, 4, so that
                // index seats - 2 finds the button below.
                buttons.insert(buttons.begin(), level);
            }
            // The focus ring gets the buttons from left to right. The two seats' button takes the
            // row's value tag, 1106, where valueButton() looks for it; the other two get 1403 and
            // 1404.
            for (int seats = 2; seats <= 4; ++seats) {
                const auto& level = buttons[static_cast<std::size_t>(seats - 2)];
                ring->addButton(level.get());
                addChild(level, 1, seats == 2 ? kValueTag + r : kLevelTag + seats);
            }
            continue;
        }
        auto value = screens::captionButton(valueText(row), 0.8f * fit);
        // The content width does not include the scale, so it is multiplied in to put the button's
        // drawn right edge 14 inside the panel.
        const float half = value->getContentSize().width * value->getScaleX() / 2;
        value->setPosition(left + panelW - 14 - half, y);
        value->addTouchEventListener([this, row](Node*, Button::TouchEventType type) {
            if (type == Button::TouchEventType::ENDED) advance(row);
        });
        ring->addButton(value.get());
        addChild(value, 1, kValueTag + r);
    }
    // A plain pointer is enough here, as the layer holds the ring as its child.
    ring_ = ring.get();
    addChild(ring, 100);
    return true;
}

void OptionsScene::focusRow(Row row) {
    if (!isRunning()) {
        // Kept until onEnter(); a later call before then replaces the row.
        focusOnEnter_ = static_cast<int>(row);
        return;
    }
    if (ring_)
        if (SlidingButton* b = valueButton(row)) ring_->focus(b);
}

void OptionsScene::onEnter() {
    Layer::onEnter();
    // The base class enters first, because focusRow() would only store the row again while the
    // layer is not running. The exchange resets it to -1, so entering again later does not move
    // the focus.
    if (focusOnEnter_ >= 0) focusRow(static_cast<Row>(std::exchange(focusOnEnter_, -1)));
}

void OptionsScene::showSpeechState() {
    SlidingButton* b = valueButton(Row::Speech);
    if (!b) return;
    // The note needs both conditions: with the announcements switched off, a missing service is
    // not mentioned.
    const bool missing = playersettings::speechOn() && platform::announcer().serviceMissing();
    b->setTitleText(missing ? valueText(Row::Speech) + " - " + playerTexts(*services_).noSpeech
                            : valueText(Row::Speech));
}

SlidingButton* OptionsScene::valueButton(Row row) const {
    // Null if no child has the tag or the child is of another type, so callers test the result.
    return dynamic_cast<SlidingButton*>(getChildByTag(kValueTag + static_cast<int>(row)));
}

SlidingButton* OptionsScene::levelButton(int seats) const {
    if (seats == 2) return valueButton(Row::Computer);
    return dynamic_cast<SlidingButton*>(getChildByTag(kLevelTag + seats));
}

std::string OptionsScene::levelText(int seats) const {
    return std::to_string(seats) + ": " +
           playersettings::levelText(playerTexts(*services_), playersettings::cpuStyle(seats));
}

void OptionsScene::advanceLevel(int seats) {
    // From the next match at that table on.
    playersettings::setCpuStyle(seats, playersettings::nextLevel(playersettings::cpuStyle(seats)));
    // levelText() reads the level back from playersettings, so the new one has to be stored before
    // this.
    if (SlidingButton* b = levelButton(seats)) b->setTitleText(levelText(seats));
}

// Reads the current state only, so advance() must change a choice before it asks for the text.
std::string OptionsScene::valueText(Row row) const {
    const auto onOff = [this](bool on) { return text(on ? "opt_on" : "opt_off"); };
    switch (row) {
        case Row::Volume:
            return std::to_string(options_.effectsVolume) + "%";
        case Row::Voice:
            return onOff(options_.voiceLines);
        case Row::Pace:
            return text(options_.cpuPace == CpuPace::Fast      ? "opt_fast"
                        : options_.cpuPace == CpuPace::Instant ? "opt_instant"
                                                               : "opt_normal");
        case Row::Flight:
            return text(options_.flightSpeed == FlightSpeed::Fast ? "opt_fast" : "opt_normal");
        case Row::Lift:
            return onOff(options_.liftPlayable);
        case Row::Computer:
            return levelText(2);
        case Row::MoveLog:
            return onOff(playersettings::moveLogShown());
        case Row::Speech:
            return onOff(playersettings::speechOn());
        case Row::Language:
            return playersettings::languageText(playerTexts(*services_),
                                                playersettings::chosenLanguage());
        case Row::PointPack:
            break;
    }
    return onOff(options_.pointAtPack);
}

void OptionsScene::advance(Row row) {
    auto* d = &services_->director();
    // Read again: the menu's sound switch may have changed since this screen was built.
    options_ = platform::GameOptions::load(d->getStore());
    // May be null; the choice then changes in options_ and on the button without being written.
    auto* store = d->getStore();
    switch (row) {
        case Row::Volume: {
            // Finds the first step above the current volume: 25 gives 50, a stored 30 also gives
            // 50, and 100 runs off the end and wraps to 0.
            const int* next = std::upper_bound(std::begin(kVolumeSteps), std::end(kVolumeSteps),
                                               options_.effectsVolume);
            options_.effectsVolume = next == std::end(kVolumeSteps) ? kVolumeSteps[0] : *next;
            if (store)
                store->setIntegerForKey(platform::GameOptions::kEffectsVolumeKey,
                                        options_.effectsVolume);
            // Applied before the sample plays, so that the sample is heard at the new volume.
            platform::applyAudioOptions(options_, d->getAudio());
            if (options_.effectsAudible())
                if (auto* audio = d->getAudio()) audio->playEffect(kSampleEffect);
            break;
        }
        case Row::Voice:
            options_.voiceLines = !options_.voiceLines;
            if (store)
                store->setBoolForKey(platform::GameOptions::kVoiceLinesKey, options_.voiceLines);
            break;
        case Row::Pace:
            // Goes round Normal, Fast, Instant and back to Normal.
            options_.cpuPace = options_.cpuPace == CpuPace::Normal ? CpuPace::Fast
                               : options_.cpuPace == CpuPace::Fast ? CpuPace::Instant
                                                                   : CpuPace::Normal;
            if (store)
                store->setStringForKey(platform::GameOptions::kCpuPaceKey,
                                       platform::paceName(options_.cpuPace));
            break;
        case Row::Flight:
            options_.flightSpeed = options_.flightSpeed == FlightSpeed::Normal
                                       ? FlightSpeed::Fast
                                       : FlightSpeed::Normal;
            if (store)
                store->setStringForKey(platform::GameOptions::kFlightSpeedKey,
                                       platform::flightName(options_.flightSpeed));
            break;
        case Row::Lift:
            options_.liftPlayable = !options_.liftPlayable;
            if (store)
                store->setBoolForKey(platform::GameOptions::kLiftPlayableKey,
                                     options_.liftPlayable);
            break;
        case Row::PointPack:
            options_.pointAtPack = !options_.pointAtPack;
            if (store)
                store->setBoolForKey(platform::GameOptions::kPointPackKey, options_.pointAtPack);
            break;
        case Row::Computer:
            // advanceLevel() stores the level and refreshes the button itself, so the shared last
            // line is skipped.
            advanceLevel(2);
            return;
        case Row::MoveLog:
            playersettings::setMoveLogShown(!playersettings::moveLogShown());
            break;
        case Row::Language: {
            playersettings::setChosenLanguage(
                playersettings::nextLanguage(playersettings::chosenLanguage()));
            // Replaced before the new scenes are created, since they read their texts while being
            // built.
            services_->strings() = LanguageManager(playersettings::language());
            // This screen and the menu it goes back to, built anew in the new language (the
            // table takes it from its next match).
            const bool keyboard = ring_ && ring_->focused() == valueButton(Row::Language);
            // The new layer is not running yet, so focusRow() keeps the row until the scene is
            // entered, and a keyboard user stays on the language button.
            auto again = OptionsScene::createScene(*services_);
            if (keyboard && !again->getChildren().empty())
                if (auto* layer = dynamic_cast<OptionsScene*>(again->getChildren().front().get()))
                    layer->focusRow(Row::Language);
            // The pop takes this screen off, the replace swaps the menu beneath it, and the push
            // puts the new options screen on top. This relies on the menu lying directly under
            // this screen.
            d->popScene();
            d->replaceScene(MenuScene::createScene(*services_));
            d->pushScene(again);
            return;
        }
        case Row::Speech: {
            const bool on = !playersettings::speechOn();
            playersettings::setSpeechOn(on);
            platform::announcer().setEnabled(on);
            // A switch turned on with no service to speak says so beside it, as soon as the
            // announcer knows (it connects in the background, and a silent service is found out
            // only when it has not answered for a while).
            showSpeechState();
            // Clears the check left from an earlier tap; switching off leaves no check running.
            unschedule("speech-state");
            if (on)
                schedule(
                    [this](float) {
                        showSpeechState();
                        // The text is refreshed before this test, so the last run still shows the
                        // final state. The check ends once the speech is off, the service is known
                        // to be missing or settle() reports true.
                        if (!playersettings::speechOn() || platform::announcer().serviceMissing() ||
                            platform::announcer().settle(std::chrono::milliseconds(0)))
                            unschedule("speech-state");
                    },
                    0.25f, "speech-state");
            return;
        }
    }
    // Reached by the rows that leave the switch with break; the others have refreshed their own
    // display and returned.
    if (SlidingButton* b = valueButton(row)) b->setTitleText(valueText(row));
}
