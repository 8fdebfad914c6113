#pragma once
// The once-per-process mark by which the main window acts on the start-up
// command line only once. Any thread may call.

namespace Zeq::Ng {

void MarkStartupCommandLineHandled();
// False until the first mark, true from then on.
bool IsStartupCommandLineHandled();

} // namespace Zeq::Ng
