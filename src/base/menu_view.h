// A menu as the overlay draws it: a column of rounded buttons with one selected.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ulvena {

struct MenuItem {
  std::string caption;
  std::optional<std::string> value_text;  // shown with the caption
  bool dimmed = false;                    // drawn at half alpha; confirming does not look at it
};

// A column of rounded buttons centred on `center` (overlay pixels from the window centre, y downward).
struct Menu {
  std::vector<MenuItem> items;
  size_t selected = 0;
  std::array<float, 2> center{};
  std::array<float, 2> button_size{};
  float corner_radius = 0.0f;
  float stroke_width = 0.0f;
  float label_size = 0.0f;
  std::array<uint8_t, 4> fill_color{};  // RGBA of the buttons that are not selected
  std::array<uint8_t, 4> line_color{};  // outline and caption of the buttons that are not selected
  float spacing = 0.0f;                 // between the centres of neighbouring buttons
};

// The centre of item i: the column is centred on the menu's centre.
std::array<float, 2> menu_item_center(const Menu& menu, size_t i);

// Selection moves with wrap-around; the callers play the move sound.
void menu_select_up(Menu& menu);
void menu_select_down(Menu& menu);

}  // namespace ulvena
