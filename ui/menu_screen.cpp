// The menus' screen metrics, at a 640 x 480 window's.
#include "ui/menu_screen.h"

menu_screen_metrics menu_screen = {640, 480, -1, -1};
window_metrics_record window_metrics;
