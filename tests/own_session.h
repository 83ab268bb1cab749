// A session of the test program's own, so that widget tests and journeys through the real
// player can run side by side: an X server that no other test draws on, a runtime folder for
// the player's instance socket, config and cache folders for Qt and the web engine, and a
// mount namespace, so that what one test mounts never shows in another's drive list.
#pragma once

#include <sys/types.h>

#include <string>

namespace test_session {

class OwnSession {
  public:
    // Starts the X server (Xvfb, a screen of width x height) and points DISPLAY and the XDG
    // folders at the session's own; a part that cannot be had (no Xvfb, not root) is left as
    // the environment gave it.
    OwnSession(int width, int height);
    ~OwnSession();
    OwnSession(const OwnSession&) = delete;
    OwnSession& operator=(const OwnSession&) = delete;

  private:
    pid_t server_ = -1;
    std::string folder_;
};

}  // namespace test_session
