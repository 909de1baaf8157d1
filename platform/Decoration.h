#pragma once

#include <QFrame>

namespace vintrel {

// A frame or mark drawn for the eye only, such as a bevel or a tick of a
// scale. Assistive technology sees filler and passes over it.
class Decoration : public QFrame {
    Q_OBJECT

public:
    explicit Decoration(QWidget* parent = nullptr);
};

}  // namespace vintrel
