/*
 * Provides one shared lookup object that finds no connection and leaves the caller's
 * identification as it was.
 */
#include "framework/net/LinkIdentification.h"

namespace Zeq::Ng::Connections {
namespace {

class CSwitchedOffItemOperations : public IItemOperations
{
public:
    bool FindConnectionIdentification(uint32_t, TPeerIdentification&) override { return false; }
};

} // namespace

IItemOperations& GetSwitchedOffItemOperations()
{
    static CSwitchedOffItemOperations instance;
    return instance;
}

} // namespace Zeq::Ng::Connections
