#pragma once
// The text entry open over a dialog or the configure panel: what it put on the screen, and
// whether it is open, so the back key can end it first and alone.
#include <vector>

#include "platform/display.h"

namespace userInput {

bool open();
// An entry opens: its items are shown until it ends.
void add(const platform::ObjectPtr& item);
void setOpen();
// A dialog that goes takes its item out of the entry's.
void forget(const platform::ObjectPtr& item);
// Ends the entry: the keyboard goes, an item named "dialog" stays hidden, the others go.
void clear();
// The back key: ends an open entry; false when none is open.
bool end();
const std::vector<platform::ObjectPtr>& items();

}  // namespace userInput
