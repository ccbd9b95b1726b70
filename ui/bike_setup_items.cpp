// Support functions for the bike setup: its items, its lines in config
// and setup files, the stability preset and applying it to a bike.
#include "ui/bike_setup_items.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "bike/bike_model.h"
#include "bike/rider.h"
#include "bike/rider_build.h"
#include "bike/rider_setters.h"
#include "core/file.h"
#include "core/file_replace.h"
#include "core/game_clock.h"
#include "core/message_ring.h"
#include "core/stream.h"
#include "core/text_lines.h"

// Option texts for both brake lists. The chosen index goes to the rider unchanged, so 0 (Normal)
// and 1 (Antilock) are the values rider_set_front_antilock and rider_set_rear_antilock receive.
// Setup lines hold the text, not the index.
static const char* const brake_modes[] = {"Normal", "Antilock"};
// Option texts for the wheelie list. apply_bike_setup turns the index into the rider's mode
// through its own table: No to 0, Yes to 3 and Front Only to 2. Reordering these texts changes
// what each index means there.
static const char* const wheelie_modes[] = {"No", "Yes", "Front Only"};
// Selected indexes of the four skin lists. They live outside the record: a setup file keeps the
// skin names through texture_names. These lists get their options only through
// bike_setup_texture_options.
static int texture_selected[4];


// Aggregate-initialised in the declaration order of bike_setup_items, so an item added here must
// sit in the same place in the struct. Each slider gives its step, minimum and maximum in that
// order. Every item but the four skin lists points into the bike_setup record, which is what
// setups read and write. The bike list starts with no options; build gives it the model names.
bike_setup_items bike_setup_menu = {
    {"Bike", nullptr, 0, &bike_setup.bike, {0, 0, 0, 0}},
    MENU_FIELD("Name", bike_setup_name_max, bike_setup.name, 1),
    MENU_FIELD("Number", bike_setup_number_max, bike_setup.number, 0),
    {"Riding Gear", nullptr, 0, &texture_selected[0], {0, 0, 0, 0}},
    {"Helmet", nullptr, 0, &texture_selected[1], {0, 0, 0, 0}},
    {"Bike Graphics", nullptr, 0, &texture_selected[2], {0, 0, 0, 0}},
    {"Wheel Graphics", nullptr, 0, &texture_selected[3], {0, 0, 0, 0}},
    MENU_SLIDER("Stability", &bike_setup.stability, 1, 0, 100),  // default 100
    MENU_SLIDER("Leveling", &bike_setup.leveling, 1, 0, 100),  // default 20
    MENU_SLIDER("Roll Damping", &bike_setup.roll_damping, 1, 0, 100),  // default 60
    MENU_SLIDER("Roll Limit Angle", &bike_setup.roll_limit_angle, 1, 0, 180),  // default 45
    MENU_SLIDER("Roll Limit Factor", &bike_setup.roll_limit_factor, 1, 0, 64),  // default 10
    MENU_SLIDER("Steering Damping", &bike_setup.steering_damping, 1, 0, 100),  // default 45
    MENU_SLIDER("Steering Strength", &bike_setup.steering_strength, 1, 0, 100),  // default 75
    MENU_SLIDER("Max Steering Force", &bike_setup.max_steering_force, 5, 0, 1000),  // default 400
    MENU_SLIDER("Direct Steering", &bike_setup.direct_steering, 0.125, 0, 1),  // default 1
    MENU_SLIDER("Slow Damping Speed", &bike_setup.slow_damping_speed, 1, 0, 100),  // default 40
    MENU_SLIDER("Slow Damping Factor", &bike_setup.slow_damping_factor, 0.25, 1, 10),  // default 2
    MENU_SLIDER("Landing Damping Falloff", &bike_setup.land_damping_falloff, 0.0625, 0, 0.5),  // default 0.25
    MENU_SLIDER("Landing Damping Factor", &bike_setup.land_damping_factor, 0.25, 1, 3),  // default 2
    MENU_SLIDER("Full Lock Speed", &bike_setup.full_lock_speed, 1, 1, 100),  // default 10
    MENU_SLIDER("Restricted Lock Speed", &bike_setup.restricted_lock_speed, 1, 1, 100),  // default 50
    MENU_SLIDER("Restricted Lock Angle", &bike_setup.restricted_lock, 0.125, 0, 45),  // default 7.5
    MENU_LIST("Arcade Physics", menu_no_yes, &bike_setup.arcade),
    MENU_LIST("Front Brake", brake_modes, &bike_setup.front_brake),
    MENU_LIST("Rear Brake", brake_modes, &bike_setup.rear_brake),
    MENU_LIST("Stop Wheelies", wheelie_modes, &bike_setup.stop_wheelies),
    MENU_LIST("Automatic Shifting", menu_no_yes, &bike_setup.auto_shift),
    MENU_LIST("Dab When Stopped", menu_no_yes, &bike_setup.auto_dab),
    MENU_LIST("Realign After Fall", menu_no_yes, &bike_setup.auto_align),
    MENU_LIST("Sticky Sit/Dab", menu_no_yes, &bike_setup.sticky_dab),
    MENU_LIST("Reversed Steering", menu_no_yes, &bike_setup.reverse_steering),
    MENU_LIST("Lean Indicator", menu_no_yes, &bike_setup.lean_indicator),
    MENU_SLIDER("Auto Clutch RPMs", &bike_setup.auto_clutch_rpms, 100, 0, 5000),  // default 5000
    MENU_SLIDER("Braking Torque (Front)", &bike_setup.brake_torque, 10, 0, 500),  // default 500
    MENU_SLIDER("Braking Torque (Rear)", &bike_setup.rear_brake_torque, 10, 0, 500),  // default 250
    MENU_SLIDER("Max Dab Speed (MPH)", &bike_setup.max_dab_speed, 1, 5, 60),  // default 60
    MENU_SLIDER("Countershaft Sprocket", &bike_setup.front_sprocket_adjustment, 1, -2, 2),  // default 0
    MENU_SLIDER("Rear Sprocket", &bike_setup.rear_sprocket_adjustment, 1, -2, 2),  // default 0
    MENU_SLIDER("Fork High Speed Compression Damping", &bike_setup.fork_compression_adjustment, 1, 0, 100),  // default 50
    MENU_SLIDER("Fork Low Speed Compression Damping", &bike_setup.fork_slow_compression_adjustment, 1, 0, 100),  // default 50
    MENU_SLIDER("Fork High Speed Rebound Damping", &bike_setup.fork_rebound_adjustment, 1, 0, 100),  // default 50
    MENU_SLIDER("Fork Low Speed Rebound Damping", &bike_setup.fork_slow_rebound_adjustment, 1, 0, 100),  // default 50
    MENU_SLIDER("Fork Spring Rate", &bike_setup.fork_spring_rate_adjustment, 1, 0, 100),  // default 50
    MENU_SLIDER("Fork Preload", &bike_setup.fork_preload_adjustment, 1, 0, 100),  // default 50
    MENU_SLIDER("Fork Oil Level", &bike_setup.fork_oil_level_adjustment, 1, 0, 100),  // default 50
    MENU_SLIDER("Shock High Speed Compression Damping", &bike_setup.shock_compression_adjustment, 1, 0, 100),  // default 75
    MENU_SLIDER("Shock Low Speed Compression Damping", &bike_setup.shock_slow_compression_adjustment, 1, 0, 100),  // default 50
    MENU_SLIDER("Shock High Speed Rebound Damping", &bike_setup.shock_rebound_adjustment, 1, 0, 100),  // default 75
    MENU_SLIDER("Shock Low Speed Rebound Damping", &bike_setup.shock_slow_rebound_adjustment, 1, 0, 100),  // default 50
    MENU_SLIDER("Shock Spring Rate", &bike_setup.shock_spring_rate_adjustment, 1, 0, 100),  // default 50
    MENU_SLIDER("Shock Preload", &bike_setup.shock_preload_adjustment, 1, 0, 100),  // default 50
    MENU_SLIDER("Rider Vertical Spring", &bike_setup.rider_yspring, 1, 0, 100),  // default 50
    MENU_SLIDER("Rider Vertical Damping", &bike_setup.rider_ydamping, 1, 0, 100),  // default 50
    MENU_SLIDER("Rider Forward Spring", &bike_setup.rider_zspring, 1, 0, 100),  // default 50
    MENU_SLIDER("Rider Forward Damping", &bike_setup.rider_zdamping, 1, 0, 100),  // default 50
    MENU_SLIDER("Rider Mass Distribution", &bike_setup.rider_mass_distribution, 0.01, 0.33, 0.5),  // default 0.33
};

// The stored skin names, taken as text whatever the current choices. A
// name is at most as long as still fits a 1024-byte line after the longest
// of the four keys, so every setup written can be read back.
enum { texture_name_max = 1024 - 14 };
// The *_texture setup keys point at these four text fields, not at the skin option lists, so a
// stored name is written and read back as text even when no current option carries it.
// "rider_texture=" is 14 bytes, so a name may be 1010 bytes; a 1011-byte name is refused as too
// long.
static menu_text_field texture_names[4] = {
    MENU_FIELD("Rider Graphics", texture_name_max, bike_setup.rider_texture, 1),
    MENU_FIELD("Helmet Graphics", texture_name_max, bike_setup.head_texture, 1),
    MENU_FIELD("Bike Graphics", texture_name_max, bike_setup.bike_texture, 1),
    MENU_FIELD("Wheel Graphics", texture_name_max, bike_setup.wheel_texture, 1),
};

// Option texts for the bike list, pointing at each model's own name; build fills them before
// giving them to the list.
static const char* bike_names[BIKE_MODEL_COUNT];
// The key table that lookup, reading and writing share. build adds 57 entries and the table holds
// 64, which bounds how many keys can still be added.
static settings_entry setup_entries[64];
// Zero until build runs; bike_setup_entries takes that zero to mean the table still has to be
// built.
static int setup_entry_count;

// Appends one entry at the next free slot; the entry's last two fields are left zero.
static void add_setup_entry(const char* key, int kind, void* item) {
  setup_entries[setup_entry_count++] = settings_entry{key, kind, item, 0, 0};
}

// Fills the key table. The order of the calls is the order of the lines write_bike_setup writes,
// and that order matters on reading: "stability" comes before its 15 handling keys, so when a
// written setup is read back the preset it applies is then overwritten by the stored handling
// values. The skin keys point at texture_names, not at the option lists.
static void build() {
  for (int i = 0; i < BIKE_MODEL_COUNT; ++i) bike_names[i] = bike_models[i].name;
  option_list_set_options(&bike_setup_menu.bike, bike_names, BIKE_MODEL_COUNT);
  bike_setup_items& m = bike_setup_menu;
  add_setup_entry("bike", setting_bike, &m.bike);
  add_setup_entry("name", setting_text, &m.name);
  add_setup_entry("number", setting_text, &m.number);
  add_setup_entry("rider_texture", setting_text, &texture_names[0]);
  add_setup_entry("head_texture", setting_text, &texture_names[1]);
  add_setup_entry("bike_texture", setting_text, &texture_names[2]);
  add_setup_entry("wheel_texture", setting_text, &texture_names[3]);
  add_setup_entry("stability", setting_stability, &m.stability);
  add_setup_entry("leveling", setting_slider, &m.leveling);
  add_setup_entry("roll_damping", setting_slider, &m.roll_damping);
  add_setup_entry("roll_limit_angle", setting_slider, &m.roll_limit_angle);
  add_setup_entry("roll_limit_factor", setting_slider, &m.roll_limit_factor);
  add_setup_entry("steering_damping", setting_slider, &m.steering_damping);
  add_setup_entry("steering_strength", setting_slider, &m.steering_strength);
  add_setup_entry("max_steering_force", setting_slider, &m.max_steering_force);
  add_setup_entry("direct_steering", setting_slider, &m.direct_steering);
  add_setup_entry("slow_damping_speed", setting_slider, &m.slow_damping_speed);
  add_setup_entry("slow_damping_factor", setting_slider, &m.slow_damping_factor);
  add_setup_entry("land_damping_falloff", setting_slider, &m.land_damping_falloff);
  add_setup_entry("land_damping_factor", setting_slider, &m.land_damping_factor);
  add_setup_entry("full_lock_speed", setting_slider, &m.full_lock_speed);
  add_setup_entry("restricted_lock_speed", setting_slider, &m.restricted_lock_speed);
  add_setup_entry("restricted_lock", setting_slider, &m.restricted_lock);
  add_setup_entry("arcade", setting_list, &m.arcade);
  add_setup_entry("front_brake", setting_list, &m.front_brake);
  add_setup_entry("rear_brake", setting_list, &m.rear_brake);
  add_setup_entry("stop_wheelies", setting_list, &m.stop_wheelies);
  add_setup_entry("auto_shift", setting_list, &m.auto_shift);
  add_setup_entry("auto_dab", setting_list, &m.auto_dab);
  add_setup_entry("auto_align", setting_list, &m.auto_align);
  add_setup_entry("sticky_dab", setting_list, &m.sticky_dab);
  add_setup_entry("reverse_steering", setting_list, &m.reverse_steering);
  add_setup_entry("lean_indicator", setting_list, &m.lean_indicator);
  add_setup_entry("auto_clutch_rpms", setting_slider, &m.auto_clutch_rpms);
  add_setup_entry("brake_torque", setting_slider, &m.brake_torque);
  add_setup_entry("rear_brake_torque", setting_slider, &m.rear_brake_torque);
  add_setup_entry("max_dab_speed", setting_slider, &m.max_dab_speed);
  add_setup_entry("front_sprocket_adjustment", setting_slider, &m.front_sprocket_adjustment);
  add_setup_entry("rear_sprocket_adjustment", setting_slider, &m.rear_sprocket_adjustment);
  add_setup_entry("fork_compression_adjustment", setting_slider, &m.fork_compression_adjustment);
  add_setup_entry("fork_slow_compression_adjustment", setting_slider, &m.fork_slow_compression_adjustment);
  add_setup_entry("fork_rebound_adjustment", setting_slider, &m.fork_rebound_adjustment);
  add_setup_entry("fork_slow_rebound_adjustment", setting_slider, &m.fork_slow_rebound_adjustment);
  add_setup_entry("fork_spring_rate_adjustment", setting_slider, &m.fork_spring_rate_adjustment);
  add_setup_entry("fork_preload_adjustment", setting_slider, &m.fork_preload_adjustment);
  add_setup_entry("fork_oil_level_adjustment", setting_slider, &m.fork_oil_level_adjustment);
  add_setup_entry("shock_compression_adjustment", setting_slider, &m.shock_compression_adjustment);
  add_setup_entry("shock_slow_compression_adjustment", setting_slider, &m.shock_slow_compression_adjustment);
  add_setup_entry("shock_rebound_adjustment", setting_slider, &m.shock_rebound_adjustment);
  add_setup_entry("shock_slow_rebound_adjustment", setting_slider, &m.shock_slow_rebound_adjustment);
  add_setup_entry("shock_spring_rate_adjustment", setting_slider, &m.shock_spring_rate_adjustment);
  add_setup_entry("shock_preload_adjustment", setting_slider, &m.shock_preload_adjustment);
  add_setup_entry("rider_yspring", setting_slider, &m.rider_yspring);
  add_setup_entry("rider_ydamping", setting_slider, &m.rider_ydamping);
  add_setup_entry("rider_zspring", setting_slider, &m.rider_zspring);
  add_setup_entry("rider_zdamping", setting_slider, &m.rider_zdamping);
  add_setup_entry("rider_mass_distribution", setting_slider, &m.rider_mass_distribution);
}

// Builds the table on the first call from any caller, so no separate set-up call is needed before
// parsing, reading or writing.
const settings_entry* bike_setup_entries(int* count) {
  if (!setup_entry_count) build();
  *count = setup_entry_count;
  return setup_entries;
}

// Linear search with an exact, case-sensitive match on the key; null for a key no entry has.
static const settings_entry* find(const char* key) {
  int count = 0;
  const settings_entry* all = bike_setup_entries(&count);
  for (int i = 0; i < count; ++i)
    if (std::strcmp(all[i].key, key) == 0) return &all[i];
  return nullptr;
}

// The digits of text, in order, into out (out_size bytes); 1 when text
// held nothing else.
static int plate_digits(const char* text, char* out, size_t out_size) {
  size_t n = 0;
  int only_digits = 1;
  for (; *text; ++text) {
    if (*text < '0' || *text > '9') {
      only_digits = 0;
      continue;
    }
    // At most out_size - 1 digits are kept, so the terminator always fits. Further digits are
    // dropped without changing the result, which depends only on whether a non-digit was seen. For
    // "x7y8" out becomes "78" and 0 is returned; for "" out is "" and 1 is returned.
    if (n + 1 < out_size) out[n++] = *text;
  }
  out[n] = 0;
  return only_digits;
}

// Declared here because stability_table, which it searches, is defined further down.
static int set_by_stability(const double* value);

int parse_bike_setup_key(const char* key, const char* value, const char** reason, char* changed,
                         size_t changed_size) {
  // Cleared first so a caller can test changed[0] after any return, including the one for an
  // unknown key.
  if (changed && changed_size > 0) changed[0] = 0;
  const settings_entry* e = find(key);
  // An unknown key gives 0 with reason left untouched; read_bike_setup_text reports such keys
  // itself.
  if (!e) return 0;
  const char* why = nullptr;
  switch (e->kind) {
    case setting_bike:
      // The value goes through bike_name_alias first, which is how an older name such as "kx250f"
      // selects "kx250f(2008)".
      if (!option_list_select(static_cast<menu_option_list*>(e->item), bike_name_alias(value))) why = "names no bike";
      break;
    case setting_stability: {
      menu_slider* s = static_cast<menu_slider*>(e->item);
      // The preset runs only when the slider took the value. It gets the stored value truncated to
      // an int, so "stability=50" sets the 15 handling fields halfway between the table's 40 and
      // 60 columns.
      if (slider_parse_value(s, value, changed, changed_size, &why)) apply_stability_level(static_cast<int>(*s->value));
      break;
    }
    case setting_slider: {
      // The stability preset fills its handling values between their steps.
      menu_slider* s = static_cast<menu_slider*>(e->item);
      // set_by_stability is 1 for the 15 fields the preset table writes and 0 for the other
      // sliders, such as brake_torque, so slider_parse_value is told which values belong to the
      // preset.
      slider_parse_value(s, value, changed, changed_size, &why, set_by_stability(s->value));
      break;
    }
    case setting_list:
      if (!option_list_select(static_cast<menu_option_list*>(e->item), value)) why = "names no option";
      break;
    case setting_text:
      // Matched by address: only the number field gets the digit rule, while the other text fields
      // are limited only in length.
      if (e->item == &bike_setup_menu.number) {
        // The plate is drawn from a font of the ten digits alone: "-5"
        // would race as 5, so 5 is what is taken, and said. A number with
        // no digit at all has nothing near it and is refused.
        char digits[bike_setup_number_max + 2];  // one more digit than fits says "too long"
        // A value of digits alone, or an empty one, is stored as given, so "1234" is refused as
        // too long rather than cut.
        if (plate_digits(value, digits, sizeof digits)) {
          if (!text_field_set(&bike_setup_menu.number, value)) why = "too long";
        } else if (!digits[0]) {
          why = "not digits 0-9 (the plate shows no other)";
        } else if (!text_field_set(&bike_setup_menu.number, digits)) {
          why = "too long";
        } else if (changed && changed_size > 0) {
          // Reached only once the stripped digits were stored: "-5" gives "the plate shows digits
          // 0-9 alone, 5 taken".
          std::snprintf(changed, changed_size, "the plate shows digits 0-9 alone, %s taken", digits);
        }
      } else if (!text_field_set(static_cast<menu_text_field*>(e->item), value)) {
        why = "too long";
      }
      break;
  }
  // Set for every known key, null when the value was stored, so the caller never sees a reason
  // left from an earlier line. The 1 returned means the key was known, whether or not its value
  // was taken.
  if (reason) *reason = why;
  return 1;
}

// Appends to out without clearing it, one "key=value" line per entry in table order. Reading that
// text back with read_bike_setup_text restores each entry's value.
void write_bike_setup(std::string* out) {
  int count = 0;
  const settings_entry* all = bike_setup_entries(&count);
  // Holds one slider value printed with "%f".
  char number[64];
  for (int i = 0; i < count; ++i) {
    const settings_entry& e = all[i];
    out->append(e.key);
    out->push_back('=');
    switch (e.kind) {
      case setting_bike:
      case setting_list:
        // Lists and the bike are written as the selected option's text, e.g.
        // "front_brake=Antilock", which is the form parse_bike_setup_key matches.
        out->append(option_list_text(static_cast<menu_option_list*>(e.item)));
        break;
      case setting_slider:
      case setting_stability:
        // "%f" prints six decimals, e.g. 100 as "100.000000" and 0.33 as "0.330000"; a value with
        // more decimals is rounded in the file.
        std::snprintf(number, sizeof(number), "%f", *static_cast<menu_slider*>(e.item)->value);
        out->append(number);
        break;
      case setting_text:
        // Text fields are written as they are, with nothing escaped.
        out->append(static_cast<menu_text_field*>(e.item)->text);
        break;
    }
    out->push_back('\n');
  }
}

// The handling values by stability 0, 20, 40, 60, 80 and 100.
static const struct {
  // The record field the row sets; set_by_stability compares against these addresses.
  double* value;
  // apply_stability_level reads two neighbouring columns of each row and interpolates linearly
  // between them.
  double column[6];
} stability_table[15] = {
    {&bike_setup.leveling, {20.0, 20.0, 20.0, 20.0, 20.0, 20.0}},
    {&bike_setup.roll_damping, {40.0, 50.0, 60.0, 70.0, 75.0, 80.0}},
    {&bike_setup.roll_limit_angle, {90.0, 45.0, 45.0, 45.0, 45.0, 45.0}},
    {&bike_setup.roll_limit_factor, {0.0, 5.0, 10.0, 32.0, 32.0, 32.0}},
    {&bike_setup.steering_damping, {45.0, 45.0, 45.0, 45.0, 50.0, 60.0}},
    {&bike_setup.steering_strength, {75.0, 75.0, 75.0, 75.0, 75.0, 75.0}},
    {&bike_setup.max_steering_force, {400.0, 400.0, 400.0, 400.0, 400.0, 400.0}},
    {&bike_setup.direct_steering, {1.0, 1.0, 1.0, 1.0, 1.0, 0.125}},
    {&bike_setup.slow_damping_speed, {40.0, 40.0, 40.0, 40.0, 40.0, 40.0}},
    {&bike_setup.slow_damping_factor, {1.0, 1.0, 1.5, 2.0, 2.0, 2.0}},
    {&bike_setup.land_damping_falloff, {0.0, 0.125, 0.25, 0.25, 0.25, 0.25}},
    {&bike_setup.land_damping_factor, {1.0, 1.5, 2.0, 2.0, 2.0, 2.0}},
    {&bike_setup.full_lock_speed, {10.0, 10.0, 10.0, 10.0, 10.0, 10.0}},
    {&bike_setup.restricted_lock_speed, {50.0, 50.0, 50.0, 50.0, 50.0, 50.0}},
    {&bike_setup.restricted_lock, {45.0, 15.0, 10.0, 5.0, 2.5, 1.0}},
};

// Decides by the field's address, not its value, whether a slider is one of the 15 the preset
// fills. The sliders point at the same bike_setup fields as the table, so the addresses match.
static int set_by_stability(const double* value) {
  for (const auto& row : stability_table)
    if (row.value == value) return 1;
  return 0;
}

// Worked example for 33: c = 1.65, k = 1 and f = 0.65, so roll_damping = 50 + 0.65 × (60 - 50) =
// 56.5 and restricted_lock = 15 + 0.65 × (10 - 15) = 11.75.
void apply_stability_level(int stability) {
  // stability × 5 × 0.01 is stability / 20, the position among the columns: 50 gives 2.5, halfway
  // between the 40 and 60 columns.
  double c = stability * 5 * 0.01;
  // Stability below 0 uses column 0 alone and above 100 uses column 5 alone, so 200 gives the same
  // values as 100.
  if (c < 0) c = 0;
  if (c > 5) c = 5;
  int k = static_cast<int>(std::floor(c));
  // At exactly 100, c is 5 and floor gives 5, which has no next column. Capping k at 4 makes f =
  // 1, which selects column 5 without reading past the row.
  if (k > 4) k = 4;
  const double f = c - k;
  // Written straight into the record, bypassing the sliders' steps and ranges, so the fields may
  // hold values between slider steps, e.g. roll_damping 56.5.
  for (const auto& row : stability_table) *row.value = row.column[k] + f * (row.column[k + 1] - row.column[k]);
}

// The game clock of the last refused attempt; none before the first.
static double last_refusal;
// Kept beside last_refusal because a refusal at game clock 0 would otherwise look like none. It is
// set on the first refusal and never cleared.
static int refused_before;

// Each setter below reads the bike_setup record as it is now and converts slider units to the
// rider's: degrees to radians, miles per hour to feet per second, and the 0 to 100 suspension and
// rider sliders to scales.
int apply_bike_setup(rider* r) {
  if (!r) return 0;
  // ODE's dBodyGetLinearVel gives the frame body's velocity as three components; the length of
  // that vector is the bike's speed.
  const dReal* v = dBodyGetLinearVel(rider_frame_body(r));
  // Above 0.125 the setup is refused and nothing is set; at 0.125 or below it is applied.
  if (std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) > 0.125) {
    // Said when the attempt comes back within 10 s of a refused one: a
    // lone try while rolling passes quietly, a player who keeps trying
    // learns why nothing changes.
    if (refused_before && game_clock - last_refusal < 10.0)
      console_print("Settings not applied.  Mechanic can't keep up error.\n");
    // Every refusal restarts the 10 s window, whether it printed or not, so steady retries keep
    // printing.
    refused_before = 1;
    last_refusal = game_clock;
    return 0;
  }
  const bike_setup_record& s = bike_setup;
  // π / 180, converting the setup's degree angles to radians for the rider; 45 becomes about
  // 0.785398.
  const double degrees = 0.017453292519943295;
  rider_set_leveling(r, static_cast<float>(s.leveling));
  rider_set_roll_damping(r, static_cast<float>(s.roll_damping));
  rider_set_roll_limit_angle(r, static_cast<float>(s.roll_limit_angle * degrees));
  rider_set_roll_limit_factor(r, static_cast<float>(s.roll_limit_factor));
  rider_set_steering_damping(r, static_cast<float>(s.steering_damping));
  rider_set_steering_strength(r, static_cast<float>(s.steering_strength));
  rider_set_max_steering_force(r, static_cast<float>(s.max_steering_force));
  // While server_no_arcade is set the rider is not given arcade physics, whatever the setup says.
  rider_set_arcade(r, server_no_arcade ? 0 : s.arcade);
  rider_set_front_antilock(r, s.front_brake);
  rider_set_rear_antilock(r, s.rear_brake);
  // Maps an index of wheelie_modes to the rider's stop-wheelie mode; an index outside 0 to 2 gives
  // 0, the same as "No".
  static const int wheelie_mode[3] = {0, 3, 2};
  rider_set_stop_wheelies(r, s.stop_wheelies >= 0 && s.stop_wheelies < 3 ? wheelie_mode[s.stop_wheelies] : 0);
  rider_set_auto_shift(r, s.auto_shift);
  rider_set_auto_dab(r, s.auto_dab);
  rider_set_auto_align(r, s.auto_align);
  rider_set_direct_steering(r, static_cast<float>(s.direct_steering));
  rider_set_slow_damping_speed(r, static_cast<float>(s.slow_damping_speed));
  rider_set_slow_damping_factor(r, static_cast<float>(s.slow_damping_factor));
  rider_set_land_damping_falloff(r, static_cast<float>(s.land_damping_falloff));
  rider_set_land_damping_factor(r, static_cast<float>(s.land_damping_factor));
  rider_set_full_lock_speed(r, static_cast<float>(s.full_lock_speed));
  rider_set_restricted_lock_speed(r, static_cast<float>(s.restricted_lock_speed));
  rider_set_restricted_lock(r, static_cast<float>(s.restricted_lock * degrees));
  rider_set_auto_clutch_rpms(r, static_cast<float>(s.auto_clutch_rpms));
  rider_set_brake_torque(r, static_cast<float>(s.brake_torque));
  rider_set_rear_brake_torque(r, static_cast<float>(s.rear_brake_torque));
  // 22 / 15 converts miles per hour to feet per second: 60 becomes 88.
  rider_set_max_dab_speed(r, static_cast<float>(s.max_dab_speed * 22.0 / 15.0));
  // The sprocket sliders are passed as their -2 to 2 adjustments.
  rider_set_sprockets(r, static_cast<float>(s.front_sprocket_adjustment), static_cast<float>(s.rear_sprocket_adjustment));
  // Maps a 0 to 100 slider onto powers of two from 0.25 to 4, with 50 giving 1; each 25 points
  // doubles the value.
  auto damping = [](double v) { return static_cast<float>(std::pow(2.0, v * 0.04 - 2.0)); };
  // Maps 0 to 100 onto -1 to 1, with 50 giving 0.
  auto slow = [](double v) { return static_cast<float>(v * 0.02 - 1.0); };
  // Maps 0 to 100 onto 0 to 1, with 50 giving 0.5.
  auto share = [](double v) { return static_cast<float>(v * 0.01); };
  // The fork takes seven values and the shock below it six; only the fork has an oil level.
  rider_set_fork(r, damping(s.fork_compression_adjustment), slow(s.fork_slow_compression_adjustment),
                 damping(s.fork_rebound_adjustment), slow(s.fork_slow_rebound_adjustment),
                 share(s.fork_spring_rate_adjustment), share(s.fork_preload_adjustment),
                 share(s.fork_oil_level_adjustment));
  rider_set_shock(r, damping(s.shock_compression_adjustment), slow(s.shock_slow_compression_adjustment),
                  damping(s.shock_rebound_adjustment), slow(s.shock_slow_rebound_adjustment),
                  share(s.shock_spring_rate_adjustment), share(s.shock_preload_adjustment));
  // Both rider calls take the vertical (y) value first and the forward (z) value second.
  rider_set_rider_springs(r, share(s.rider_yspring), share(s.rider_zspring));
  rider_set_rider_damping(r, share(s.rider_ydamping), share(s.rider_zdamping));
  rider_set_rider_mass_distribution(r, static_cast<float>(s.rider_mass_distribution));
  // Marks each baseline row whose field now differs from its baseline. A row already marked stays
  // marked, even when its value has gone back.
  for (bike_setup_baseline_row& row : bike_setup_baseline)
    if (*row.value != row.baseline) row.changed = 1;
  return 1;
}

// Longest setup line accepted, in bytes; it also sizes the setup path buffers.
enum { setup_line_max = 1024 };

int read_bike_setup_text(const char* text, size_t size, const char* shown) {
  int count = 0;
  bike_setup_entries(&count);
  // One byte more than the longest line, so the copy can be terminated for strchr and for the
  // string calls in parse_bike_setup_key.
  char line[setup_line_max + 1];
  // Stays 1 unless a line is refused; unknown keys and values clamped into range do not clear it.
  int all_taken = 1;
  size_t at = 0;
  text_line l = {};
  while (next_text_line(text, size, &at, &l)) {
    const int number = l.number;
    const size_t len = l.length;
    const char* why = nullptr;
    // A long line is refused before the copy, which keeps it within its buffer. The whole line is
    // skipped and its item keeps its value.
    if (len > setup_line_max) {
      why = "line longer than 1024 bytes";
    } else if (std::memchr(l.start, 0, len)) {
      why = "NUL byte in line";
    } else {
      std::memcpy(line, l.start, len);
      line[len] = 0;
      char* eq = std::strchr(line, '=');
      // An empty line is passed over silently; a non-empty one without '=' is refused.
      if (!eq && len > 0) why = "no '='";
      if (eq) {
        *eq = 0;
        char changed[160];
        // Key and value are each cut to 60 characters in messages. A refused value gets the ",
        // skipped" message; a value taken but adjusted gets the changed text.
        if (!parse_bike_setup_key(line, eq + 1, &why, changed, sizeof changed))
          console_printf("setup %s line %d: unknown key \"%.60s\", skipped\n", shown, number, line);
        else if (!why && changed[0])
          console_printf("setup %s line %d: %.60s=%.60s: %s\n", shown, number, line, eq + 1, changed);
        else if (why)
          console_printf("setup %s line %d: %.60s=%.60s: %s, skipped\n", shown, number, line, eq + 1, why);
        if (why) all_taken = 0;
        // Cleared after the key's own message so the general message below does not report the
        // same line again.
        why = nullptr;
      }
    }
    // A bad line leaves only its own item as it was; the rest of the file
    // is still the rider's setup.
    if (why) {
      // Only line-level refusals reach here: a line too long, a NUL byte, or no '='.
      console_printf("setup %s line %d: %s, skipped\n", shown, number, why);
      all_taken = 0;
    }
  }
  return all_taken;
}

// "@setups/" + name, or 0 with a message when the name does not fit.
static int setup_file_name(const char* name, char* out, size_t size) {
  // Messages show the path as path + 1, without the leading '@'.
  const int n = std::snprintf(out, size, "@setups/%s", name);
  // A negative result is an output error, and size or more means the name was cut; with the
  // 1025-byte buffers, names of 1017 bytes or more are refused.
  if (n < 0 || static_cast<size_t>(n) >= size) {
    console_print("Setup name longer than 1024 bytes, refused\n");
    return 0;
  }
  return 1;
}

int read_bike_setup_file(const char* name) {
  char path[setup_line_max + 1];
  if (!setup_file_name(name, path, sizeof(path))) return 0;
  stream s;
  if (!stream_open_name(&s, path, "rb")) {
    console_printf("Error reading setup %s: can't open\n", path + 1);
    return 0;
  }
  std::string text;
  char buffer[4096];
  // Reads 4096-byte chunks until stream_read returns 0, so the whole file is gathered before any
  // line is parsed.
  for (uint32_t n; (n = stream_read(&s, buffer, sizeof(buffer))) > 0;) text.append(buffer, n);
  stream_close_file(&s);
  // Its result is not passed on: 1 here means the file opened, even when lines were skipped.
  read_bike_setup_text(text.data(), text.size(), path + 1);
  return 1;
}

int write_bike_setup_file(const char* name) {
  char path[setup_line_max + 1];
  if (!setup_file_name(name, path, sizeof(path))) return 0;
  std::string text;
  write_bike_setup(&text);
  // Returns file_replace's result for the whole text written at once.
  return file_replace(path, text.data(), text.size(), 0);
}

void bike_setup_texture_options(menu_option_list* list, const char* const* options, int count,
                                const char* stored_name) {
  // The options are set first because the stored name is matched among them; option_list_select's
  // result is not used.
  option_list_set_options(list, options, count);
  option_list_select(list, stored_name);
}
