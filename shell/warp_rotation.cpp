// "--warp": the line-up turned one place and the race started again each
// time the leader finishes, so a long run races every rider from every
// start place.
#include "shell/warp_rotation.h"

#include "core/race_clock.h"
#include "bike/running_order.h"
#include "draw/frame_state.h"
#include "race/gate_timing.h"
#include "race/loop_options.h"
#include "race/race_reset.h"
#include "race/race_settings.h"
#include "race/race_state.h"
#include "shell/shell_state.h"
#include "ui/race_choices.h"

void warp_rotation() {
  if (!loop_options.warp || frame_loop.view_mode == view_loading || running_order.count <= 0) return;
  if (laps_completed(running_order.entries[0].crossings) < race_clock.finish_lap) return;
  const int last = shell_state.line_up[RIDER_SLOT_COUNT - 1];
  for (int i = RIDER_SLOT_COUNT - 1; i > 0; i--) shell_state.line_up[i] = shell_state.line_up[i - 1];
  shell_state.line_up[0] = last;
  reset_session(shell_state.line_up, 0, record_demos, (int)(race_minutes * 60.0 / tick_length),
                (int)race_laps_choice, race_skill);
}
