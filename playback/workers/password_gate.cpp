#include "playback/workers/password_gate.h"

#include "playback/workers/play_clock.h"
#include "shell/dialogs/video_password_state.h"

namespace {

constexpr unsigned kAnswerWaitMs = 20;

}  // namespace

bool AwaitVideoPassword(const std::atomic<bool>& stop) {
    const auto settled = [&stop] { return stop.load() || g_videoPasswordAccepted != 0; };
    for (;;) {
        if (stop) return false;
        if (g_videoPasswordAccepted != 0) return true;
        if (ClaimPasswordPrompt()) {
            RequestPasswordPrompt(&stop);
            // Stopped before the prompt surely came up: another waiting worker may ask.
            if (stop) ReleasePasswordPrompt();
            continue;
        }
        // An answer that is already there (an earlier prompt's, or one that released other
        // workers) is not a reason to look again at once.
        if (g_passwordAnswered.Wait(kAnswerWaitMs) && !settled())
            WaitForUs(kAnswerWaitMs * 1000, settled);
    }
}
