#pragma once
// The favourites list: a popup over the main menu with the favourites'
// titles, newest first; a tapped row opens its story from the stored copy.
#include <string>
#include <vector>

#include "platform/json.h"
#include "platform/tableView.h"

namespace favouritesList {

// Builds the list in topLayer, scrolled at once to the position it kept.
void open();
// The close control: forgets the scroll position.
void close();
// Takes the list off the screen and forgets it, keeping its scroll position as it is.
void remove();
bool current();
// A turn of the device (or a resize): the open list is made again at its scroll position, and a
// story popup over it is made again from its fields, without a tile and without its animation.
void rebuild();
// How far the table has moved up: 0 at the top.
double scrollPosition();
// Keeps where the table is scrolled to, for the next open in this run.
void keepScrollPosition();

// The row texts, up to two lines cut to the row's width.
std::vector<std::string> titleLines(const std::string& title, const std::string& font, double size, double width);

platform::Json debugState();

}  // namespace favouritesList
