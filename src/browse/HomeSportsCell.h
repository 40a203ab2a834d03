#pragma once

#include "browse/HomeRowCell.h"
#include "browse/SportsView.h"

// A match row of the home page.
class HomeSportsCell : public HomeRowCell<SportsView> {};
