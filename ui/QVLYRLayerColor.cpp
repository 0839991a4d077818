/*
 * Creates a layer that init() fills with the class's fixed colour.
 */
#include "ui/QVLYRLayerColor.h"

std::shared_ptr<QVLYRLayerColor> QVLYRLayerColor::createLayer() {
    return engine::createNode<QVLYRLayerColor>();
}

QVLYRLayerColor::~QVLYRLayerColor() = default;

bool QVLYRLayerColor::init() {
    return initWithColor(kColor);
}
