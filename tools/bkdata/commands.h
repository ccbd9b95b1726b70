#pragma once
// bkdata's subcommands. Each takes the arguments after its name and returns
// the process exit code: 0 done, 1 failed, 2 bad usage.
#include <cstddef>
#include <string>
#include <vector>

struct bkdata_command {
  const char* name;
  const char* usage;  // the arguments, for the usage text
  const char* does;   // one line for --help
  int (*run)(int argc, char** argv);
};

// Ends with an entry whose name is null.
extern const bkdata_command bkdata_commands[];

// The whole program: "--help" or "help" lists the commands on standard
// output (0); a known command runs; anything else is named on standard
// error with a pointer to --help (2). After a command, "--help" prints
// that command's usage on standard output (0), and a word starting with
// "--" that is none of its options is refused the same way (2).
int bkdata_main(int argc, char** argv);

// Prints the running command's usage line (or the program's) and where the
// help is to stderr, and returns 2.
int bkdata_usage();

// A number as the game keeps it: track files are read into floats and
// saved with "%f", so a file written with these values is saved again
// unchanged where nothing was edited.
double game_float(double v);

// The whole of a file a check reads at once, into *text. A file of more
// than max_bytes is refused without reading past the cap. On failure
// prints one line naming the file and the reason ("can't open", "too large
// for a WHAT", "read error") and returns 0.
// printf into a std::string, for the text files the generators write (up
// to 1023 bytes a call).
std::string fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));

int bkdata_read_capped(const char* path, size_t max_bytes, const char* what, std::string* text);

// Prints "prefix: text" and a new line. Bytes of text a terminal would act
// on (control bytes, bytes that are no UTF-8) are shown as \xNN and its
// closing new lines dropped: a damaged file's bytes, which the readers'
// messages quote, never reach the terminal raw.
void bkdata_print_line(const char* prefix, const char* text);
// The console lines from ring index `first` on, each through
// bkdata_print_line, the game's "Note: " lines as the check's own notes and
// the line on how the ground is drawn left out. Returns how many of them
// say something is wrong (all but those two kinds).
int bkdata_print_console_since(const char* prefix, int first);

int bkdata_digest(int argc, char** argv);
// Writes IN as a scrambled file OUT, as stock files are shipped; for
// testing what the game does with them.
int bkdata_scramble(int argc, char** argv);
int bkdata_pack(int argc, char** argv);
int bkdata_list(int argc, char** argv);
int bkdata_check(int argc, char** argv);
// Rides the robot lines for the three skills into a track folder: the
// sample track's ROOT/quarrybend (ROOT made by `bkdata build`) along its
// generator's centre line, or any track folder along a curve through its
// timing gates.
int bkdata_lines(int argc, char** argv);
// Records the sample demo, ROOT/demos/quarrybend.bkdemo: a headless race
// of robots on the lines `bkdata lines` put in ROOT, through the game's
// own recorder.
int bkdata_record(int argc, char** argv);

// The sample track's centre line: points round the loop with their unit
// tangent, distance along it and curvature (positive turning left). Returns
// the start line's distance along the loop.
struct centre_point {
  double x, z, tx, tz, s, curvature;
};
double quarrybend_centre_line(std::vector<centre_point>* out);
int bkdata_image(int argc, char** argv);

// The image kind of "check": names ending in .png, .ppm, .pgm, .j6 or .j7
// (before any ".gz"/".scram"). Prints one line; 1 when the file loads.
int bkdata_is_image_name(const char* path);
int bkdata_check_image(const char* path);
int bkdata_track(int argc, char** argv);
// A new track folder from a heights picture and a list of gate points: the
// files the loader needs, loaded back before it reports success.
int bkdata_newtrack(int argc, char** argv);
// The options newtrack takes, each with a value after it; a null ends them.
extern const char* const bkdata_newtrack_value_options[];
// The sample ground's tiles (dirt 0, grass 1, hardpack 2, then the
// transitions), their textures at the data root.
std::string sample_tileinfo_text();
// The mini-map of a field on those tiles: a pixel per tile-map cell in its
// tile's colour, shaded by the slope.
struct height_field;
int write_sample_map(const std::string& path, const height_field* field);
int bkdata_demo(int argc, char** argv);
// The sample bikes' part models, rider models and skins.
int bkdata_bike(int argc, char** argv);
// The game data root: zzzz.saf, the sample track, bikes and shapes; prints
// the digest the game checks the archive against.
int bkdata_build(int argc, char** argv);
// The digest the game checks its zzzz.saf against: that of the archive
// `bkdata build` writes, made afresh in a scratch folder. 1 when made.
int shipped_archive_digest(char hex[41]);
// The seed corpora of the fuzz targets, one folder a target.
int bkdata_seeds(int argc, char** argv);

// The track-folder kind of "check": the whole track through the game's
// loader, then the robot lines files and the track script it holds. Prints
// every fault with its file and line, then a summary or the refusal; 1
// when the folder loads and no file of it is damaged or missing.
int bkdata_check_track(const char* folder);
// The same; 1 when the track loads with timing gates, whatever else is
// wrong (the generators' own check, before the stock files are beside it).
int bkdata_check_track_loads(const char* folder);
// Points the file layer at what a track folder (a real path) is read with,
// as the game would read it, and sets track_folder. 1 when so; 0 after a
// line (prefixed by `shown`) saying why the "@" names of the folder reach
// no further than the folder's parent. bkdata_track_roots_release undoes
// what it made.
int bkdata_track_roots(const std::string& real_folder, const char* shown);
void bkdata_track_roots_release();
// One file of a track folder ("billboards", "statues", "timing_gates",
// "lighting", "cameras", "flaggers", "terrain.hf", "tilemap", "tileinfo",
// "texturelist", "desc") through its reader, with the folder's other files
// where the reader needs them.
int bkdata_is_track_file_name(const char* path);
int bkdata_check_track_file(const char* path);
// A track script: compiled, as the game does before it runs one.
int bkdata_check_script(const char* path);

// ".jm" models (also compressed or scrambled): 1 when the name is one.
int bkdata_is_model_name(const char* path);
// Reads a model and its LOD variants beside it and prints a summary line
// (then any warnings of the reader); 1 when it read, else 0 after printing
// the refusal.
int bkdata_check_model(const char* path);
// Writes the stock collision shapes and the starting gate's shape and
// texture into OUTDIR, each shape loaded back through the game's reader.
int bkdata_shapes(int argc, char** argv);
// The shape (".shp") and "decals" kinds of "check": one line, or the
// reader's reasons and a refusal; 1 when the file loads.
int bkdata_is_shape_name(const char* path);
int bkdata_check_shape(const char* path);
int bkdata_is_decals_name(const char* path);
int bkdata_check_decals(const char* path);

// ANIM1 sequences (".seq"): read, never uploaded; one summary line (steps,
// frames, size, channels, ticks per step, loop) or the reader's reasons and
// a refusal. 1 when the file reads.
int bkdata_is_seq_name(const char* path);
int bkdata_check_seq(const char* path);
// Files named "config" (or its backup "config~"): the settings file through
// the game's reader; each refused line with its reason, then a summary. 1
// when every line was taken.
int bkdata_is_config_name(const char* path);
int bkdata_check_config(const char* path);
// Files in a "setups/" folder: a bike setup through the game's reader,
// each skipped line with its reason, then the bike and stability taken.
// 1 when every line was taken.
int bkdata_is_setup_name(const char* path);
int bkdata_check_setup(const char* path);
// Robot lines files ("lines_*"): the track folder they sit in loads for its
// segments, then the file through the game's reader: lines and samples per
// segment, or the first fault. 1 when the file is sound.
int bkdata_is_lines_name(const char* path);
int bkdata_check_lines(const char* path);
// A lines file of the track now loaded, through the game's reader: the
// reader's console lines (each fault with its line), then a summary (with
// each segment's lines and samples when per_segment is set). 1 when sound;
// *faults (when given) the faults it named, each line of the reader's one.
int bkdata_check_lines_of_loaded_track(const char* path, const char* shown, int per_segment, int* faults = nullptr);
// The editor's "edinfo": its gradients and points, or each refused line.
int bkdata_is_edinfo_name(const char* path);
int bkdata_check_edinfo(const char* path);

// Files in a "keycam/" folder: camera keyframes through the game's reader:
// the key count and tick range, or the first bad line. 1 when taken.
int bkdata_is_keycam_name(const char* path);
int bkdata_check_keycam(const char* path);

// Points series (".series", with "_standings" beside it when there is one):
// title, riders, events done, or the reader's refusal. 1 when it reads.
int bkdata_is_series_name(const char* path);
int bkdata_check_series(const char* path);
// The sample series "quarrybend_cup.series" into folder. 1 when written.
int write_sample_series(const char* folder);
// The digest of the seven stock part shapes in folder, in the order the
// game checks them. 1 when all could be read.
int stock_parts_digest_of(const char* folder, char hex[41]);
// bkdata sounds OUTDIR: the class engine-sound definitions, the two sound
// tables with their samples, and the sample track's script sounds.
int bkdata_sounds(int argc, char** argv);
// ".braap", ".soundtable" and ".raw" files through the game's readers: a
// summary, or the reader's lines and a refusal. 1 when the file loads.
int bkdata_is_sound_name(const char* path);
int bkdata_check_sound(const char* path);
// Demos (".bkdemo"): version, track, riders, chunks by type and tick range,
// or the refusal, or the byte where a damaged one ends. 1 unless refused.
int bkdata_is_demo_name(const char* path);
int bkdata_check_demo(const char* path);
// The sample demo of a version into out, on the quarrybend track that root
// holds. 1 when written.
int write_sample_demo(const char* root, int version, const char* out);

// A new track's starter set, lines of its "billboards" (a tree and a bush),
// "statues" (a rock) and "decals" (an arrow and tyre marks): the sample
// track's objects, which the editor's tools copy, in a row from (x, z)
// along the unit vector (tx, tz), starter_spacing feet apart.
const double starter_spacing = 14.0;
void quarrybend_starter_objects(double x, double z, double tx, double tz, std::string* billboards,
                                std::string* statues, std::string* decals);

// The sample track's "frills.js", as bkdata track writes it.
std::string quarrybend_frills_text();
