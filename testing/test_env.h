#pragma once
// What every test program shares: its own temporary folders and the
// sample data. Nothing here knows the game's libraries, so every folder's
// tests can use it.
#include <string>

// The temporary folder this test run owns (HOME, XDG_DATA_HOME and BK_HOME
// point inside it).
const char* test_root();

// The whole content of a file ("" when it cannot be read).
std::string test_read_file(const std::string& path);

// The data generator built beside this test program ("bkdata").
std::string test_bkdata_program();
// Runs "bkdata ARGS" with its output discarded; true when it exits 0.
bool test_run_bkdata(const std::string& args);
// Fills the folder ROOT as "bkdata build ROOT" does: from the copy the
// build made beside the test programs when that is newer than bkdata,
// else by running it. True when the data is there.
bool test_make_game_data(const std::string& root);
