#pragma once

#include <srtp2/srtp.h>

// libsrtp is set up once per process: a second srtp_init fails, and both
// benchmark files of the program use it.
inline bool LibsrtpReady()
{
    static const bool s_bReady = srtp_init() == srtp_err_status_ok;
    return s_bReady;
}
