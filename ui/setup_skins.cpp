// The skin items of the bike setup, filled from the collected skin lists.
#include "ui/setup_skins.h"

#include <initializer_list>

#include "bike/bike_model.h"
#include "race/race_state.h"
#include "race/rider_look.h"
#include "ui/bike_setup_items.h"

// The two arrays pair each skin item with the name the setup holds, index by index, in rider,
// head, bike, wheel order. Item i is then filled from rider_look_lists[i], so that list must
// follow the same order.
void select_setup_skins() {
  menu_option_list* items[rider_look_count] = {&bike_setup_menu.rider_texture, &bike_setup_menu.head_texture,
                                              &bike_setup_menu.bike_texture, &bike_setup_menu.wheel_texture};
  const char* chosen[rider_look_count] = {bike_setup.rider_texture, bike_setup.head_texture,
                                         bike_setup.bike_texture, bike_setup.wheel_texture};
  for (int i = 0; i < rider_look_count; i++) {
    const growable_array& names = rider_look_lists[i].names;
    // names.data is read as names.count name pointers, and chosen[i] says which of them the item
    // should select.
    bike_setup_texture_options(items[i], static_cast<const char* const*>(names.data),
                               static_cast<int>(names.count), chosen[i]);
  }
}

void read_setup_skins() {
  // A bike index outside 0..BIKE_MODEL_COUNT-1 sends null instead of reading past bike_models.
  const int row = bike_setup.bike;
  collect_bike_graphics(row >= 0 && row < BIKE_MODEL_COUNT ? &bike_models[row] : nullptr);
  // This runs after the collect so that the items are pointed at lists that already hold that
  // bike's graphics.
  select_setup_skins();
}

void forget_setup_skin_options() {
  // A null list with count 0 empties each item, and option_list_set_options also puts its
  // selection back to 0.
  for (menu_option_list* item : {&bike_setup_menu.rider_texture, &bike_setup_menu.head_texture,
                                 &bike_setup_menu.bike_texture, &bike_setup_menu.wheel_texture})
    option_list_set_options(item, nullptr, 0);
}
