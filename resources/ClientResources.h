#pragma once
// The tables generated from resources/client.rc.

namespace Zeq::Resources {

// Hands the string table, dialog templates and menus to the user-interface
// layer and the built-in files to util's resource list. Once, at start-up.
void InstallClientResources();

} // namespace Zeq::Resources
