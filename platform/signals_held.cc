/*
 * Blocks the signals for the calling thread only; restoring the saved mask, not unblocking, lets
 * holds nest.
 */
#include "platform/signals_held.h"

#include <pthread.h>

#include <initializer_list>

namespace platform {

SignalsHeld::SignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, s);
  pthread_sigmask(SIG_BLOCK, &held, &before_);
}

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

}  // namespace platform
