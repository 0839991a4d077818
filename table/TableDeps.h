#pragma once
// What the table needs from the widgets, the strings and the platform services.

#include "platform/AdmobHelper.h"
#include "platform/FirebaseHelper.h"
#include "platform/QVJNIHelper.h"
#include "ui/LanguageManager.h"
#include "ui/QVButton.h"
#include "ui/QVCardSprite.h"
