#pragma once
// The kernel's and the calls' sounds on the real wave-out devices: the
// factory the kernel's player takes its outputs from. The program installs
// one at start (SetSoundOutputFactory) and removes it before it ends.
#include <memory>

#include "client/kernel/SoundPlayer.h"

namespace Zeq::Ng::Sounds {

class CSoundOutputFactory : public ISoundOutputFactory
{
public:
    std::unique_ptr<ISoundOutput> CreateOutput() override;
};

} // namespace Zeq::Ng::Sounds
