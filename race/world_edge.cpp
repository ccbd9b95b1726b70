// Support functions for bringing back riders that are nowhere on the ground.
#include "race/world_edge.h"

#include <cmath>

#include "bike/rider.h"
#include "platform/log.h"
#include "bike/rider_build.h"
#include "race/gate_timing.h"
#include "race/race_reset.h"
#include "terrain/height_field.h"
#include "terrain/track.h"

namespace {

// How far under the field's lowest point a rider counts as fallen through.
const double fallen_through = 100.0;

}  // namespace

int keep_rider_on_field(rider* r) {
  dBodyID frame = r ? rider_frame_body(r) : nullptr;
  if (!frame || !track_field.heights || track_field.size < 2) return 0;
  const dReal* p = dBodyGetPosition(frame);
  // Beyond the field's edge the ground goes on at the border's heights, so
  // a rider out there rides on; only one far under the lowest ground, with
  // nothing to come up through, or whose position is not a number, is lost.
  if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]) ||
      p[1] < track_field.min_height - fallen_through) {
    bring_rider_back(r);
    return 1;
  }
  return 0;
}

void bring_rider_back(rider* r) {
  if (!r || !rider_frame_body(r)) return;
  const int32_t crossings = r->timing_count;
  int gate = checkpoint_count > 0 ? crossing_gate(crossings > 0 ? (int)crossings - 1 : 0) : -1;
  float x, z, heading;
  if (gate >= 0) {
    const checkpoint& g = checkpoints[gate];
    x = g.x;
    z = g.z;
    heading = std::atan2(-g.dx, -g.dz);
  } else {
    // No gates: the middle of the field.
    x = z = track_field.extent * 0.5f;
    heading = 0.0f;
  }
  // The placement starts the bike afresh; what the race knows of the rider
  // stays.
  const size_t ticks = r->timing_ticks.count, line = r->followed_line.count;
  const rider_robot_state robot = r->robot;
  const int finished = r->finished;
  const int32_t crashes = r->crash_count;
  place_rider_clear(r, x, z, heading);
  r->timing_count = crossings;
  r->timing_ticks.count = ticks;
  r->followed_line.count = line;
  r->robot = robot;
  r->finished = finished;
  r->crash_count = crashes + 1;
  // A pass with this in it is no line anyone rode.
  r->down = 1;
  log_printf("Rider %s left the field; back at gate %d\n", rider_number_text(r), gate);
}
