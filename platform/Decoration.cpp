#include "platform/Decoration.h"

#include "platform/AccessibleWidgets.h"

namespace vintrel {

Decoration::Decoration(QWidget* parent) : QFrame(parent)
{
    InstallAccessibleWidgets();
}

}  // namespace vintrel
