// The video password of protected recordings, shared by the video workers, the main dialog
// and the password prompt.
//
// A worker that meets a protected frame stores the recording's password, and unless it was
// accepted claims the prompt (ClaimPasswordPrompt: the first claimer wins and resets the
// answer event), asks the UI thread to show it (RequestPasswordPrompt) and waits for the
// answer event or its own stop flag, checking "accepted" again after every wake. The prompt
// (CVideoPasswordDlg) compares the typed text, sets "accepted" and signals the event when it
// closes; a refusal first stops every pane through the hooks the playback code installs,
// since this folder cannot reach the panes itself.
#pragma once

#include <QString>
#include <atomic>

#include "platform/sync_event.h"
#include "platform/win_types.h"

// Sent by a video worker to the main window: show the password prompt (wParam, lParam 0).
// The main window calls CMainDlgHost::ShowPasswordPrompt on the UI thread for it.
constexpr UINT WM_SHOW_PASSWORD_PROMPT = 0x47A;

// 1 once the user typed the right password; protected pictures are shown from then on.
extern std::atomic<int> g_videoPasswordAccepted;
// 1 while a prompt has been asked for and not refused: the workers ask once.
extern std::atomic<int> g_passwordPromptShown;
// Manual reset: reset by the worker that claims the prompt, set when the prompt closes. Never
// destroyed, so a worker still waiting at program exit finds it.
extern platform::SyncEvent& g_passwordAnswered;

// The password of the protected recording being played (the workers write it, the prompt
// compares against it; both under one lock). It is never written to any log.
void SetVideoPassword(const QString& password);
bool VideoPasswordMatches(const QString& typed);

// A new play asks again: "accepted" and "prompt shown" back to 0.
void ClearVideoPasswordState();

// Worker side: true for the one caller that turned "prompt shown" from 0 to 1; it has reset
// the answer event and must ask for the prompt.
bool ClaimPasswordPrompt();
// Gives a claim back (the claimer was stopped before the prompt surely came up), so that a
// worker still waiting can ask again. The UI never shows a second prompt over a shown one.
void ReleasePasswordPrompt();
// Worker side: asks the main window to show the prompt and waits until the UI thread has
// handled the request, or gives up when `giveUp` becomes set first. Does nothing without a
// main window.
void RequestPasswordPrompt(const std::atomic<bool>* giveUp);

// What a refusal does to the play windows: `requestStop` sets the stop flags of every pane
// (before the answer event is signalled, so no released worker shows a protected picture);
// `stopAndWait` then stops every pane and waits for the workers' ends (UI thread, with events
// flowing). Installed by the playback code; either may be null.
struct PasswordRefusalHooks {
    void (*requestStop)() = nullptr;
    void (*stopAndWait)() = nullptr;
};
void SetPasswordRefusalHooks(const PasswordRefusalHooks& hooks);
PasswordRefusalHooks GetPasswordRefusalHooks();
