/*
 * Keeps what the video workers and the prompt share. The password and the refusal hooks lie behind
 * one mutex, held only to copy or compare them, while the two flags are atomics that need no lock.
 */
#include "shell/dialogs/video_password_state.h"

#include <mutex>

#include "platform/window_messages.h"
#include "shell/main_host.h"

std::atomic<int> g_videoPasswordAccepted{0};
std::atomic<int> g_passwordPromptShown{0};
platform::SyncEvent& g_passwordAnswered = *new platform::SyncEvent(true, false);

namespace {

struct PasswordStore {
    std::mutex lock;
    QString password;            // under lock
    PasswordRefusalHooks hooks;  // under lock
};

// Never deleted, so a thread still running at program exit finds a live mutex.
PasswordStore& Store() {
    static PasswordStore* const store = new PasswordStore;
    return *store;
}

}  // namespace

void SetVideoPassword(const QString& password) {
    PasswordStore& store = Store();
    std::lock_guard<std::mutex> hold(store.lock);
    store.password = password;
}

bool VideoPasswordMatches(const QString& typed) {
    PasswordStore& store = Store();
    std::lock_guard<std::mutex> hold(store.lock);
    return typed == store.password;
}

void ClearVideoPasswordState() {
    g_videoPasswordAccepted = 0;
    g_passwordPromptShown = 0;
}

bool ClaimPasswordPrompt() {
    int expected = 0;
    // Only the caller that turns 0 into 1 goes on to the reset; a late loser resetting too could
    // wipe out an answer already given.
    if (!g_passwordPromptShown.compare_exchange_strong(expected, 1)) return false;
    g_passwordAnswered.Reset();
    return true;
}

void ReleasePasswordPrompt() {
    g_passwordPromptShown = 0;
}

void RequestPasswordPrompt(const std::atomic<bool>* giveUp) {
    CMainDlgHost* const host = g_mainDlg;
    if (!host) return;
    platform::SendMessage(host->Window(), WM_SHOW_PASSWORD_PROMPT, 0, 0, giveUp);
}

void SetPasswordRefusalHooks(const PasswordRefusalHooks& hooks) {
    PasswordStore& store = Store();
    std::lock_guard<std::mutex> hold(store.lock);
    store.hooks = hooks;
}

PasswordRefusalHooks GetPasswordRefusalHooks() {
    PasswordStore& store = Store();
    std::lock_guard<std::mutex> hold(store.lock);
    // Returns a copy, so the hooks run without the lock, which a worker being waited for may need
    // in SetVideoPassword.
    return store.hooks;
}
