#pragma once
// "Bike Setup" (page 7), "Suspension and Gearing" (page 8) and "Advanced
// Stability Setup" (page 9): the local rider's setup, applied at once to
// the rider being ridden.
#include <cstddef>

struct rider;

void draw_bike_setup_page();
void bike_setup_page_key(int code);
void draw_suspension_page();
void suspension_page_key(int code);
void draw_stability_page();
void stability_page_key(int code);

// The chooser's callback for "Bike": selects the row and, when the bike
// changed, rebuilds "Bike Graphics".
void texture_list_row_item(int n);


// The grey text after item `item` of page 8 for the chosen bike: 1 with
// the text in out, 0 when the item has none or the bike is unknown.
int suspension_readout(int item, char* out, size_t size);

// Fills the pages' entries of the page table.
void bike_setup_pages_install();

// What a test puts in place of this module's calls; the game leaves it
// empty.
struct bike_setup_pages_seams_record {
  // The preset the Stability slider sets, in place of
  // apply_stability_level.
  void (*apply_stability)(int stability);
  // The reapply to the ridden rider, in place of apply_bike_setup.
  int (*apply_bike_setup)(rider* r);
};
extern bike_setup_pages_seams_record bike_setup_pages_seams;
