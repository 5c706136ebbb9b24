#pragma once
// A web page over the app (sign-in pages, dialogs) whose handler sees each URL before it loads.
// Offscreen it is a model driven by navigate() and userClose(), or a real page when asked for.
// Real pages are shown by a helper program over the whole window, started on first use, so
// that the app loads no browser engine until a sign-in needs one.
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
// The program that shows real pages (orvena-webview); without one, pages stay a model.
void setHelperProgram(const std::string& path);

}  // namespace platform::webView
