#pragma once
// What the table needs from the widgets, the strings and the platform services.

#include "platform/AdsManager.h"
#include "platform/HostBridge.h"
#include "platform/RemoteSettings.h"
#include "ui/CardSprite.h"
#include "ui/LanguageManager.h"
#include "ui/SlidingButton.h"
