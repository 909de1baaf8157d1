#pragma once

#include <QImage>
#include <QStringList>

// Everything that would make the mug unusable as the calculator window's
// shape; empty when the picture is fit.
QStringList FindMugProblems(const QImage& mug);

// Label rectangles in the layout must hold their texts in the label font.
QStringList FindLabelSizeProblems();
