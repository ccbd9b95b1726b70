// Input codes and their names.
#include "platform/input.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/input_device.h"

namespace {

struct code_name {
  int code;
  const char* name;
};

// Both lookups search this table before the key table, so a special name or code wins over any key
// row.
const code_name kSpecialNames[] = {
    {input_code_close, "Close"},
    {input_code_mouse_left, "Mouse Left"},
    {input_code_mouse_middle, "Mouse Middle"},
    {input_code_mouse_right, "Mouse Right"},
};

// Scan code -> name, in lookup order: scan 0x39 reads back as "Space".
const code_name kKeyNames[] = {
    {0x01, "Esc"},        {0x0B, "0"},          {0x02, "1"},           {0x03, "2"},          {0x04, "3"},
    {0x05, "4"},          {0x06, "5"},          {0x07, "6"},           {0x08, "7"},          {0x09, "8"},
    {0x0A, "9"},          {0x1E, "A"},          {0x30, "B"},           {0x2E, "C"},          {0x20, "D"},
    {0x12, "E"},          {0x21, "F"},          {0x22, "G"},           {0x23, "H"},          {0x17, "I"},
    {0x24, "J"},          {0x25, "K"},          {0x26, "L"},           {0x31, "M"},          {0x32, "N"},
    {0x18, "O"},          {0x19, "P"},          {0x10, "Q"},           {0x13, "R"},          {0x1F, "S"},
    {0x14, "T"},          {0x16, "U"},          {0x2F, "V"},           {0x11, "W"},          {0x2D, "X"},
    {0x15, "Y"},          {0x2C, "Z"},          {0x0C, "-"},           {0x0D, "="},          {0x1A, "["},
    {0x1B, "]"},          {0x27, ";"},          {0x28, "'"},           {0x29, "`"},          {0x2B, "\\"},
    {0x33, ","},          {0x34, "."},          {0x35, "/"},           {0x0E, "Backspace"},  {0x0F, "Tab"},
    {0x1C, "Enter"},      {0x1D, "Left Ctrl"},  {0x2A, "Left Shift"},  {0x36, "Right Shift"}, {0x39, "Space"},
    {0x39, " "},          {0x3A, "Caps Lock"},  {0x11D, "Right Ctrl"}, {0x152, "Insert"},    {0x153, "Delete"},
    {0x147, "Home"},      {0x14F, "End"},       {0x149, "Page Up"},    {0x151, "Page Down"}, {0x148, "Up"},
    {0x150, "Down"},      {0x14B, "Left"},      {0x14D, "Right"},      {0x3B, "F1"},         {0x3C, "F2"},
    {0x3D, "F3"},         {0x3E, "F4"},         {0x3F, "F5"},          {0x40, "F6"},         {0x41, "F7"},
    {0x42, "F8"},         {0x43, "F9"},         {0x44, "F10"},         {0x57, "F11"},        {0x58, "F12"},
    {0x45, "Pause"},      {0x145, "Num Lock"},  {0x135, "Keypad /"},   {0x37, "Keypad *"},   {0x4A, "Keypad -"},
    {0x47, "Keypad 7"},   {0x48, "Keypad 8"},   {0x49, "Keypad 9"},    {0x4E, "Keypad +"},   {0x4B, "Keypad 4"},
    {0x4C, "Keypad 5"},   {0x4D, "Keypad 6"},   {0x4F, "Keypad 1"},    {0x50, "Keypad 2"},   {0x51, "Keypad 3"},
    {0x11C, "Keypad Enter"}, {0x52, "Keypad 0"}, {0x53, "Keypad ."},
};
static_assert(sizeof kKeyNames / sizeof kKeyNames[0] == 98, "the key table has 98 rows");

// The system's own key names (what the keyboard layout calls each key) are
// not offered by SDL for set-1 scan codes, so that list is empty here and
// names come from the fixed table above.

int find_name(const code_name* table, size_t rows, const char* name, bool loose, int* code) {
  // The first matching row is returned, so with duplicate names or codes the earlier row wins.
  for (size_t i = 0; i < rows; ++i) {
    const bool same = loose ? input_name_compare(table[i].name, name) == 0 : std::strcmp(table[i].name, name) == 0;
    if (same) {
      *code = table[i].code;
      return 1;
    }
  }
  return 0;
}

}  // namespace

int input_key_code_from_name(const char* name, int* code) {
  // Null and empty names match nothing, and no table is searched.
  if (!name || !*name) return 0;
  // The first pass is exact and the second is loose across both tables. An exact key name is
  // therefore never shadowed by a loose match on a special name.
  for (const bool loose : {false, true}) {
    if (find_name(kSpecialNames, sizeof kSpecialNames / sizeof kSpecialNames[0], name, loose, code)) return 1;
    int scan;
    // Key rows hold the bare scan code, and input_code_key is added to it: scan 0x1E gives code
    // 0x101E.
    if (find_name(kKeyNames, sizeof kKeyNames / sizeof kKeyNames[0], name, loose, &scan)) {
      *code = input_code_key + scan;
      return 1;
    }
  }
  unsigned v;
  // A raw hexadecimal scan code is tried only after no table matched: "0x1E" gives 0x101E, and
  // "0x200" is refused as above 0x1FF.
  if (std::sscanf(name, "0x%x", &v) == 1 && v <= 0x1FF) {
    *code = input_code_key + static_cast<int>(v);
    return 1;
  }
  return 0;
}

int input_code_from_name(window_state* window, int* code, const char* name) {
  // The alias is resolved first, so an alias of a key name goes on to the key lookup below.
  name = alias_lookup(name);
  if (input_key_code_from_name(name, code)) return 1;
  char device_name[64];
  int n;
  // The "Dev.key[3]" form ends the device name at a dot, and the "Dev button 3" form ends it at
  // whitespace; both keep at most 63 characters.
  if (std::sscanf(name, "%63[^.].key[%d]", device_name, &n) != 2 &&
      std::sscanf(name, "%63s button %d", device_name, &n) != 2)
    return 0;
  if (n < 0 || n > device_button_code_max) return 0;
  input_device* device = input_device_by_name(window, device_name);
  if (!device || n >= device->button_count) return 0;
  // Naming a button turns on its device's events: events_enabled becomes whatever enable_events
  // returns.
  device->events_enabled = device->ops->enable_events(device);
  *code = static_cast<int>(device->id) | n;
  return 1;
}

const char* input_name_refusal(const char* name) {
  const char* target = alias_lookup(name);
  // When the name has no user alias, its stock alias target is judged in its place.
  if (target == name && alias_stock_target(name)) target = alias_stock_target(name);
  int code = 0;
  if (input_key_code_from_name(target, &code)) return nullptr;
  char device_name[64];
  int n = -1;
  // Only the form is checked here, so a button on a device that is not attached is still accepted.
  if (std::sscanf(target, "%63[^.].key[%d]", device_name, &n) != 2 &&
      std::sscanf(target, "%63s button %d", device_name, &n) != 2)
    return "no key, mouse button or device button has that name";
  if (n < 0 || n > device_button_code_max) {
    // The message is built in one static buffer, so each refusal of this kind overwrites the text
    // an earlier call returned.
    static char said[96];
    std::snprintf(said, sizeof said, "button %d is outside the 0 to %d a binding can name", n, device_button_code_max);
    return said;
  }
  return nullptr;
}

const char* input_code_name(window_state* window, int code) {
  for (const code_name& s : kSpecialNames)
    if (s.code == code) return s.name;
  char text[1100];
  // Codes outside the key range are looked up as device buttons: the high 16 bits select the
  // device and the low byte is the button number.
  if (code < input_code_key || code > input_code_key + 0x1FF) {
    input_device* device = input_device_by_id(window, static_cast<unsigned>(code) & 0xFFFF0000u);
    if (!device) return nullptr;
    // The device name is cut at 1000 characters so the text fits the 1100-byte buffer. The result
    // is interned because the buffer is local.
    std::snprintf(text, sizeof text, "%.1000s button %d", device->name, code & 0xFF);
    return input_name_intern(text);
  }
  const int scan = code - input_code_key;
  // A scan code missing from the table comes back in the "0x%x" form that input_key_code_from_name
  // accepts, so the name converts back to the same code.
  for (const code_name& k : kKeyNames)
    if (k.code == scan) return k.name;
  std::snprintf(text, sizeof text, "0x%x", scan);
  return input_name_intern(text);
}

