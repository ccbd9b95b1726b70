// The dynamics world and contact group: opening, stepping, closing, and
// the contacts and forces added to them.
#include "terrain/dynamics_world.h"

#include "platform/log.h"
#include "platform/os/os_thread.h"
#include "terrain/dynamics_islands.h"

dWorldID dynamics_world = nullptr;
dJointGroupID contact_group = nullptr;
dynamics_world_seams_record dynamics_world_seams;

namespace {
// The pool the world's islands were last given (a new world has none).
os_worker_pool* islands_pool = nullptr;
// The worker count of islands_pool when it was handed over; a change in either the pool or this
// count makes the next step hand the pool over again.
int islands_workers = 0;
}  // namespace

int dynamics_open() {
  // Either handle already set counts as open, and nothing is recreated, so a second open leaves
  // the existing world and its bodies as they were.
  if (dynamics_world || contact_group) {
    log_printf("The dynamics world is open already\n");
    return 0;
  }
  dInitODE2(0);
  dynamics_world = dWorldCreate();
  dWorldSetGravity(dynamics_world, 0.0, -32.0, 0.0);
  contact_group = dJointGroupCreate(0);
  // A new world has been given no pool yet, so the first step with a pool hands it to this world's
  // islands.
  islands_pool = nullptr;
  islands_workers = 0;
  return 1;
}

void dynamics_close() {
  // Closing twice, or before any open, returns here and never reaches dCloseODE.
  if (!dynamics_world && !contact_group) return;
  // The group's contact joints are destroyed before the world that holds them.
  if (contact_group) dJointGroupDestroy(contact_group);
  if (dynamics_world) dWorldDestroy(dynamics_world);
  contact_group = nullptr;
  dynamics_world = nullptr;
  dCloseODE();
}

int dynamics_step(double step, os_worker_pool* pool, int threads) {
  if (!dynamics_world || !contact_group) {
    log_printf("Dynamics step without a world\n");
    return 0;
  }
  // Both the pool and its worker count are compared, so a pool whose worker count changed is
  // handed over again as well.
  if (pool != islands_pool || os_worker_pool_workers(pool) != islands_workers) {
    dynamics_islands_use(dynamics_world, pool);
    islands_pool = pool;
    islands_workers = os_worker_pool_workers(pool);
  }
  if (pool) dynamics_islands_next_step(dynamics_world, threads);
  if (dynamics_world_seams.step) dynamics_world_seams.step();
  int stepped = dWorldStep(dynamics_world, step);
  // The group is emptied before the result is checked, so even after a failed step no contact
  // joint carries over into the next one.
  dJointGroupEmpty(contact_group);
  if (!stepped) {
    log_printf("Dynamics step failed\n");
    return 0;
  }
  return 1;
}

// Each thread has its own pointer, so a worker thread can record into its rider's batch while the
// main thread, left null, changes the world directly.
thread_local contact_batch* contact_recording = nullptr;

// Both the direct path and the replay create joints here, so a recorded contact becomes exactly
// the joint it would have been: body1 and body2 in that order, with feedback only when given.
static void make_contact(const dContact* c, dBodyID body1, dBodyID body2, dJointFeedback* feedback) {
  dJointID j = dJointCreateContact(dynamics_world, contact_group, c);
  dJointAttach(j, body1, body2);
  if (feedback) dJointSetFeedback(j, feedback);
}

void dynamics_add_contact(const dContact* c, dBodyID body1, dBodyID body2, dJointFeedback* feedback) {
  if (contact_batch* b = contact_recording) {
    contact_op op = {};
    op.kind = contact_op::add_joint;
    // The dContact is copied by value, so the caller's copy may go away before replay, but the
    // feedback record is kept by pointer and must outlive the replay.
    op.contact = *c;
    op.body1 = body1;
    op.body2 = body2;
    op.feedback = feedback;
    b->ops.push_back(op);
    return;
  }
  make_contact(c, body1, body2, feedback);
}

void dynamics_add_force(dBodyID body, dReal fx, dReal fy, dReal fz) {
  if (contact_batch* b = contact_recording) {
    contact_op op = {};
    op.kind = contact_op::add_force;
    op.body1 = body;
    op.force[0] = fx;
    op.force[1] = fy;
    op.force[2] = fz;
    b->ops.push_back(op);
    return;
  }
  dBodyAddForce(body, fx, fy, fz);
}

void dynamics_add_force_at(dBodyID body, dReal fx, dReal fy, dReal fz, dReal px, dReal py, dReal pz) {
  if (contact_batch* b = contact_recording) {
    contact_op op = {};
    op.kind = contact_op::add_force_at;
    op.body1 = body;
    op.force[0] = fx;
    op.force[1] = fy;
    op.force[2] = fz;
    op.at[0] = px;
    op.at[1] = py;
    op.at[2] = pz;
    b->ops.push_back(op);
    return;
  }
  dBodyAddForceAtPos(body, fx, fy, fz, px, py, pz);
}

void contact_batch_replay(contact_batch* batch) {
  // Ops are applied in the order they were recorded, so joints are created in the same order as
  // they would be on one thread.
  for (const contact_op& op : batch->ops) switch (op.kind) {
      case contact_op::add_joint:
        make_contact(&op.contact, op.body1, op.body2, op.feedback);
        break;
      case contact_op::add_force:
        dBodyAddForce(op.body1, op.force[0], op.force[1], op.force[2]);
        break;
      case contact_op::add_force_at:
        dBodyAddForceAtPos(op.body1, op.force[0], op.force[1], op.force[2], op.at[0], op.at[1], op.at[2]);
        break;
    }
  // Only the ops are cleared, and std::vector::clear keeps the capacity for the next tick;
  // touched_statues is left to the caller.
  batch->ops.clear();
}
