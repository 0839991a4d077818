/*
 * Creates the backdrop as a layer filled with its fixed grey.
 */
#include "ui/BackdropLayer.h"

std::shared_ptr<BackdropLayer> BackdropLayer::createLayer() {
    return engine::createNode<BackdropLayer>();
}

BackdropLayer::~BackdropLayer() = default;

bool BackdropLayer::init() {
    return initWithColor(kColor);
}
