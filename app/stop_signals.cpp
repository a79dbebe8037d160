#include "app/stop_signals.h"

#include <signal.h>

#include <initializer_list>

namespace {

volatile sig_atomic_t stopRequested = 0;

void onStopSignal(int) { stopRequested = 1; }

}  // namespace

void stopSignalsCatch() {
    stopRequested = 0;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT}) {
        // A host that handles the signal itself (the recorder finishes its
        // file first) keeps its handler. An ignored one is caught all the
        // same: a shell starts background commands with SIGINT ignored.
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_DFL &&
            current.sa_handler != SIG_IGN)
            continue;
        sigaction(signal, &action, nullptr);
    }
}

bool stopSignalled() { return stopRequested != 0; }
