#pragma once
// Makes sure once per start that the system firewall lets the program in,
// and tells the user when a firewall refused. A Linux desktop offers no
// per-program exception list, so here it ends where no firewall is present.
// UI thread.
namespace Zeq::Ng {

void AddFirewallException();

} // namespace Zeq::Ng
