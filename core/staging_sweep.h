#pragma once
// The staging files a writer makes beside a file (path + "." + process id
// + "-" + a counter + ".new") stay behind when it is killed before its
// rename. These find them by their writer being gone.

// Calls found for every staging file of path whose writer is gone (its
// process no longer runs): what a kill or a crash left behind.
void staging_files_stranded(const char* path, void (*found)(const char* staged, void* context), void* context);
// Removes what staging_files_stranded finds.
void staging_files_remove_stranded(const char* path);
