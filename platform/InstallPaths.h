// Where the installed framework keeps its files, found from the loaded code
// rather than from a path fixed when it was built: an installed copy moved to
// another prefix (or unpacked under a staging folder) still finds its own
// device bundles and resources.
#pragma once

#include <string>

namespace vxplat {

// The folder holding the object this code is loaded from: the framework's
// shared library, or a program linked with the static libraries. Empty when
// the dynamic linker cannot tell.
std::string LoadedObjectFolder();

// The existing folder `relative` (a path below the installed library folder,
// such as "varnixscan/Bundles") next to the loaded code: below the shared
// library's folder, or, for a program in a "bin" folder, below the library
// folder beside it. Empty when there is none.
std::string FindBelowLibraryFolder(const std::string& relative);

// Whether `path` names an existing folder (a link to one counts).
bool IsFolder(const std::string& path);

}  // namespace vxplat
