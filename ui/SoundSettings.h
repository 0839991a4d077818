#pragma once
// The sound switch of the menu, read from the store wherever a sound may play, so that a change on
// the menu is heard at once everywhere.

#include "engine/core/Director.h"
#include "engine/core/KeyValueStore.h"

// Sound effects and voice lines on: the key "sndeffects", true when unset or without a store.
inline bool soundEffectsOn() {
    auto* store = engine::Director::getInstance()->getStore();
    return store ? store->getBoolForKey("sndeffects", true) : true;
}
