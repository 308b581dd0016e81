#pragma once

#include <QString>

#include "demo/generator.h"

namespace zelvar::demo {

// The folder, inside the installation's, that holds the back office's tables.
inline constexpr const char* paradoxBackOfficeFolder = "retaguarda";

// Makes a demo installation whose back office is a folder of Paradox tables,
// as most stores have it: the installation of createDemoInstallation, with
// the back office's tables in dir/retaguarda (one .DB file each, and .PX and
// .MB where they need them) in place of confeccao.db, and Tamborel.ini of
// type Standard. The rows the steps would stamp are stamped beforehand, as
// the back office program does. Throws as createDemoInstallation.
void createParadoxDemoInstallation(const QString& dir, const Scale& scale = {});

}  // namespace zelvar::demo
