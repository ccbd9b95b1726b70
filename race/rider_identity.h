#pragma once
// Who rides a slot: what rider_create and the HUD need, from a demo's
// records or from the server. Strings may be null.
struct rider_identity {
  const char* bike;
  const char* number;
  const char* name;
  const char* gear_skin;
  const char* helmet_skin;
  const char* bike_skin;
  const char* wheels_skin;
};
