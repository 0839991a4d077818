#include "engine/core/Label.h"
#include "table/TableController.h"
#include "table/TableDeps.h"
#include "table/TableView.h"

// The tutorial's bubbles: on the human's turn, which card may go and why, or that the pack is the
// only way.

using namespace engine;
using namespace tableview;

void TableController::showWizardHint() {
    auto* s = S();
    if (!s->woodPanel || s->players.empty()) return;
    for (auto* sp : {s->wizardGlow.get(), s->wizardArrow.get()}) {
        if (!sp) continue;
        sp->setVisible(false);
        sp->stopAllActions();
    }
    auto& lm = *LanguageManager::getInstance();
    TableCard* legal = nullptr;
    for (TableCard* c : s->players[0]->getCards())
        if (match_.isLegal(c->card())) {
            legal = c;
            break;
        }
    auto& panel = s->woodPanel;
    panel->removeAllChildren();
    setDialogMode(DialogMode::Hint);
    panel->setVisible(true);
    panel->setScale(1.0f);
    panel->runAction(FadeIn::create(0.3f));
    auto label = Label::createWithTTF("", kFont, 25);
    const Size bubble = panel->getContentSize();
    std::string text;
    if (legal) {
        const float x = legal->getHomeX() - 0.2f * s->cardWidth;
        const float y = legal->getHomeY() + s->cardWidth + 2;
        if (s->wizardArrow) {
            s->wizardArrow->setVisible(true);
            s->wizardArrow->setPosition(x, y);
            s->wizardArrow->runAction(RepeatForever::create(Sequence::create(
                {MoveTo::create(0.2f, {x, y + 5}), MoveTo::create(0.2f, {x, y - 5})})));
        }
        if (match_.penalty() >= 1) {
            text = lm.getStringForKey("wizard3") + std::to_string(match_.penaltyAfterTwo()) +
                   lm.getStringForKey("wizard4") + std::to_string(match_.penalty());
        } else {
            switch (legal->getRank()) {
                case 12:
                    text = lm.getStringForKey("wizard5");
                    break;
                case 2:
                    text = lm.getStringForKey("wizard6");
                    break;
                case 10:
                    text = lm.getStringForKey("wizard7");
                    break;
                default:
                    text = lm.getStringForKey("wizard8");
                    break;
            }
        }
        const float arrowH = s->wizardArrow ? s->wizardArrow->getContentSize().height : 0;
        panel->setPosition(x, y + arrowH + bubble.height * 0.5f);
    } else {
        if (s->wizardGlow) {
            s->wizardGlow->setVisible(true);
            s->wizardGlow->runAction(Repeat::create(
                Sequence::create({FadeIn::create(0.4f), FadeOut::create(0.4f)}), 10));
        }
        if (match_.penalty() >= 1)
            text = lm.getStringForKey("wizard1") + std::to_string(match_.penalty()) + "\nhahahaha";
        else
            text = lm.getStringForKey("wizard2");
        const Vec2 g = s->wizardGlow ? s->wizardGlow->getPosition() : packPosition();
        const float gh = s->wizardGlow ? s->wizardGlow->getContentSize().height : 0;
        panel->setPosition(g.x - bubble.width * 0.5f, g.y + gh * 0.5f);
    }
    label->setString(text);
    label->setPosition(bubble.width * 0.5f, bubble.height * 0.5f);
    label->setAlignment(TextHAlignment::CENTER);
    label->setAnchorPoint({0.5f, 0.5f});
    label->setTextColor({33, 79, 141, 255});
    panel->addChild(label);
    panel->setScale(0.6f);
}
