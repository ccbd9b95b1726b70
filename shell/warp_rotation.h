#pragma once
// "--warp": once the leader has finished, the line-up turns one place and
// the race starts again.
void warp_rotation();
