#pragma once
// Recording a points-series event when its race ends: every series rider's
// finishing position, the standings ranked again and the standings file
// rewritten.
struct running_order_state;
struct series_record;

// Does nothing unless the entered series event is the next to record (the
// menus set series_table.current_series and current_event). Positions come
// from the order (final: the final results, whose player is placed even
// with a cut; else the running order, results_standing()); the player is
// column N. Clears the entered series and event either way.
void record_series_event(const running_order_state* order, int final);

// Writes the series' standings ("@" + file name + "_standings"): a line per
// event done of N + 1 values "%d " (position + 1) ended by "\n", through a
// temporary file. 1 when written; on failure a console line and the old
// file stays.
int write_series_standings(const series_record* s);
