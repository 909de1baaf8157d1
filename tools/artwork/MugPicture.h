#pragma once

#include <QImage>

// The calculator window's picture: a glass beer mug on pure white. White is
// the window's transparent colour, so the mug never uses it.
QImage DrawMugPicture();

// The mug as drawn, before flattening: alpha is coverage.
QImage DrawMugLayers();

// Flattens coverage into the window shape: pixels less than half covered
// become pure white (outside), the rest blend toward off-white and are never
// pure white. Returns a 24-bit image.
QImage FlattenOnWhite(const QImage& layers);
