#pragma once
// The engine core in one include. It is headless and deterministic: it never reads a clock (the
// frame loop passes dt to Director::mainLoop), never starts a thread, and includes no SDL. The
// ownership rule of the scene graph is written at the top of Node.h.

#include "engine/core/Action.h"
#include "engine/core/Audio.h"
#include "engine/core/Button.h"
#include "engine/core/Device.h"
#include "engine/core/Director.h"
#include "engine/core/Event.h"
#include "engine/core/FileUtils.h"
#include "engine/core/KeyValueStore.h"
#include "engine/core/Label.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Renderer.h"
#include "engine/core/Scheduler.h"
#include "engine/core/ScrollView.h"
#include "engine/core/Sprite.h"
#include "engine/core/TaskQueue.h"
#include "engine/core/TextureCache.h"
#include "engine/core/Types.h"
