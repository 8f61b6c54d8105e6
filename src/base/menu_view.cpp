// Item positions and selection moves of a menu.
#include "src/base/menu_view.h"

namespace ulvena {

std::array<float, 2> menu_item_center(const Menu& menu, size_t i) {
  float n = static_cast<float>(menu.items.size());
  // With 3 items and spacing 40, (n - 1) / 2 is 1, so items 0, 1, 2 sit 40 above, at, and 40 below
  // the centre.
  return {menu.center[0], menu.center[1] + (static_cast<float>(i) - (n - 1.0f) / 2.0f) * menu.spacing};
}

void menu_select_up(Menu& menu) {
  // An empty menu keeps selection 0.
  if (menu.items.empty())
    menu.selected = 0;
  else
    menu.selected = menu.selected == 0 ? menu.items.size() - 1 : menu.selected - 1;
}

// Past the last item, or on an empty menu, the selection becomes 0.
void menu_select_down(Menu& menu) { menu.selected = menu.selected + 1 < menu.items.size() ? menu.selected + 1 : 0; }

}  // namespace ulvena
