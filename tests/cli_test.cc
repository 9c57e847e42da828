// The ruvo-oxa command: formats, inputs, output file and error handling.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ruvo-oxa.h"

// Spawns the ruvo-oxa binary at RUVO_CLI_PATH as a child process and checks its exit status, what
// it wrote to its two output streams, and the files it left behind. The base fixture gives a test
// a fresh temporary folder; run() redirects the child's streams to dot files there, waits for it
// and returns a Result for the test to compare. The derived fixture also makes that folder the
// current directory, which the child inherits, so relative inputs and output folders resolve
// inside it. Cleanup depends on this split: the base unlinks recorded paths, while the derived one
// removes the whole tree first.
extern char **environ;

namespace {

// The status stays -1 when the child could not be started or was ended by a signal. Real exit
// codes lie between 0 and 255, so -1 cannot be mistaken for one.
struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// A path that cannot be opened reads as an empty string, just like an empty file, so an empty
// result does not prove that the file exists. Binary mode keeps the bytes as written.
std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes it, so a
// child started afterwards sees the whole text. An existing file is truncated but keeps its
// permissions.
void write_file(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "ruvo-cli-XXXXXX";
    // mkdtemp replaces the X characters in the string's own buffer, so the folder's real name is
    // known only after this call and is copied to dir_ from there.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // Names that were recorded but never created, or recorded several times as run() does with its
    // stream files, make unlink fail harmlessly. rmdir removes only an empty folder, so a file
    // made here without being recorded would keep the folder on disk.
    for (const std::string &f : created_) unlink(f.c_str());
    rmdir(dir_.c_str());
  }

  std::string file(const std::string &name, const std::string &text) {
    std::string path = path_of(name);
    write_file(path, text);
    return path;
  }
  // Records the path without creating anything, so a test can name an output before the command
  // makes it and still have it cleaned up.
  std::string path_of(const std::string &name) {
    std::string path = dir_ + "/" + name;
    created_.push_back(path);
    return path;
  }

  // The files in the test's folder but those that run() makes.
  std::vector<std::string> listing() {
    std::vector<std::string> names;
    DIR *d = opendir(dir_.c_str());
    while (dirent *e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != ".." && name != ".stdin" && name != ".stdout" &&
          name != ".stderr")
        names.push_back(name);
    }
    closedir(d);
    // readdir returns entries in no particular order; sorting lets tests compare with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs the command with `input` on standard input; writes to files stop
  // at `file_size_limit` bytes with an error.
  Result run(const std::vector<std::string> &args, const std::string &input = "",
             rlim_t file_size_limit = RLIM_INFINITY) {
    // The input file is written before the size limit is lowered below, so a large input is not
    // cut short. Each call overwrites the stream files of the one before, which is why their
    // contents are copied into the Result.
    std::string in = file(".stdin", input), out = path_of(".stdout"), err = path_of(".stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // argv starts with the program's own path and must end with a null pointer. The casts drop
    // const because posix_spawn takes char pointers; the strings belong to `args`, which outlives
    // the call.
    std::vector<char *> argv{(char *)RUVO_CLI_PATH};
    for (const std::string &a : args) argv.push_back((char *)a.c_str());
    argv.push_back(nullptr);
    Result r;
    pid_t pid;
    // The child inherits the limit, and the ignored signal that makes a
    // write past it fail instead of ending the process.
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    // Only the soft limit changes, so it can be raised again without privileges. If the hard limit
    // is finite, asking for the default RLIM_INFINITY makes setrlimit fail and the inherited limit
    // stays in force.
    limited.rlim_cur = file_size_limit;
    void (*saved_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limited);
    int rc = posix_spawn(&pid, RUVO_CLI_PATH, &actions, nullptr, argv.data(), environ);
    // The limit and the signal handler belong to the whole test process, so they are put back as
    // soon as the child has its copies, before this process writes another file.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, saved_handler);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0);
    // After a failed spawn `pid` holds no child to wait for, so the Result goes back with its
    // status still -1.
    if (rc != 0) return r;
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    // The output is read after waitpid, when the child has ended and can write no more.
    r.out = read_file(out);
    r.err = read_file(err);
    return r;
  }

  std::string dir_;
  std::vector<std::string> created_;
};

TEST_F(Cli, ReadsStandardInput) {
  Result r = run({}, "# hi\n\n*a*\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "<h1>hi</h1>\n<p><em>a</em></p>\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(Cli, SeveralFilesMakeOneDocument) {
  // The list continues across files and the reference resolves across them.
  std::string a = file("a.md", "- [x]\n"), b = file("b.md", "- b\n\n[x]: /u\n");
  Result r = run({a, b});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "<ul>\n<li><a href=\"/u\">x</a></li>\n<li>b</li>\n</ul>\n");
  // '-' stands for standard input among the files.
  r = run({a, "-"}, "- c\n");
  // Without b.md the reference has no definition and stays as literal text, which shows that the
  // link above came from the second file.
  EXPECT_EQ(r.out, "<ul>\n<li>[x]</li>\n<li>c</li>\n</ul>\n");
}

TEST_F(Cli, OutputFile) {
  std::string out = path_of("out.html");
  Result r = run({"-o", out, "--sourcepos"}, "a\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  // The positions are line:column pairs with an inclusive end, so a single character in the first
  // column runs from 1:1 to 1:1.
  EXPECT_EQ(read_file(out), "<p data-sourcepos=\"1:1-1:1\">a</p>\n");
}

// The output replaces the file only once it is complete: a write error in
// the middle of the stream leaves the file as it was, and nothing beside it.
TEST_F(Cli, OutputFileIsReplacedWhole) {
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "paragraph " + std::to_string(i) + "\n\n";
  for (const char *format : {"html", "commonmark"}) {
    // The first round ends with converted text in this file, so the old content is written again
    // for the second format.
    std::string out = file("out.txt", "old\n");
    // With a umask of 022 a new file would get 0644, so 0640 shows that the mode was carried over
    // from the old file.
    chmod(out.c_str(), 0640);
    // The input is 328890 bytes: 12 fixed characters in each of 20000 paragraphs plus 88890
    // digits. The output is far beyond the limit of 65536 bytes, so the write fails partway
    // through.
    Result r = run({"-t", format, "-o", out}, big, 64 * 1024);
    EXPECT_EQ(r.status, 1) << format;
    EXPECT_NE(r.err.find("cannot write '" + out + "'"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(out), "old\n") << format;
    EXPECT_EQ(listing(), std::vector<std::string>{"out.txt"}) << format;

    // Complete, it takes the old file's place and permissions.
    r = run({"-t", format, "-o", out}, "a\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(out), std::string(format) == "html" ? "<p>a</p>\n" : "a\n");
    struct stat st;
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and keeps the permissions with the setuid,
    // setgid and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(listing(), std::vector<std::string>{"out.txt"});
  }
  // A new file gets the permissions that creating it gives.
  mode_t mask = umask(0);
  // The umask can be read only by setting it, so the old value is put back at once, before the
  // child inherits it. With 022 the mode expected below is 0666 & ~022 = 0644.
  umask(mask);
  std::string fresh = path_of("new.html");
  ASSERT_EQ(run({"-o", fresh}, "a\n").status, 0);
  struct stat st;
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
  // Through a symbolic link the linked file changes and the link stays.
  std::string link = path_of("link.html");
  ASSERT_EQ(symlink(fresh.c_str(), link.c_str()), 0);
  ASSERT_EQ(run({"-o", link}, "b\n").status, 0);
  EXPECT_EQ(read_file(fresh), "<p>b</p>\n");
  // lstat describes the link itself; stat would follow it and report the regular file behind it.
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // A link that names nothing is itself replaced.
  std::string dangling = path_of("dangling.html");
  ASSERT_EQ(symlink((dir_ + "/nowhere").c_str(), dangling.c_str()), 0);
  ASSERT_EQ(run({"-o", dangling}, "c\n").status, 0);
  ASSERT_EQ(lstat(dangling.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(read_file(dangling), "<p>c</p>\n");
  // What is not a regular file is written in place.
  Result r = run({"-o", "/dev/full"}, "a\n");
  // /dev/full can be opened, but writes to it fail with ENOSPC, so this message shows that the
  // data went to the device itself.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot write '/dev/full': No space left on device"), std::string::npos)
      << r.err;
}

// A file larger than one read is the same document as on standard input.
TEST_F(Cli, LargeFile) {
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "- item *" + std::to_string(i) + "*\n";
  // Each of the 20000 items has 10 fixed characters, which with 88890 digits makes 288890 bytes,
  // above the 196608 required here. The check keeps the test meaningful if the loop is ever
  // shortened.
  ASSERT_GT(big.size(), 3u << 16);
  Result r = run({file("big.md", big)});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, run({}, big).out);
}

TEST_F(Cli, RenderOptions) {
  EXPECT_EQ(run({}, "<i>a</i>\nb\n").out, "<p><!-- raw HTML omitted -->a<!-- raw HTML omitted -->\nb</p>\n");
  EXPECT_EQ(run({"--unsafe", "--hardbreaks"}, "<i>a</i>\nb\n").out, "<p><i>a</i><br />\nb</p>\n");
  EXPECT_EQ(run({"--nobreaks"}, "a\nb\n").out, "<p>a b</p>\n");
  // The byte 0xFF cannot occur in valid UTF-8; it becomes U+FFFD, whose encoding is EF BF BD.
  EXPECT_EQ(run({"--validate-utf8"}, "a\xff\n").out, "<p>a\xEF\xBF\xBD</p>\n");
  EXPECT_EQ(run({"--escape-html"}, "<i>a</i>\n").out, "<p>&lt;i&gt;a&lt;/i&gt;</p>\n");
  // Equal headings would give equal ids, so the second one gets a numeric suffix.
  EXPECT_EQ(run({"--heading-ids"}, "# A b\n# A b\n").out,
            "<h1 id=\"a-b\">A b</h1>\n<h1 id=\"a-b-1\">A b</h1>\n");
  EXPECT_EQ(run({"--heading-ids=doc-"}, "# A\n").out, "<h1 id=\"doc-a\">A</h1>\n");
  EXPECT_NE(run({"-t", "xml", "--heading-ids=doc-"}, "# A\n").out.find("<heading level=\"1\" id=\"doc-a\">"),
            std::string::npos);
}

TEST_F(Cli, Extensions) {
  // --unsafe is needed here: without it raw HTML is replaced by a placeholder comment and the
  // filter would have nothing to show. The filter escapes just the opening '<' of the script tags
  // and lets <b> through.
  Result r = run({"-e", "tagfilter", "--unsafe"}, "a <script>x</script> <b>y</b>\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "<p>a &lt;script>x&lt;/script> <b>y</b></p>\n");
  r = run({"-e", "table", "-e", "strikethrough"}, "| a |\n| - |\n| ~b~ |\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("<table>"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("<del>b</del>"), std::string::npos) << r.out;

  r = run({"--list-extensions"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "table\nstrikethrough\nautolink\ntagfilter\ntasklist\nfootnotes\n");
}

TEST_F(Cli, Formats) {
  Result r = run({"-t", "xml"}, "a\n");
  EXPECT_EQ(r.status, 0);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(r.out.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u) << r.out;
  for (const char *format : {"commonmark", "plaintext", "latex", "man"}) {
    // Markup and line breaks differ between these formats, so the checks below look just for a
    // word that each one must keep.
    r = run({"-t", format, "--width", "20"}, "Some *text* that is long enough to wrap at twenty.\n");
    EXPECT_EQ(r.status, 0) << format;
    EXPECT_NE(r.out.find("text"), std::string::npos) << format << ": " << r.out;
    EXPECT_EQ(r.err, "") << format;
  }
}

TEST_F(Cli, HelpAndVersion) {
  Result r = run({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("ruvo-oxa ") + ruvo_version_string() + "\n");

  r = run({"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char *option : {"-e NAME", "-t FORMAT", "-o FILE", "--sourcepos", "--unsafe",
                             "--hardbreaks", "--nobreaks", "--validate-utf8", "--width N",
                             "--list-extensions", "--help", "--version", "table", "strikethrough",
                             "autolink", "tagfilter", "commonmark", "plaintext", "latex", "man"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

TEST_F(Cli, ErrorsGoToStandardErrorWithStatusOne) {
  std::string good = file("good.md", "a\n");
  // Built directly instead of through path_of(), since no file of this name is made and there is
  // nothing to clean up.
  std::string missing = dir_ + "/missing.md";
  struct ErrorCase {
    std::vector<std::string> args;
    std::vector<std::string> said;  // each must appear in the message
  };
  // The values after --width cover text that is no number, a negative number that must be taken as
  // the argument and not as an option, and a number beyond the range of a 32-bit int.
  const std::vector<ErrorCase> cases = {
      {{"--bogus"}, {"unknown option '--bogus'"}},
      {{"-x", good}, {"unknown option '-x'"}},
      {{"-e", "nope"}, {"unknown extension 'nope'", "table", "tagfilter"}},
      {{"-t", "pdf"}, {"unknown format 'pdf'", "html", "xml", "commonmark", "man"}},
      {{"-e"}, {"'-e' needs an argument"}},
      {{good, "-o"}, {"'-o' needs an argument"}},
      {{"--width", "x"}, {"invalid width 'x'"}},
      {{"--width", "-1"}, {"invalid width '-1'"}},
      {{"--width=99999999999"}, {"invalid width '99999999999'"}},
      // Nothing is written even though the first file was fine.
      {{good, missing}, {missing, "No such file or directory"}},
      {{dir_}, {dir_, "Is a directory"}},
      {{"-o", dir_ + "/no/such/dir/out.html", good}, {"no/such/dir/out.html", "No such file"}},
  };
  for (const ErrorCase &c : cases) {
    std::string shown;
    for (const std::string &a : c.args) shown += a + " ";
    // Standard input has text in every case, so a command that ignored the bad argument and went
    // on to read it would show up as output where none is expected.
    Result r = run(c.args, "stdin text\n");
    EXPECT_EQ(r.status, 1) << shown;
    EXPECT_EQ(r.out, "") << shown;
    for (const std::string &s : c.said) EXPECT_NE(r.err.find(s), std::string::npos) << shown << ": " << r.err;
  }
}

}  // namespace

// --output-dir: each file its own document, written under its own path.
class CliOutputDir : public Cli {
 protected:
  void SetUp() override {
    Cli::SetUp();
    // The current directory belongs to the process, so it serves both the spawned command and the
    // tests' own relative paths such as "out/a.html". The base SetUp must come first because it
    // sets dir_.
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    // input() and the command create folders and files that are not in created_, so the whole tree
    // goes first. The base TearDown then finds nothing left, and its failing calls are ignored.
    std::filesystem::remove_all(dir_);
    Cli::TearDown();
  }
  // A file at `path` under the test's folder, with the folders it needs.
  void input(const std::string &path, const std::string &text) {
    std::filesystem::create_directories(std::filesystem::path(dir_ + "/" + path).parent_path());
    write_file(dir_ + "/" + path, text);
  }
  // Every file under `folder`, by path relative to it, with its content.
  std::map<std::string, std::string> tree(const std::string &folder) {
    std::map<std::string, std::string> files;
    // Entries that are links to regular files count as files, while linked folders are not
    // entered. The iterator throws if `folder` does not exist. The map orders its keys, so the
    // order of the directory does not matter.
    for (const auto &e : std::filesystem::recursive_directory_iterator(folder))
      if (e.is_regular_file())
        files[std::filesystem::relative(e.path(), folder).string()] = read_file(e.path());
    return files;
  }
};

TEST_F(CliOutputDir, EachFileIsItsOwnDocument) {
  // A reference in one file does not resolve in another, and lists do not
  // continue across files.
  const std::vector<std::pair<std::string, std::string>> inputs = {
      {"a.md", "- [x]\n\n| t |\n|---|\n| ~~c~~ |\n"},
      {"sub/b.md", "- b\n\n[x]: /u\n"},
      {"sub/deep/c.markdown", "# c www.example.com\n"},
      {"README", "*plain name*\n"},
  };
  std::vector<std::string> files;
  for (const auto &[path, text] : inputs) {
    input(path, text);
    files.push_back(path);
  }
  std::vector<std::string> ext = {"-e", "table", "-e", "strikethrough", "-e", "autolink"};
  std::map<std::string, std::string> expected;
  for (const auto &[path, text] : inputs) {
    std::vector<std::string> args = ext;
    args.push_back(path);
    // Converting each file alone to standard output gives the reference that the runs with
    // --output-dir must match byte for byte.
    Result one = run(args);
    ASSERT_EQ(one.status, 0) << one.err;
    // Cuts at the last dot, so "sub/deep/c.markdown" becomes "sub/deep/c.html", and "README",
    // having no dot, becomes "README.html". This works on the whole path, so the inputs' folder
    // names must not contain dots.
    std::string out = path.substr(0, path.rfind('.') == std::string::npos ? path.size()
                                                                          : path.rfind('.'));
    expected[out + ".html"] = one.out;
  }
  // With four files these counts cover a single job, fewer jobs than files and more jobs than
  // files.
  for (const char *jobs : {"1", "3", "8"}) {
    std::vector<std::string> args = ext;
    for (const char *a : {"-j", jobs, "--output-dir", "out"}) args.push_back(a);
    args.insert(args.end(), files.begin(), files.end());
    Result r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(tree("out"), expected) << "-j " << jobs;
    // A file left over from this round could hide an output that the next one fails to write.
    std::filesystem::remove_all(dir_ + "/out");
  }
  // Each format has its extension.
  for (const auto &[format, extension] : std::vector<std::pair<std::string, std::string>>{
           {"xml", ".xml"}, {"commonmark", ".md"}, {"plaintext", ".txt"}, {"latex", ".tex"},
           {"man", ".1"}}) {
    Result r = run({"-t", format, "--output-dir", "out", "sub/b.md"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tree("out"), (std::map<std::string, std::string>{
                               {"sub/b" + extension, run({"-t", format, "sub/b.md"}).out}}));
    std::filesystem::remove_all(dir_ + "/out");
  }
}

TEST_F(CliOutputDir, OutputsStayInTheFolder) {
  input("sub/a.md", "a\n");
  input("b.md", "b\n");
  struct PathCase {
    std::string input;
    std::string output;  // under out/
  };
  // '.' parts and doubled slashes disappear, and "sub/.." cancels out. A leading ".." is dropped
  // and an absolute path loses its first slash, so both still land below out/.
  const std::vector<PathCase> cases = {
      {"./sub/./a.md", "sub/a.html"},
      {"sub//a.md", "sub/a.html"},
      {"sub/../b.md", "b.html"},
      {"../" + std::filesystem::path(dir_).filename().string() + "/b.md",
       std::filesystem::path(dir_).filename().string() + "/b.html"},
      {dir_ + "/sub/a.md", dir_.substr(1) + "/sub/a.html"},
  };
  for (const PathCase &c : cases) {
    Result r = run({"--output-dir", "out", c.input});
    EXPECT_EQ(r.status, 0) << c.input << ": " << r.err;
    auto files = tree("out");
    EXPECT_EQ(files.size(), 1u) << c.input;
    EXPECT_EQ(files.begin()->first, c.output) << c.input;
    std::filesystem::remove_all(dir_ + "/out");
  }
}

// A file that fails is reported; the others are still written.
TEST_F(CliOutputDir, FailuresArePerFile) {
  input("a.md", "*a*\n");
  input("b.md", "b\n");
  // With commonmark output, b.md and b.markdown both map to out/b.md.
  input("b.markdown", "clash\n");
  input("folder/x", "");
  Result r = run({"-j", "4", "-t", "commonmark", "--output-dir", "out", "a.md", "missing.md",
                  "b.md", "b.markdown", "folder"});
  EXPECT_EQ(r.status, 1);
  for (const char *said : {"missing.md: cannot open 'missing.md': No such file or directory",
                           "'out/b.md' would be the output of both 'b.md' and 'b.markdown'",
                           "folder: cannot read 'folder': Is a directory"})
    EXPECT_NE(r.err.find(said), std::string::npos) << said << " in " << r.err;
  // out/b.md holds "b" and not "clash": of two inputs with the same output, the one named first is
  // written.
  EXPECT_EQ(tree("out"), (std::map<std::string, std::string>{{"a.md", "*a*\n"}, {"b.md", "b\n"}}));

  // An output never replaces an input.
  r = run({"-t", "commonmark", "--output-dir", ".", "a.md"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the output of 'a.md' would replace the input './a.md'"), std::string::npos)
      << r.err;
  EXPECT_EQ(read_file("a.md"), "*a*\n");

  // A folder that cannot be made fails the files that need it.
  r = run({"--output-dir", "a.md/out", "b.md"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot make the folder for 'a.md/out/b.html': Not a directory"),
            std::string::npos)
      << r.err;
}

// Into a folder that holds outputs already: they are replaced as -o replaces
// a file, and none that would replace an input is written.
TEST_F(CliOutputDir, ExistingOutputs) {
  // Each file holds the first letter of its own name, so a.md contains "a".
  for (const char *name : {"a.md", "b.md", "c.md", "d.md"}) input(name, std::string(1, name[0]) + "\n");
  // This run also creates the folder out/, which the links below are placed in.
  ASSERT_EQ(run({"--output-dir", "out", "a.md"}).status, 0);
  chmod("out/a.html", 0640);
  input("elsewhere.html", "old\n");
  // A relative link target is resolved from the link's own folder, so "../b.md" inside out/ is the
  // input b.md. Writing through this link would overwrite that input.
  ASSERT_EQ(symlink("../b.md", "out/b.html"), 0);
  ASSERT_EQ(symlink("../elsewhere.html", "out/c.html"), 0);
  ASSERT_EQ(symlink("nowhere", "out/d.html"), 0);
  // New content lets the check below tell a replaced out/a.html from the one left by the first
  // run.
  write_file("a.md", "new\n");

  Result r = run({"-j", "2", "--output-dir", "out", "a.md", "b.md", "c.md", "d.md"});
  // One refused output is enough for status 1, though the other three files are still written, as
  // the checks below show.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the output of 'b.md' would replace the input 'out/b.html'"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(read_file("b.md"), "b\n");
  EXPECT_EQ(read_file("out/a.html"), "<p>new</p>\n");
  struct stat st;
  ASSERT_EQ(stat("out/a.html", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Through a link to another file that file changes; a link that names
  // nothing is replaced.
  EXPECT_EQ(read_file("elsewhere.html"), "<p>c</p>\n");
  ASSERT_EQ(lstat("out/c.html", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(lstat("out/d.html", &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(read_file("out/d.html"), "<p>d</p>\n");
}

TEST_F(CliOutputDir, ArgumentErrors) {
  input("a.md", "a\n");
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"-j", "0", "--output-dir", "out", "a.md"}, "invalid job count '0'"},
      {{"-j", "x", "--output-dir", "out", "a.md"}, "invalid job count 'x'"},
      {{"-j", "2", "a.md"}, "-j needs --output-dir"},
      {{"--output-dir", "out", "-o", "x.html", "a.md"}, "-o and --output-dir exclude each other"},
      {{"--output-dir", "out"}, "--output-dir needs files"},
      {{"--output-dir", "out", "a.md", "-"}, "not standard input"},
      {{"a.md", "--output-dir"}, "'--output-dir' needs an argument"},
  };
  for (const auto &[args, said] : cases) {
    Result r = run(args);
    EXPECT_EQ(r.status, 1) << said;
    EXPECT_NE(r.err.find(said), std::string::npos) << said << " in " << r.err;
    // Bad arguments must be found before the output folder is made. The cases share one test
    // folder, so a folder made by one of them would fail the later ones too.
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/out")) << said;
  }
}

// A new output file appears only once complete: a write error in the middle
// leaves no file, and nothing beside it.
TEST_F(Cli, NewOutputFileAppearsWhole) {
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "paragraph " + std::to_string(i) + "\n\n";
  for (const char *format : {"html", "commonmark"}) {
    // The file is named but not created, so unlike the test that replaces an old file, there is
    // nothing to fall back to when the write fails.
    std::string out = path_of("new.txt");
    Result r = run({"-t", format, "-o", out}, big, 64 * 1024);
    EXPECT_EQ(r.status, 1) << format;
    EXPECT_NE(r.err.find("cannot write '" + out + "'"), std::string::npos) << r.err;
    EXPECT_EQ(listing(), std::vector<std::string>{}) << format;
  }
}
