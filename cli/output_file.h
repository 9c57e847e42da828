// Writing a named output so that it appears, or replaces what was there,
// only once complete.
#ifndef RUVO_CLI_OUTPUT_FILE_H
#define RUVO_CLI_OUTPUT_FILE_H

#include <stddef.h>
#include <sys/stat.h>

#include <string>

struct output_file {
  int fd = -1;
  std::string name;        // for messages
  std::string target;      // the file the output takes the place of
  std::string temp;        // empty: no temporary name
  bool unnamed = false;    // a new file without a name yet, linked in as target once complete
  bool keep_open = false;  // standard output, not closed
  int error = 0;           // errno of the first write that failed
};

// Standard output, written in place.
output_file standard_output();

// Opens `path` to be written, given what lstat found there (null: nothing).
// A new file is made without a name in its folder; a regular file, or a
// symbolic link to one, is replaced by a temporary file beside it that keeps
// its owner and permissions; anything else (a device, a pipe) is written in
// place. Returns 0 or an errno.
int open_output_file(const char *path, const struct stat *there, output_file *o);

// Writes all of `data`; a ruvo_write_func on an output_file. Returns 0, or
// 1 after keeping the errno in `error`.
int write_output_piece(const char *data, size_t len, void *file);

// Links or renames the output into place when `keep`, else drops what was
// made. Returns 0, or the errno of what failed, a write before included.
int finish_output_file(output_file *o, bool keep);

// The permissions a new output gets; read before there are threads.
mode_t new_file_mode();

#endif
