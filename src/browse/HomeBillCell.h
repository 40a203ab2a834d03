#pragma once

#include "browse/BillView.h"
#include "browse/HomeRowCell.h"

// A programme row of the home page.
class HomeBillCell : public HomeRowCell<BillView> {};
