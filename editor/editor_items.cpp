// The side panel's item records and their defaults.
#include "editor/editor_items.h"

// The labels in tool order: button i in editor_panel carries label i, and editor_panel_action
// hands that same index i to editor_choose_tool as the mode.
const char* const editor_mode_labels[16] = {"Raise",
                                            "Lower",
                                            "Smooth",
                                            "Smudge",
                                            "Snap",
                                            "Gradient Linear Paint",
                                            "Gradient Linear Add",
                                            "Gradient Radial Paint",
                                            "Gradient Radial Add",
                                            "Gradient Placement",
                                            "Gradient Edit",
                                            "Timing Gate",
                                            "Billboards",
                                            "Statues",
                                            "Tilemap Edit",
                                            "Decals"};

// The item records below hold pointers into this one object, so the panel's sliders and lists
// write these fields in place and the tools read them from here.
editor_tool_settings editor_settings;

// Each count given with these tables in editor_panel must equal the table's length: 3 here, then
// 2, 2, 5 and 4. The int each list points at picks an entry by position, so orientation's default
// 2 starts on "Flow" and level's default 2 starts on "Over Current".
static const char* const submode_options[] = {"Assign", "Raise Only", "Lower Only"};
static const char* const segment_options[] = {"Line", "Curve"};
static const char* const no_yes_options[] = {"No", "Yes"};
static const char* const orientation_options[] = {"Copy", "Random", "Flow", "Flow2", "Uphill"};
static const char* const level_options[] = {"Top", "Under Current", "Over Current", "Bottom"};

// Aggregate-initialised in the struct's field order, which must follow the panel_ enum so that
// editor_panel_rects and the hit-test line up. In each slider the fifth value is the maximum, as
// editor_items_reset shows for Tile (255). The two "Spacing" sliders share a label, and only their
// fields tell them apart.
editor_panel_items editor_panel = {
    {
        {editor_mode_labels[0], {}},  {editor_mode_labels[1], {}},  {editor_mode_labels[2], {}},
        {editor_mode_labels[3], {}},  {editor_mode_labels[4], {}},  {editor_mode_labels[5], {}},
        {editor_mode_labels[6], {}},  {editor_mode_labels[7], {}},  {editor_mode_labels[8], {}},
        {editor_mode_labels[9], {}},  {editor_mode_labels[10], {}}, {editor_mode_labels[11], {}},
        {editor_mode_labels[12], {}}, {editor_mode_labels[13], {}}, {editor_mode_labels[14], {}},
        {editor_mode_labels[15], {}},
    },
    {"SubMode", submode_options, 3, &editor_settings.submode, {}},
    {"Save", {}},
    {"Zoom", &editor_settings.zoom, 0.125, -3, 8, {}, 0, 0},
    {"Strength", &editor_settings.strength, 0.25, -5, 5, {}, 0, 0},
    {"Focus", &editor_settings.focus, 0.03125, 0, 1, {}, 0, 0},
    {"Radius", &editor_settings.radius, 1, 1, 128, {}, 0, 0},
    {"Spacing", &editor_settings.billboard_spacing, 0.25, 0.25, 1000, {}, 0, 0},  // billboard_spacing
    {"Height", &editor_settings.billboard_height, 0.25, -50, 50, {}, 0, 0},  // billboard_height
    {"New Gradient", {}},
    {"Copy Gradient", {}},
    {"Segment Type", segment_options, 2, &editor_settings.segment_type, {}},
    {"Granularity", &editor_settings.granularity, 0.0625, 0, 1, {}, 0, 0},
    {"Set From Terrain", {}},
    {"Flatten", {}},
    {"Set AI Switch Point", {}},
    {"Clear AI Switch Point", {}},
    {"Tile", &editor_settings.tile, 1, 0, 255, {}, 0, 0},
    {"Show Collidable", no_yes_options, 2, &editor_settings.show_collidable, {}},
    {"Snap to Gradient", {}},
    {"Spacing", &editor_settings.decal_spacing, 0.0625, 0.25, 4, {}, 0, 0},  // decal_spacing
    {"Orientation", orientation_options, 5, &editor_settings.orientation, {}},
    {"Hide different", no_yes_options, 2, &editor_settings.hide_different, {}},
    {"Level", level_options, 4, &editor_settings.level, {}},
    {"dummy", {}},
};

// Entry k is the rect of the item whose panel_ number is k, so editor_panel_rects[panel_tile] is
// the Tile slider's. The trailing nullptr sits at index panel_item_count and ends the list for the
// hit-test. Only addresses of static objects are stored, so the table is fixed before any code
// runs.
const int* const editor_panel_rects[panel_item_count + 1] = {
    editor_panel.tool_buttons[0].rect, editor_panel.tool_buttons[1].rect, editor_panel.tool_buttons[2].rect,
    editor_panel.tool_buttons[3].rect, editor_panel.tool_buttons[4].rect, editor_panel.tool_buttons[5].rect,
    editor_panel.tool_buttons[6].rect, editor_panel.tool_buttons[7].rect, editor_panel.tool_buttons[8].rect,
    editor_panel.tool_buttons[9].rect, editor_panel.tool_buttons[10].rect, editor_panel.tool_buttons[11].rect,
    editor_panel.tool_buttons[12].rect, editor_panel.tool_buttons[13].rect,
    editor_panel.tool_buttons[14].rect, editor_panel.tool_buttons[15].rect, editor_panel.submode.rect,
    editor_panel.save.rect, editor_panel.zoom.rect, editor_panel.strength.rect, editor_panel.focus.rect,
    editor_panel.radius.rect, editor_panel.billboard_spacing.rect, editor_panel.billboard_height.rect,
    editor_panel.new_gradient.rect, editor_panel.copy_gradient.rect, editor_panel.segment_type.rect,
    editor_panel.granularity.rect, editor_panel.set_from_terrain.rect, editor_panel.flatten.rect,
    editor_panel.set_switch_point.rect, editor_panel.clear_switch_point.rect, editor_panel.tile.rect,
    editor_panel.show_collidable.rect, editor_panel.snap_to_gradient.rect, editor_panel.decal_spacing.rect,
    editor_panel.orientation.rect, editor_panel.hide_different.rect, editor_panel.level.rect,
    editor_panel.dummy.rect, nullptr,
};

// Assigning a fresh editor_tool_settings keeps the same object, so every item's pointer stays
// valid. Of the item records themselves, only the Tile slider's maximum is put back, to the 255 it
// starts with; rects and other fields keep their values.
void editor_items_reset() {
  editor_settings = editor_tool_settings{};
  editor_panel.tile.maximum = 255;
}
