// Converting many files at once, each its own document, into a folder.
#ifndef RUVO_CLI_EACH_FILE_H
#define RUVO_CLI_EACH_FILE_H

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

// Where the output of `input` goes under `folder`: its path made relative
// (leading slashes dropped; "." and empty components dropped; ".." takes
// back the component before it and is dropped at the start, so that nothing
// lands outside `folder`), its last extension, if any, replaced by
// `extension`. Empty when nothing of the path is left (such as "..").
std::string output_path_in(const std::string &folder, const std::string &input,
                           const char *extension);

// Converts each of `inputs` by `convert_one(input, output, there)`, which
// reports its own errors and returns 0 or 1; `there` is what lstat found at
// the output (null: nothing). Runs on `jobs` threads that take the files in
// turn, with more than one in an order that spreads each folder's files
// over the run. Makes the folders the outputs need. Inputs whose output
// would clash with another's, or replace one of the inputs, fail without a
// conversion. Returns 1 when any file failed, else 0.
int convert_each_file(
    const std::vector<const char *> &inputs, const std::string &folder, const char *extension,
    unsigned jobs,
    const std::function<int(const char *, const char *, const struct stat *)> &convert_one);

// The threads -j uses when not told: the cores this process may run on.
unsigned default_jobs();

#endif
