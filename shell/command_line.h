#pragma once
// The command line: 45 options written "--name" (valued ones also
// "--name=value" or "--name value"), "--" to end the options, and at most one
// further argument, a demo file to play.
//
// The parser writes straight into the variables the options set (game_state,
// loop_options, the race settings, the options and detail values of the
// libraries that read them) and leaves in the command_line record what main
// acts on during start-up or applies to the front end's items after the
// parse.
#include <cstdio>

struct arg_cursor {
  int remaining;       // arguments not yet consumed
  char** next;         // the argument at the cursor
  int end_of_options;  // "--" was seen
};

// A cursor over argv[1 .. argc - 1].
void arg_cursor_init(arg_cursor* cursor, int argc, char** argv);

// 1 when the argument at the cursor is option `name`, consuming it. A flag
// option (value null) must match exactly. A valued option takes "name value"
// (the next argument, even one beginning with "-") or "name=value"; a name
// with no argument after it matches with *value null. For a valued option
// the argument "--" sets the end of options, is consumed and gives 0.
int match_option(arg_cursor* cursor, const char* name, const char** value);

enum command_line_status {
  command_line_ok = 0,
  command_line_error = 1,      // message holds the line for standard error
  command_line_open_home = 2,  // "--open-home": open the per-user folder, end
};

// What the parse leaves for main. Zero (or the given defaults) means the
// option was not given.
struct command_line {
  int status;
  char message[256];   // the error line, newline included
  char notice[160];    // a line for standard error that does not stop the run
  int nosound;
  int window_size;     // "--width" or "--height": a window of xres x yres this run
  int depth, zdepth;   // colour and depth-buffer bits, 16 unless given
  const char* track;   // "--track" (also the track_dir to load)
  const char* server;  // "--connect" without its link prefix
};

enum {
  window_size_max = 16384,
  connect_name_max = 126,  // the server item and history hold 127 bytes
};

// Parses argv[1 ..] in the options' table order. Stops at the first error
// (status command_line_error) or at "--open-home". A bad number's message
// says what the option takes ("Bad arg for --width: takes a whole number
// from 1 to 16384, not '0'"); a number clamped into its option's range is
// said on standard error and in the log with the value taken.
void parse_command_line(int argc, char** argv, command_line* out);

// The parse's judgement alone: every word and value judged as the parse
// judges it, the status and message set as it sets them, and nothing else
// set or said. main asks it first, so a mistyped command line is named
// before the log is begun or anything is opened.
void check_command_line_words(int argc, char** argv, command_line* out);

// 1 when "--help" stands where an option may: the usage is printed and the
// run ends before anything else is looked for.
int command_line_asks_help(int argc, char** argv);
// Every option, a line each, with its value and what it does.
void print_command_line_usage(std::FILE* out);
