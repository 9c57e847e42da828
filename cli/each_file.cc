#include "each_file.h"

#include <errno.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

namespace {

void report(const std::string &message) { fprintf(stderr, "ruvo-oxa: %s\n", message.c_str()); }

constexpr size_t kNone = (size_t)-1;

// A folder an output is in, or one above it, made by the first thread that
// needs it.
struct output_folder {
  std::string path;
  size_t above = kNone;  // the folder it is in, when listed
  std::once_flag made;
  int error = 0;
  // Made by this run: nothing is in it but what the run puts there.
  bool fresh = false;
};

// Lists the folder of each output (kNone: it has none to make) and the
// folders above it, each once, every one after the folder it is in.
std::vector<size_t> list_folders(const std::vector<std::string> &outputs,
                                 std::deque<output_folder> *folders) {
  std::unordered_map<std::string_view, size_t> index;
  std::vector<size_t> folder_of(outputs.size(), kNone);
  std::vector<std::string_view> missing;
  for (size_t i = 0; i < outputs.size(); ++i) {
    std::string_view path = outputs[i];
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos || slash == 0) continue;
    path = path.substr(0, slash);
    // Most outputs share the folder of the one before.
    if (i > 0 && folder_of[i - 1] != kNone && (*folders)[folder_of[i - 1]].path == path) {
      folder_of[i] = folder_of[i - 1];
      continue;
    }
    size_t above = kNone;
    missing.clear();
    for (std::string_view p = path;;) {
      auto found = index.find(p);
      if (found != index.end()) {
        above = found->second;
        break;
      }
      missing.push_back(p);
      slash = p.rfind('/');
      if (slash == std::string_view::npos || slash == 0) break;
      p = p.substr(0, slash);
    }
    for (auto p = missing.rbegin(); p != missing.rend(); ++p) {
      output_folder &f = folders->emplace_back();
      f.path = *p;
      f.above = above;
      above = folders->size() - 1;
      index.emplace(f.path, above);
    }
    folder_of[i] = above;
  }
  return folder_of;
}

// Makes `f` unless it is there, once the folder it is in is done.
void make_one(const std::deque<output_folder> &folders, output_folder *f) {
  const output_folder *above = f->above == kNone ? nullptr : &folders[f->above];
  if (above && above->error) {
    f->error = above->error;
    return;
  }
  // A folder is looked up before it is made: making one locks its parent,
  // and fails on a read-only file system, even when it exists. A folder
  // this run made has nothing in it to look up.
  struct stat st;
  if (!(above && above->fresh) && stat(f->path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
  if (mkdir(f->path.c_str(), 0777) == 0)
    f->fresh = true;
  else if (errno != EEXIST)
    f->error = errno;
}

// Makes folders[k] and those above it, each once; returns 0 or an errno.
int make_folder(std::deque<output_folder> &folders, size_t k) {
  output_folder &f = folders[k];
  std::call_once(f.made, [&] {
    // Those above first, outermost first. A thread waits only on folders
    // above the one it makes, so no two threads wait on each other.
    std::vector<size_t> above;
    for (size_t j = f.above; j != kNone; j = folders[j].above) above.push_back(j);
    for (auto j = above.rbegin(); j != above.rend(); ++j)
      std::call_once(folders[*j].made, [&] { make_one(folders, &folders[*j]); });
    make_one(folders, &f);
  });
  return f.error;
}

// The order in which threads take the files: each folder's files spread
// evenly over the run, each folder from its own point in the spacing, so
// that threads seldom make files, or folders, in one folder at the same
// time (each locks the folder it is made in).
std::vector<size_t> spread_by_folder(const std::vector<size_t> &folder_of, size_t folders) {
  size_t n = folder_of.size();
  std::vector<size_t> count(folders + 1, 0), seen(folders + 1, 0);
  for (size_t k : folder_of) ++count[k == kNone ? folders : k];
  std::vector<std::pair<double, size_t>> keyed(n);
  for (size_t i = 0; i < n; ++i) {
    size_t k = folder_of[i] == kNone ? folders : folder_of[i];
    // Points of the golden-ratio sequence lie evenly for any number of folders.
    double phase = (double)k * 0.6180339887498949;
    phase -= (double)(size_t)phase;
    keyed[i] = {((double)seen[k]++ + phase) / (double)count[k], i};
  }
  std::sort(keyed.begin(), keyed.end());
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = keyed[i].second;
  return order;
}

}  // namespace

std::string output_path_in(const std::string &folder, const std::string &input,
                           const char *extension) {
  std::string path;
  path.reserve(folder.size() + input.size() + strlen(extension) + 1);
  path = folder;
  // The components kept follow `base`, each after a slash unless it is the
  // first and `folder` is empty or ends in one.
  const size_t base = path.size();
  size_t kept = 0;
  for (size_t start = 0; start <= input.size();) {
    size_t end = std::min(input.find('/', start), input.size());
    std::string_view part(input.data() + start, end - start);
    if (part == "..") {
      if (kept > 0) {
        size_t slash = path.rfind('/');
        path.resize(slash == std::string::npos || slash < base ? base : slash);
        --kept;
      }
    } else if (!part.empty() && part != ".") {
      if (!path.empty() && path.back() != '/') path += '/';
      path += part;
      ++kept;
    }
    start = end + 1;
  }
  if (kept == 0) return "";
  size_t slash = path.rfind('/');
  size_t name = slash == std::string::npos || slash < base ? base : slash + 1;
  size_t dot = path.rfind('.');
  if (dot != std::string::npos && dot > name) path.resize(dot);
  path += extension;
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
  std::unordered_map<std::string_view, size_t> first_with_output;
  for (size_t i = 0; i < n; ++i) {
    outputs[i] = output_path_in(folder, inputs[i], extension);
    if (outputs[i].empty()) {
      report(std::string("no output file name for '") + inputs[i] + "'");
      failed[i] = 1;
      continue;
    }
    auto [at, fresh] = first_with_output.emplace(outputs[i], i);
    if (!fresh) {
      std::string input = std::string("'") + inputs[i] + "'";
      report("'" + outputs[i] + "' would be the output of both '" + inputs[at->second] +
             "' and " + input + "; " + input + " is not converted");
      failed[i] = 1;
    }
  }
  std::deque<output_folder> folders;
  std::vector<size_t> folder_of = list_folders(outputs, &folders);

  // The inputs, so that no output replaces one of them; none can be in a
  // folder that is not there yet. Everything that asks the file system is
  // done on the threads: done first, it would make most of the time of many
  // small files.
  struct stat top;
  bool inputs_may_be_there =
      stat(folder.empty() ? "." : folder.c_str(), &top) == 0 || errno != ENOENT;
  std::vector<file_id> input_files;
  if (inputs_may_be_there) {
    input_files.resize(n);
    run_on_threads(n, jobs, [&](size_t i) {
      struct stat st;
      if (stat(inputs[i], &st) == 0) input_files[i] = {st.st_dev, st.st_ino};
    });
    std::sort(input_files.begin(), input_files.end());
  }

  std::vector<size_t> order;
  if (jobs > 1) order = spread_by_folder(folder_of, folders.size());
  run_on_threads(n, jobs, [&](size_t next) {
    size_t i = order.empty() ? next : order[next];
    if (failed[i]) return;
    const char *output = outputs[i].c_str();
    size_t k = folder_of[i];
    if (int err = k == kNone ? 0 : make_folder(folders, k)) {
      report("cannot make the folder for '" + outputs[i] + "': " + strerror(err));
      failed[i] = 1;
      return;
    }
    struct stat st;
    const struct stat *there = nullptr;
    if (!(k != kNone && folders[k].fresh) && lstat(output, &st) == 0) there = &st;
    if (there && inputs_may_be_there) {
      // What the output would replace: through a symbolic link, what it names.
      struct stat named;
      const struct stat *replaced = there;
      if (S_ISLNK(st.st_mode)) replaced = stat(output, &named) == 0 ? &named : nullptr;
      if (replaced && std::binary_search(input_files.begin(), input_files.end(),
                                         file_id{replaced->st_dev, replaced->st_ino})) {
        report(std::string("the output of '") + inputs[i] + "' would replace the input '" +
               outputs[i] + "'");
        failed[i] = 1;
        return;
      }
    }
    if (convert_one(inputs[i], output, there) != 0) failed[i] = 1;
  });
  return std::find(failed.begin(), failed.end(), 1) != failed.end() ? 1 : 0;
}
