// The icon of a shortcut task (a device-support task made from a
// shortcut): the picture of the shortcut's scan profile and that of its
// scan destination composed into an icon family "<shortcut key>.icns" in
// the device-support bundle's resources, and recorded as the task's
// "DisplayIcon". Exported for host applications; the framework itself
// never calls it.
#pragma once

#include <cstdint>
#include <string>

#include "framework/support/KJProductLoader.h"

// Does nothing when the bundle, its product dictionary, the task, its
// shortcut key or the shortcut's profile or destination key is missing. A
// profile key naming no profile gives the task the icon "ZQScan" (saved).
// A shortcut key that is not a safe file name ([A-Za-z0-9._-], not "." or
// "..") writes nothing (logged). The icon is written only into the user's
// copy of the bundle (made first when the bundle is the installed one).
void updateIconForKJTaskIndex(KJProductLoader& loader, std::int32_t index, const std::string& device);
