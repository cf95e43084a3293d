// The page commands' handlers. Each takes the call, takes all of its inputs
// first (framework-supplied, then page keys, by the bridge's rules), does its
// work and answers the call exactly once. Which thread runs each handler is
// its row in the dispatcher's table (src/main/dispatcher.cpp).
#pragma once
#include "framework/invoke.hpp"

namespace vorel {

// Speech.
void tts_available(fw::Invoke call);
void tts_speak(fw::Invoke call);
void tts_stop(fw::Invoke call);
// Own page, gate and ready.
void vorel_app_ready(fw::Invoke call);
void vorel_gate_open(fw::Invoke call);
void vorel_gate_show(fw::Invoke call);
// Windows.
void vorel_window_ctl(fw::Invoke call);
void vorel_open_window(fw::Invoke call);
void vorel_open_app_window(fw::Invoke call);
// Shared sign-in.
void vorel_signin_state(fw::Invoke call);
void vorel_signin_mint(fw::Invoke call);
void vorel_signin_share(fw::Invoke call);
void vorel_signin_forget(fw::Invoke call);
void vorel_signin_forget_here(fw::Invoke call);
// Self-update.
void vorel_update_begin(fw::Invoke call);
void vorel_update_chunk(fw::Invoke call);
void vorel_update_install(fw::Invoke call);
// App-store installer.
void vorel_mirvok_begin(fw::Invoke call);
void vorel_mirvok_chunk(fw::Invoke call);
void vorel_mirvok_cancel(fw::Invoke call);
void vorel_mirvok_install(fw::Invoke call);
void vorel_mirvok_installed(fw::Invoke call);
void vorel_mirvok_launch(fw::Invoke call);

}  // namespace vorel
