// The desktop messenger's API is gone on this system: nobody answers the
// attach request, so a run ends as when the messenger is not running.
#include "ui/import/SkypeTransport.h"

namespace Zeq::Ng {

namespace {

class CNullSkypeTransport final : public ISkypeTransport
{
public:
    void Attach(ISkypeTransportSink&) override { }
    bool Send(std::string_view) override { return false; }
    void Detach() override { }
};

} // namespace

std::unique_ptr<ISkypeTransport> MakeNullSkypeTransport()
{
    return std::make_unique<CNullSkypeTransport>();
}

} // namespace Zeq::Ng
