// The running order and the race order, and their reset.
#include "bike/running_order.h"

running_order_state running_order;

race_order_state race_order = {-1, 0};

void running_order_clear() {
  running_order.count = 0;
  race_order = {-1, 0};
}
