#pragma once
// How the client starts and stops the framework: its framework options, the
// real services it plugs into the framework context, and the check that the
// framework's two timer services run.
#include "framework/core/FrameworkOptions.h"
#include "framework/core/FrameworkServices.h"
#include "platform/registry/RegistryStore.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Zeq::Ng {

// No splash from the framework, no management service, no status messages,
// no duplicate-instance guard of the framework's own, no version server.
void ApplyClientFrameworkOptions(TFrameworkOptions& options);

// Puts the client's real services in place of the switched-off ones: its
// configuration, the TCP engine, the UDP listeners, the TLS client, the
// worker-thread resolver, the resource controller and the remote storage
// channel; hands the framework context the AES string service.
void PlugClientServices(TFrameworkServices& services);

// Both of the above, then starts the framework and says in its log when the
// settings database could not be opened; false with the framework's error
// text (the caller still calls CZeq's Exit).
bool StartClientFramework(std::string& sError);

// A log line naming the settings database and why it did not open; nothing
// for one that opened. Without it the program runs on defaults and keeps no
// setting.
void LogSettingsStoreFailure(const Platform::Registry::CRegistryStore& store);
// What the user is told once when a damaged settings database was replaced
// by a new one; empty otherwise.
std::string SettingsReplacedNotice(const Platform::Registry::CRegistryStore& store);

// Arms one timer of each framework timer service and waits, with the
// framework lock released, until both have fired; false when they have not
// within uiTimeoutMs. Called on the user-interface thread of a started framework.
bool CheckFrameworkTimers(uint32_t uiIntervalMs, uint32_t uiTimeoutMs);

// The threads of this process.
size_t CountProcessThreads();

// The names of the threads other than the calling one and Qt's library
// threads, which Qt ends after main returns.
std::vector<std::string> OtherThreadNames();

} // namespace Zeq::Ng
