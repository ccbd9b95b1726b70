// bkdata lines ROOT: the robot riders' sample lines for the sample track;
// bkdata lines FOLDER: the lines of any track folder whose gates make a
// lap (a modder's own), ridden along a curve through its gates. The game
// learns them itself: under the race's own reset and tick, with
// learning on and the per-user folder in a temporary folder, the local
// rider (no auto pilot, so its passes become lines) rides two laps and a
// gate, one race after another from different grid places and lanes. Each
// reset writes what was learned and reads it back, as in the game, so the
// lines pile up in the per-user copy, which is then copied into the track
// folder (a track of the per-user folder is ridden from a copy of it, over
// the game data BK_HOME names).
//
// The rider is ridden, on the player's default bike setup: each tick a
// scripted pair of hands sets the controls a player's would (steer,
// throttle, brakes) to follow a lane of the centre line (the sample
// generator's, or the curve through the gates) at a speed its bends allow times the skill's pace. Everything else is the
// race's own: physics, contacts, gate crossings and pass recording. Nothing
// here reads a clock or draws a random number, so every run writes the
// same bytes.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bike/rider.h"
#include "core/clamp.h"
#include "core/file.h"
#include "core/race_clock.h"
#include "race/bike_setup.h"
#include "race/front_end_link.h"
#include "race/game_state.h"
#include "race/player_controls.h"
#include "race/race_reset.h"
#include "race/race_state.h"
#include "race/tick.h"
#include "robot/lines.h"
#include "terrain/height_field.h"
#include "terrain/terrain_files.h"
#include "terrain/track.h"
#include "tools/bkdata/commands.h"
#include "tools/bkdata/headless_race.h"
#include "ui/bike_setup_items.h"

namespace {

namespace fs = std::filesystem;

// One race's rider: its grid place (slot) and lane (feet left of the
// centre line).
struct ride_plan {
  int slot;
  double lane;
};
const ride_plan rides[] = {{0, -6.0}, {2, -2.0}, {5, 2.0}, {7, 6.0}, {9, 0.0}};
const double paces[line_skill_count] = {0.55, 0.75, 0.95};

const double pi = 3.14159265358979323846;

struct centre {
  std::vector<centre_point> points;
  double total = 0;
  // Position, left normal and curvature at distance s (any value: wraps).
  void at(double s, double* x, double* z, double* nx, double* nz, double* curvature) const {
    s = std::fmod(s, total);
    if (s < 0) s += total;
    size_t lo = 0, hi = points.size() - 1;
    while (lo < hi) {
      const size_t mid = (lo + hi + 1) / 2;
      if (points[mid].s <= s) lo = mid;
      else hi = mid - 1;
    }
    const centre_point& a = points[lo];
    const centre_point& b = points[(lo + 1) % points.size()];
    const double span = lo + 1 < points.size() ? b.s - a.s : total - a.s;
    const double u = span > 0 ? (s - a.s) / span : 0;
    *x = a.x + (b.x - a.x) * u;
    *z = a.z + (b.z - a.z) * u;
    const double tx = a.tx + (b.tx - a.tx) * u, tz = a.tz + (b.tz - a.tz) * u;
    const double len = std::sqrt(tx * tx + tz * tz);
    *nx = -tz / len;
    *nz = tx / len;
    *curvature = a.curvature + (b.curvature - a.curvature) * u;
  }
  // Index of the point nearest to (x, z): all points looked at, or with
  // reach > 0 only those within reach of the hint.
  size_t nearest(double x, double z, size_t hint, size_t reach) const {
    const size_t n = points.size();
    const size_t count = reach > 0 ? 2 * reach + 1 : n;
    size_t best = hint;
    double best_d = 1e300;
    for (size_t j = 0; j < count; j++) {
      const size_t k = reach > 0 ? (hint + n - reach + j) % n : j;
      const double d = (points[k].x - x) * (points[k].x - x) + (points[k].z - z) * (points[k].z - z);
      if (d < best_d) best_d = d, best = k;
    }
    return best;
  }
  // Offset of (x, z) left of the centre line at point k.
  double side(size_t k, double x, double z) const {
    return (x - points[k].x) * -points[k].tz + (z - points[k].z) * points[k].tx;
  }
};

// The scripted rider's hands: steer for a point on the lane a little ahead,
// leaning into the arc that meets it, and hold the speed the bends ahead
// allow. A player's controls, as apply_controls takes them.
struct pilot {
  // Lateral grip counted on in bends (ft/s^2), the braking the bike
  // manages and the fastest it is ridden (ft/s).
  static constexpr double grip = 16.0, braking = 12.0, top_speed = 50.0;
  // Ticks after the drop before the hands leave the brakes.
  static constexpr int reaction_ticks = 40;

  const centre* line = nullptr;
  double lane = 0;                 // ft left of the centre line
  std::vector<double> allowed;     // speed at each centre point, braking for the bends after it
  double side0 = 0, travelled = 0;  // the grid place's offset; ft along the line since the grid
  size_t at = 0;                    // nearest centre point

  pilot(const centre* c, double lane_offset, double pace) : line(c), lane(lane_offset) {
    const size_t n = c->points.size();
    allowed.resize(n);
    for (size_t k = 0; k < n; k++) {
      const double bend = std::fabs(c->points[k].curvature);
      allowed[k] = pace * (bend > 1e-6 ? std::fmin(top_speed, std::sqrt(grip / bend)) : top_speed);
    }
    // Round the loop backwards twice, so the bends after the seam count too.
    for (size_t j = 2 * n; j-- > 0;) {
      const size_t k = j % n, next = (k + 1) % n;
      const double ds = next ? c->points[next].s - c->points[k].s : c->total - c->points[k].s;
      allowed[k] = std::fmin(allowed[k], std::sqrt(allowed[next] * allowed[next] + 2 * braking * ds));
    }
  }
  // Off the grid place into the lane over the first 80 ft, gently.
  double lane_at(double t) const {
    const double blend = std::fmin(1.0, std::fmax(0.0, t / 80.0));
    return side0 + (lane - side0) * blend * blend * (3 - 2 * blend);
  }
  void start(dBodyID frame) {
    const dReal* p = dBodyGetPosition(frame);
    at = line->nearest(p[0], p[2], 0, 0);
    side0 = line->side(at, p[0], p[2]);
    travelled = 0;
  }
  // The tick's controls, in rider_input order.
  void controls(rider* r, float input[rider_input_count]) {
    for (int i = 0; i < rider_input_count; i++) input[i] = 0;
    dBodyID frame = rider_frame_body(r);
    const dReal* p = dBodyGetPosition(frame);
    const dReal* m = dBodyGetRotation(frame);
    const dReal* v = dBodyGetLinearVel(frame);
    const size_t was = at;
    at = line->nearest(p[0], p[2], at, 64);
    double ds = line->points[at].s - line->points[was].s;
    if (ds < -0.5 * line->total) ds += line->total;
    if (ds > 0.5 * line->total) ds -= line->total;
    travelled += ds;
    if (race_clock.current_tick < race_clock.gate_drop_tick + reaction_ticks) {
      input[input_front_brake] = input[input_rear_brake] = 0.3f;  // waiting at the gate
      return;
    }
    const double speed = std::sqrt(v[0] * v[0] + v[2] * v[2]);
    // The aim point: on the lane, farther ahead the faster.
    const double ahead = 12.0 + 0.6 * speed;
    double cx, cz, nx, nz, k;
    line->at(line->points[at].s + ahead, &cx, &cz, &nx, &nz, &k);
    const double side = lane_at(travelled + ahead);
    const double tx = cx + nx * side - p[0], tz = cz + nz * side - p[2];
    const double fx = -m[2], fz = -m[10];  // forward is the frame's -z
    const double angle = std::atan2(fz * tx - fx * tz, fx * tx + fz * tz);
    // The arc through the aim point, tangent to the heading, and the lean
    // it needs: on the default (arcade) setup the bar asks for a lean, a
    // full bar 45 degrees.
    const double arc = 2 * std::sin(angle) / ahead;
    const double turn_speed = std::fmax(speed, 5.0);
    const double lean = std::atan(turn_speed * turn_speed * arc / 32.2);
    const double bar = (float)clampd(lean / (pi / 4), -0.7, 0.7);
    input[input_steer] = (float)(bike_setup.reverse_steering ? bar : -bar);
    const double want = allowed[at];
    input[input_throttle] = (float)clampd(0.4 + (want - speed) * 0.1, 0, 1);
    if (speed > want + 2) {
      input[input_throttle] = 0;
      input[input_front_brake] = (float)clampd((speed - want - 2) * 0.1, 0, 0.4);
      input[input_rear_brake] = (float)clampd((speed - want - 2) * 0.15, 0, 0.6);
    }
  }
};

// Rides the local rider of `slot` round the course until it has made
// `crossings` crossings. 1 when it got there.
int ride(const centre& line, int slot, double lane, double pace, int32_t crossings) {
  rider* r = rider_slots[slot];
  if (!r || rider_slot_kind[slot] != RIDER_LOCAL || r->robot.personality != 0) return 0;
  pilot hands(&line, lane, pace);
  hands.start(rider_frame_body(r));
  float input[rider_input_count];
  for (int t = 0; t < ticks_per_second * 900 && r->timing_count < crossings && !r->finished; t++) {
    hands.controls(r, input);
    apply_controls(r, input);
    simulation_tick();
  }
  // A fall cancels the passes round it: those segments get no line.
  if (r->crash_count > 0)
    std::fprintf(stderr, "bkdata lines: the rider from grid place %d came off %d times\n", slot, (int)r->crash_count);
  return r->timing_count >= crossings;
}

// A closed curve through the timing gates in the normal lap's order
// (Catmull-Rom, a point every foot or so), with its tangents, distances and
// curvature. 0 when the track has fewer than three gates in effect.
int gate_centre_line(centre* line) {
  std::vector<std::pair<double, double>> gates;
  for (int32_t i = 0; i < route.normal_lap_gates; i++) {
    const int32_t g = route.entries[route.first_lap_gates + i] % route_flagged;
    if (g < 0 || g >= checkpoint_count) continue;
    const std::pair<double, double> p{checkpoints[g].x, checkpoints[g].z};
    if (gates.empty() || gates.back() != p) gates.push_back(p);
  }
  if (gates.size() > 1 && gates.front() == gates.back()) gates.pop_back();
  const size_t n = gates.size();
  if (n < 3) return 0;
  line->points.clear();
  for (size_t i = 0; i < n; i++) {
    const auto &p0 = gates[(i + n - 1) % n], &p1 = gates[i], &p2 = gates[(i + 1) % n], &p3 = gates[(i + 2) % n];
    const int steps = (int)std::ceil(std::hypot(p2.first - p1.first, p2.second - p1.second)) + 1;
    for (int k = 0; k < steps; k++) {
      const double t = (double)k / steps, t2 = t * t, t3 = t2 * t;
      auto at = [&](double a, double b, double c, double d) {
        return 0.5 * (2 * b + (c - a) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (3 * b - a - 3 * c + d) * t3);
      };
      line->points.push_back({at(p0.first, p1.first, p2.first, p3.first),
                              at(p0.second, p1.second, p2.second, p3.second), 0, 0, 0, 0});
    }
  }
  std::vector<centre_point>& pts = line->points;
  const size_t m = pts.size();
  double s = 0;
  for (size_t k = 0; k < m; k++) {
    const centre_point &prev = pts[(k + m - 1) % m], &next = pts[(k + 1) % m];
    const double tx = next.x - prev.x, tz = next.z - prev.z, length = std::hypot(tx, tz);
    pts[k].tx = length > 0 ? tx / length : 1;
    pts[k].tz = length > 0 ? tz / length : 0;
    if (k > 0) s += std::hypot(pts[k].x - pts[k - 1].x, pts[k].z - pts[k - 1].z);
    pts[k].s = s;
  }
  for (size_t k = 0; k < m; k++) {
    const centre_point &prev = pts[(k + m - 1) % m], &next = pts[(k + 1) % m];
    const double ds = std::hypot(next.x - prev.x, next.z - prev.z);
    const double turn = (next.tx - prev.tx) * -pts[k].tz + (next.tz - prev.tz) * pts[k].tx;
    pts[k].curvature = ds > 0 ? turn / ds : 0;
  }
  line->total = pts.back().s + std::hypot(pts.front().x - pts.back().x, pts.front().z - pts.back().z);
  return 1;
}

}  // namespace

int bkdata_lines(int argc, char** argv) {
  if (argc != 1) return bkdata_usage();
  std::error_code ec;
  // A track folder names itself; anything else is a data root holding the
  // sample track.
  const fs::path given = fs::absolute(argv[0]).lexically_normal();
  const bool one_track = fs::exists(given / "terrain.hf", ec);
  const fs::path track = one_track ? (given.has_filename() ? given : given.parent_path()) : given / "quarrybend";
  const fs::path root = track.parent_path();
  const std::string track_name = track.filename().string();
  if (!fs::is_directory(track, ec)) {
    std::fprintf(stderr, "bkdata lines: no sample track in '%s' (run bkdata build first, or name a track folder)\n",
                 given.string().c_str());
    return 1;
  }
  if (track_name.size() >= sizeof race_track_choice) {
    std::fprintf(stderr, "bkdata lines: the folder name '%s' is too long for a track\n", track_name.c_str());
    return 1;
  }
  // A track of the per-user folder rides over the game data BK_HOME names,
  // as the game reads it.
  const bool per_user = one_track && root.filename() == "Brakkan" && !fs::exists(root / "zzzz.saf", ec);
  const char* game_data = std::getenv("BK_HOME");
  if (per_user && (!game_data || !game_data[0])) {
    std::fprintf(stderr, "bkdata lines: '%s' is in the per-user folder: set BK_HOME to the game data\n",
                 track.string().c_str());
    return 1;
  }
  const std::string data_root = per_user ? std::string(game_data) : root.string();
  // Lines of an earlier run would be read back and learned upon.
  for (int k = 0; k < line_skill_count; k++) fs::remove(track / lines_file_name(k), ec);
  char home_template[] = "/tmp/bkdata_lines_XXXXXX";
  const char* home = mkdtemp(home_template);
  if (!home) {
    std::perror("bkdata lines: mkdtemp");
    return 1;
  }
  if (per_user) {
    fs::create_directories(fs::path(home) / "Brakkan", ec);
    fs::copy(track, fs::path(home) / "Brakkan" / track_name, fs::copy_options::recursive, ec);
    if (ec) {
      std::fprintf(stderr, "bkdata lines: can't copy '%s': %s\n", track.string().c_str(), ec.message().c_str());
      fs::remove_all(home, ec);
      return 1;
    }
  }
  centre line;
  if (!one_track) {
    quarrybend_centre_line(&line.points);
    line.total = line.points.back().s + std::hypot(line.points.front().x - line.points.back().x,
                                                   line.points.front().z - line.points.back().z);
  }

  headless_race session;
  int ok = headless_race_open(&session, data_root.c_str(), home, track_name.c_str(), 1);
  // The rider rides on the player's default bike setup.
  race_front_end.apply_bike_setup = apply_bike_setup;

  int line_up[RIDER_SLOT_COUNT];
  if (ok && one_track) {
    // The way round: a curve through the gates in the order a lap meets
    // them, which the track's own loader gives.
    for (int& c : line_up) c = line_up_empty;
    line_up[0] = line_up_local;
    if (!reset_session(line_up, 0, 0, 0, 5, 0) || !gate_centre_line(&line)) {
      std::fprintf(stderr, "bkdata lines: track '%s' did not load with a lap to ride%s%s\n", track_name.c_str(),
                   timing_gates_fault[0] ? ": " : "", timing_gates_fault);
      ok = 0;
    }
  }
  for (int skill = 0; skill < line_skill_count && ok; skill++) {
    for (const ride_plan& plan : rides) {
      for (int& c : line_up) c = line_up_empty;
      line_up[plan.slot] = line_up_local;
      // The reset first writes and reads back what the last race learned.
      if (!reset_session(line_up, 0, 0, 0, 5, skill)) {
        std::fprintf(stderr, "bkdata lines: track '%s' did not load\n", track_name.c_str());
        ok = 0;
        break;
      }
      // Two laps and the next gate, so every normal-lap segment is judged.
      const int32_t crossings = route.first_lap_gates + route.normal_lap_gates + 1;
      if (!ride(line, plan.slot, plan.lane, paces[skill], crossings)) {
        std::fprintf(stderr, "bkdata lines: the %s rider from grid place %d did not make %d crossings\n",
                     lines_file_name(skill), plan.slot, crossings);
        ok = 0;
        break;
      }
    }
  }
  if (ok) ok = reset_session(line_up, 0, 0, 0, 5, 0);  // writes the expert lines
  headless_race_close(&session);

  for (int k = 0; k < line_skill_count && ok; k++) {
    const fs::path learned = fs::path(home) / "Brakkan" / track_name / lines_file_name(k);
    fs::copy_file(learned, track / lines_file_name(k), fs::copy_options::overwrite_existing, ec);
    if (ec) {
      std::fprintf(stderr, "bkdata lines: no %s was learned (%s)\n", lines_file_name(k), ec.message().c_str());
      ok = 0;
    } else {
      std::printf("%s\n", (track / lines_file_name(k)).string().c_str());
    }
  }
  fs::remove_all(home, ec);
  return ok ? 0 : 1;
}
