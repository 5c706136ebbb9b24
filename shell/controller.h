#pragma once
// Start-up, the screen state machine, the frame tick, application events and the back key.
#include <functional>
#include <string>

#include "platform/clock.h"
#include "platform/input.h"
#include "platform/json.h"
#include "shell/run.h"

namespace shell {

struct StartOptions {
  platform::Json edition;                      // the built-in profile
  std::optional<platform::Json> editionOverlay;  // fields that replace the built-in ones
  Screens screens;                             // what each state shows
  Ports ports;                                 // the modules above the shell
};

// Runs the start-up order; the state lives until stop().
void start(const StartOptions& opts);
// Drops the run's state and every listener the app registered.
void stop();

void setCurrState(State state, bool keepCloudView = false);
void tick(const platform::FrameEvent& e);
void systemListener(platform::input::AppEvent e);
void orientationRefresh();
void setScreenDimensions();
bool onBackKey(const platform::input::KeyEvent& e);
void sendFaveToServer(const platform::Json& record);

// The orientation handler: runs once at start-up (no event) and on each resize.
void onResize(const platform::input::ResizeEvent* e);

}  // namespace shell
