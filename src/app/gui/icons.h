#pragma once

#include <QIcon>

namespace zelvar::gui {

// The program's icon (window and tray), drawn at run time.
QIcon applicationIcon();

}  // namespace zelvar::gui
