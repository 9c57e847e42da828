#include "each_file.h"

#include <errno.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

namespace {

void report(const std::string &message) { fprintf(stderr, "ruvo-oxa: %s\n", message.c_str()); }

// Makes the folders above `path` that are missing; `made` remembers those
// already there. A folder is looked up before it is made: making one locks
// its parent even when it exists, which threads writing beside each other
// would wait for.
int make_parents(const std::string &path, std::set<std::string> *made) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    std::string folder = path.substr(0, slash);
    if (made->count(folder)) continue;
    struct stat st;
    if ((stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) &&
        mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
      return errno;
    made->insert(folder);
  }
  return 0;
}

}  // namespace

std::string output_path_in(const std::string &folder, const std::string &input,
                           const char *extension) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= input.size()) {
    size_t end = input.find('/', start);
    if (end == std::string::npos) end = input.size();
    std::string part = input.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    start = end + 1;
  }
  if (parts.empty()) return "";
  std::string &name = parts.back();
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  name += extension;
  std::string path = folder;
  for (const std::string &part : parts) {
    if (!path.empty() && path.back() != '/') path += '/';
    path += part;
  }
  return path;
}

unsigned default_jobs() {
  cpu_set_t cpus;
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) return std::max(1, CPU_COUNT(&cpus));
  return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

// Runs `task(i)` for each i below `n` on up to `jobs` threads, this one
// among them, which take the indices in turn.
void run_on_threads(size_t n, unsigned jobs, const std::function<void(size_t)> &task) {
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < n;) task(i);
  };
  std::vector<std::thread> threads;
  unsigned count = (unsigned)std::min<size_t>(std::max(1u, jobs), n);
  // Fewer threads when the system gives no more.
  try {
    for (unsigned t = 1; t < count; ++t) threads.emplace_back(work);
  } catch (const std::system_error &) {
  }
  work();
  for (std::thread &t : threads) t.join();
}

using file_id = std::pair<dev_t, ino_t>;

}  // namespace

int convert_each_file(
    const std::vector<const char *> &inputs, const std::string &folder, const char *extension,
    unsigned jobs,
    const std::function<int(const char *, const char *, const struct stat *)> &convert_one) {
  size_t n = inputs.size();
  std::vector<std::string> outputs(n);
  std::vector<char> failed(n, 0);
  std::unordered_map<std::string, size_t> first_with_output;
  for (size_t i = 0; i < n; ++i) {
    outputs[i] = output_path_in(folder, inputs[i], extension);
    std::string input = std::string("'") + inputs[i] + "'";
    if (outputs[i].empty()) {
      report("no output file name for " + input);
      failed[i] = 1;
      continue;
    }
    auto [at, fresh] = first_with_output.emplace(outputs[i], i);
    if (!fresh) {
      report("'" + outputs[i] + "' would be the output of both '" + inputs[at->second] +
             "' and " + input + "; " + input + " is not converted");
      failed[i] = 1;
    }
  }

  // The inputs, so that no output replaces one of them. Everything that
  // asks the file system is done on the threads: done first, it would make
  // most of the time of many small files.
  std::vector<file_id> input_files(n);
  run_on_threads(n, jobs, [&](size_t i) {
    struct stat st;
    if (stat(inputs[i], &st) == 0) input_files[i] = {st.st_dev, st.st_ino};
  });
  std::sort(input_files.begin(), input_files.end());

  run_on_threads(n, jobs, [&](size_t i) {
    if (failed[i]) return;
    thread_local std::set<std::string> made;
    const char *output = outputs[i].c_str();
    struct stat st;
    const struct stat *there = lstat(output, &st) == 0 ? &st : nullptr;
    // What the output would replace: through a symbolic link, what it names.
    struct stat named;
    const struct stat *replaced = there;
    if (there && S_ISLNK(st.st_mode)) replaced = stat(output, &named) == 0 ? &named : nullptr;
    if (replaced && std::binary_search(input_files.begin(), input_files.end(),
                                       file_id{replaced->st_dev, replaced->st_ino})) {
      report(std::string("the output of '") + inputs[i] + "' would replace the input '" +
             outputs[i] + "'");
      failed[i] = 1;
    } else if (int err = make_parents(outputs[i], &made)) {
      report("cannot make the folder for '" + outputs[i] + "': " + strerror(err));
      failed[i] = 1;
    } else if (convert_one(inputs[i], output, there) != 0) {
      failed[i] = 1;
    }
  });
  return std::find(failed.begin(), failed.end(), 1) != failed.end() ? 1 : 0;
}
