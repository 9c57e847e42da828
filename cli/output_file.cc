#include "output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

output_file standard_output() {
  output_file o;
  o.fd = STDOUT_FILENO;
  o.name = "standard output";
  o.keep_open = true;
  return o;
}

// The mask is read by setting it, once: threads that each set and restore
// it could leave it 0.
mode_t new_file_mode() {
  static const mode_t mode = [] {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
  }();
  return mode;
}

namespace {

// This process's descriptors as a folder, by which an unnamed file is linked
// in; -1 where the system shows none.
int descriptor_folder() {
  static const int fd = open("/proc/self/fd", O_PATH | O_DIRECTORY | O_CLOEXEC);
  return fd;
}

// Opens an unnamed file in the target's folder, where the system makes them
// and there is a name to link it by; false otherwise.
bool open_unnamed(output_file *o) {
#ifdef O_TMPFILE
  if (descriptor_folder() < 0) return false;
  size_t slash = o->target.rfind('/');
  std::string folder = slash == std::string::npos ? "." : o->target.substr(0, slash + 1);
  // The mode is masked as for any file made.
  int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  o->fd = fd;
  o->unnamed = true;
  return true;
#else
  (void)o;
  return false;
#endif
}

bool link_unnamed(const output_file &o) {
  char name[16];
  snprintf(name, sizeof name, "%d", o.fd);
  return linkat(descriptor_folder(), name, AT_FDCWD, o.target.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace

int open_output_file(const char *path, const struct stat *there, output_file *o) {
  o->name = std::string("'") + path + "'";
  o->target = path;
  struct stat st;  // of the file replaced
  bool replaces = false;
  if (there) {
    // Through a symbolic link to what it names, which the link keeps; a
    // link that names nothing is itself replaced.
    st = *there;
    replaces = !S_ISLNK(st.st_mode) || stat(path, &st) == 0;
    if (replaces && !S_ISREG(st.st_mode)) {
      o->fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      return o->fd < 0 ? errno : 0;
    }
    if (replaces && S_ISLNK(there->st_mode)) {
      if (char *real = realpath(path, nullptr)) {
        o->target = real;
        free(real);
      }
    }
  } else if (open_unnamed(o)) {
    // One change to the folder once complete, where a temporary name takes
    // two (threads that write many files into one folder queue for each).
    return 0;
  }
  size_t slash = o->target.rfind('/');
  std::string folder = slash == std::string::npos ? "" : o->target.substr(0, slash + 1);
  o->temp = folder + "." + o->target.substr(folder.size()) + ".XXXXXX";
  int fd = mkstemp(o->temp.data());
  if (fd < 0) {
    o->temp.clear();
    return errno;
  }
  // The replaced file's owner and permissions, as far as they can be kept;
  // a new file gets those that creating it would have given it.
  if (replaces && fchown(fd, st.st_uid, st.st_gid) != 0) st.st_mode &= 0777;
  fchmod(fd, replaces ? st.st_mode & 07777 : new_file_mode());
  o->fd = fd;
  return 0;
}

int write_output_piece(const char *data, size_t len, void *file) {
  output_file *o = (output_file *)file;
  while (len > 0) {
    ssize_t n = write(o->fd, data, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      o->error = n < 0 ? errno : EIO;
      return 1;
    }
    data += n;
    len -= (size_t)n;
  }
  return 0;
}

int finish_output_file(output_file *o, bool keep) {
  int err = o->error;
  if (err) keep = false;
  bool linked = false;
  if (keep && o->unnamed) {
    linked = link_unnamed(*o);
    if (!linked) {
      keep = false;
      err = errno;
    }
  }
  if (!o->keep_open && close(o->fd) != 0 && keep) {
    keep = false;
    err = errno;
    if (linked) unlink(o->target.c_str());
  }
  if (keep && !o->temp.empty() && rename(o->temp.c_str(), o->target.c_str()) != 0) {
    keep = false;
    err = errno;
  }
  if (!o->temp.empty() && !keep) unlink(o->temp.c_str());
  return keep ? 0 : err;
}
