#pragma once
// The web views' engine when built with ZD_WEBENGINE: QtWebEngine in a
// private profile that keeps nothing on disk.
#include <memory>

#include "platform/ui/BrowserView.h"

namespace Zeq::Platform {

std::unique_ptr<IBrowserView> CreateWebEngineView();

} // namespace Zeq::Platform
