#pragma once
// A web page over the app (sign-in pages, dialogs) whose handler sees each URL before it loads.
// Offscreen it is a model driven by navigate() and userClose(), or a real page when asked for.
#include <functional>
#include <string>

namespace platform::webView {

// True lets the page load url; false stops the load, which closes the view.
using Handler = std::function<bool(const std::string& url)>;

// Opens the view over the content rectangle on url, replacing a view that is open.
// onUserClose runs when the user closes the view (not when the handler or close() does).
void show(double x, double y, double w, double h, const std::string& url, Handler handler,
          std::function<void()> onUserClose = {});
void close();
bool isOpen();
std::string url();  // the address last allowed to load

// Driving the view: the page is about to load url (false when no view is open),
// and the user closes it (false when none is open).
bool navigate(const std::string& url);
bool userClose();

// Offscreen: load pages in the real browser engine (tests of the sign-in pages).
void setRealPages(bool on);
bool loading();                        // a real page is still loading
bool runScript(const std::string& js);  // runs in the real page; false without one
// The app's window, over which the interactive view is placed.
void setHostWindow(void* qwidget);
// Call before the application object is made when a real page may be shown.
void prepareApplication();

}  // namespace platform::webView
