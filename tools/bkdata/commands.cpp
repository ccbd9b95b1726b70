// bkdata's table of subcommands and its usage text.
#include "tools/bkdata/commands.h"

#include <cstdio>
#include <cstring>

// Holds the table that bkdata_main searches by name, and parses the command line: argv[1] picks a
// command, its "--" words are checked against the options that command takes, and only then does
// the command's run get the arguments after its name. bkdata_running is set before the check, so
// bkdata_usage, called from the check or from the command, names that command instead of the whole
// program. The table's last entry has a null name, and every loop over it stops there.
const bkdata_command bkdata_commands[] = {
    {"digest", "FILE", "print the file's RIPEMD-160 digest", bkdata_digest},
    {"pack", "DIR OUT.saf", "pack a folder's files into an archive", bkdata_pack},
    {"list", "ARCHIVE", "list an archive's members with their sizes", bkdata_list},
    {"check", "FILE...",
     "load each file or track folder through the game's own reader, headless: a summary, or file, line and reason "
     "of each fault (exit 1 if any)",
     bkdata_check},
    {"image", "FORMAT WIDTH HEIGHT OUT", "write a test pattern in a picture format the game reads (png, png-rgba, png-grey, png16, ppm, ppm-text, pgm, pgm-text, j6, j7)", bkdata_image},
    {"track", "quarrybend OUTDIR", "write the sample track's folder", bkdata_track},
    {"newtrack", "FOLDER HEIGHTS GATES [--spacing FT] [--height FT] [--name TEXT]",
     "make a new track folder from a heights picture and a list of gate points", bkdata_newtrack},
    {"demo", "VERSION OUT", "write a sample demo in demo format VERSION (4, 5 or 6) on the sample track", bkdata_demo},
    {"bike", "OUTDIR", "write the sample bikes' part models, rider models and skins", bkdata_bike},
    {"shapes", "OUTDIR", "write the stock collision shapes and the starting gate", bkdata_shapes},
    {"sounds", "OUTDIR", "write the engine sounds, sound tables and the sample track's sounds", bkdata_sounds},
    {"build", "OUT", "write the whole game data folder (zzzz.saf and the loose files)", bkdata_build},
    {"seeds", "OUTDIR", "write the fuzz targets' seed files, a folder each", bkdata_seeds},
    {"lines", "ROOT | TRACKFOLDER", "ride the robots' lines for the three skills into a track folder", bkdata_lines},
    {"record", "ROOT", "record the sample demo: a robot race on the lines in ROOT", bkdata_record},
    {"scramble", "IN OUT", "write a file scrambled, as stock files are shipped", bkdata_scramble},
    {nullptr, nullptr, nullptr, nullptr},
};

// Null until bkdata_main finds a command; bkdata_usage then prints that command's usage line
// instead of the program's.
const bkdata_command* bkdata_running;

static const char help_pointer[] = "bkdata --help lists the commands and what they do";

int bkdata_usage() {
  if (bkdata_running)
    std::fprintf(stderr, "usage: bkdata %s %s\n(%s)\n", bkdata_running->name, bkdata_running->usage, help_pointer);
  else
    std::fprintf(stderr, "usage: bkdata COMMAND ARGUMENTS...\n(%s)\n", help_pointer);
  // 2 is the bad-usage exit code, so a command can end with "return bkdata_usage();".
  return 2;
}

void bkdata_help() {
  std::fputs("usage: bkdata COMMAND ARGUMENTS...\n"
             "The game's sample-data generator, and the door into the game's own readers.\n"
             "Commands:\n",
             stdout);
  // Stops at the sentinel entry, so a new command appears here once it is in the table.
  for (const bkdata_command* c = bkdata_commands; c->name; c++)
    std::printf("  bkdata %s %s\n      %s\n", c->name, c->usage, c->does);
  std::fputs("  bkdata --help, bkdata help\n      this list\n", stdout);
}

// The options a command takes, each with a value after it: a word after
// the command that starts with "--" and is none of them is no file name.
static const char* const* command_value_options(const bkdata_command* c) {
  static const char* const none[] = {nullptr};
  // Only newtrack takes options with values; every other command gets an empty list, so any "--"
  // word except "--help" is refused for it.
  return std::strcmp(c->name, "newtrack") == 0 ? bkdata_newtrack_value_options : none;
}

// "--help" after a command prints its usage on standard output (0); any
// other "--" word it does not take is refused (2). -1 lets the command run.
// A file whose name starts with "--" is reached as "./--name".
static int command_options_said(const bkdata_command* c, int argc, char** argv) {
  const char* const* options = command_value_options(c);
  for (int i = 0; i < argc; i++) {
    if (std::strncmp(argv[i], "--", 2) != 0) continue;
    int taken = 0;
    // Stops at the null that ends the list, or at the first exact match.
    for (const char* const* o = options; *o && !taken; o++) taken = std::strcmp(argv[i], *o) == 0;
    if (taken) {
      // Skips the option's value even if it starts with "--": in "newtrack F H G --name --help",
      // "--help" is the name, not a request for help.
      i++;  // its value, whatever it reads
    } else if (!std::strcmp(argv[i], "--help")) {
      std::printf("usage: bkdata %s %s\n%s\n", c->name, c->usage, c->does);
      return 0;
    } else {
      std::fprintf(stderr, "bkdata %s: bad option '%s' (a file named so is './%s')\nusage: bkdata %s %s\n(%s)\n",
                   c->name, argv[i], argv[i], c->name, c->usage, help_pointer);
      return 2;
    }
  }
  return -1;
}

int bkdata_main(int argc, char** argv) {
  // bkdata_running is still null here, so the generic usage line is printed.
  if (argc < 2) return bkdata_usage();
  const char* word = argv[1];
  if (!std::strcmp(word, "--help") || !std::strcmp(word, "help")) {
    bkdata_help();
    return 0;
  }
  for (const bkdata_command* c = bkdata_commands; c->name; c++)
    if (std::strcmp(word, c->name) == 0) {
      bkdata_running = c;
      // Checks only the words after the command; a word with a single "-" is passed on to the
      // command.
      const int said = command_options_said(c, argc - 2, argv + 2);
      // 0 or 2 from the check ends the program without running the command.
      return said >= 0 ? said : c->run(argc - 2, argv + 2);
    }
  // An unknown word starting with "-" is reported as an option, not as a command name.
  if (word[0] == '-')
    std::fprintf(stderr, "bkdata: bad option '%s' (%s)\n", word, help_pointer);
  else
    std::fprintf(stderr, "bkdata: no command '%s' (%s)\n", word, help_pointer);
  return 2;
}
