/*
 * Records stop signals in one flag that requested() reads back; install() must run before a signal
 * can set it.
 */
#include "Interrupt.h"

#include <csignal>
#include <initializer_list>

namespace orv::render::interruption
{
namespace
{
// A signal handler can write this type in one piece, and volatile makes each poll read it afresh.
volatile std::sig_atomic_t received = 0;

extern "C" void remember(int signalNumber) { received = signalNumber; }
} // namespace

void install()
{
    struct sigaction action {};
    action.sa_handler = remember;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a blocked read or write returns
    for (const int signalNumber : { SIGINT, SIGTERM, SIGHUP })
        sigaction(signalNumber, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

int requested() { return received; }
} // namespace orv::render::interruption
