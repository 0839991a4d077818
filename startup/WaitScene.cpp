#include "startup/WaitScene.h"

#include "engine/core/Director.h"
#include "engine/core/Label.h"
#include "engine/core/Sprite.h"
#include "engine/core/TextureCache.h"
#include "game/ViewState.h"
#include "platform/HostBridge.h"
#include "resources/ResourceExtractor.h"
#include "screens/MenuScene.h"
#include "startup/StartupMetrics.h"
#include "table/Services.h"
#include "ui/LanguageManager.h"

using namespace engine;

std::shared_ptr<Scene> WaitScene::createScene(Services& services) {
    auto scene = Scene::create();
    if (auto layer = createNode<WaitScene>(services)) scene->addChild(layer);
    return scene;
}

bool WaitScene::init(Services& services) {
    services_ = &services;
    return init();
}

bool WaitScene::init() {
    if (!Layer::init()) return false;
    auto* s = &services_->view();
    const float W = s->visibleWidth, H = s->visibleHeight;

    auto shade = Sprite::create();
    shade->setTextureRect(Rect(0, 0, W, H));
    shade->setColor({55, 55, 55});
    shade->setOpacity(220);
    shade->setPosition(W * 0.5f, H * 0.5f);
    addChild(shade);

    auto panel = Sprite::create();
    panel->setTextureRect(Rect(0, 0, W * 0.5f, H * 0.5f));
    panel->setColor({233, 233, 233});
    panel->setPosition(W * 0.5f, H * 0.5f);
    shade->addChild(panel);

    auto text = Label::createWithSystemFont(services_->strings().getStringForKey("wait_init_res"),
                                            "Arial", 20, {}, TextHAlignment::CENTER);
    text->setTextColor({33, 79, 141, 255});
    text->setPosition(W * 0.25f, H * 0.25f);
    panel->addChild(text);

    // Runs the extraction to completion on the first call of the process.
    ResourceExtractor::getInstance();
    scheduleUpdate();
    return true;
}

void WaitScene::measureTable() {
    auto* s = ViewState::getInstance();
    // Points, not pixels: the card sprites are cut from the sheet in points, so sizes, gaps and
    // anchors agree with what is drawn in every bucket. A sheet that cannot be read keeps the
    // card size the screen metrics start with.
    float sheetW = s->cardWidth * 5, sheetH = s->cardHeight * 2;
    if (auto sheet = TextureCache::getInstance()->getSize("baraja/bastos1.png")) {
        sheetW = sheet->width;
        sheetH = sheet->height;
    }
    s->bannerStepBack = HostBridge::stepBackForBannerAd();
    const HandLayout l =
        computeHandLayout(sheetW, sheetH, s->visibleWidth, s->visibleHeight, s->bannerStepBack);
    storeHandLayout(l, *s);
}

void WaitScene::update(float /*dt*/) {
    if (done_ || !ResourceExtractor::dataSynched) return;
    done_ = true;
    unscheduleUpdate();
    measureTable();
    services_->director().replaceScene(MenuScene::createScene(*services_));
}
