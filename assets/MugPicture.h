#pragma once

#include <QImage>

namespace vintrel {

// The mug's picture as the window shows it, MugWidth x MugHeight. The program carries it decoded,
// so this costs no decoding and no copy: the image reads the compiled-in
// pixels. Should they be missing or damaged, the picture is decoded from the
// PNG it was made from. A null image if neither is there.
QImage MugPicture();

}  // namespace vintrel
