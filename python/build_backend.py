"""Builds the ruvo-oxa wheel: CMake compiles the library of the repository
around this folder together with the module, for the interpreter that runs
this backend, and the wheel is zipped here.

Environment: CMAKE (the cmake program, default "cmake"), CMAKE_BUILD_PARALLEL_LEVEL
(jobs), RUVO_OXA_BUILD_DIR (where CMake builds; default a folder under
python/build for the interpreter, which later builds reuse).
"""

import base64
import hashlib
import os
import re
import shutil
import subprocess
import sys
import sysconfig
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
NAME = "ruvo_oxa"
PACKAGE_FILES = ("__init__.py", "__init__.pyi", "py.typed")


def _version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        match = re.search(r"project\(ruvo-oxa VERSION (\S+)", f.read())
    if match is None:
        raise RuntimeError("no project version in " + os.path.join(ROOT, "CMakeLists.txt"))
    return match.group(1)


def _tag():
    if sys.implementation.name != "cpython":
        raise RuntimeError("the ruvo-oxa module builds for CPython only")
    python = "cp%d%d" % sys.version_info[:2]
    platform = re.sub(r"[^A-Za-z0-9]", "_", sysconfig.get_platform())
    return "%s-%s%s-%s" % (python, python, sys.abiflags, platform)


def _build_module():
    if not os.path.isfile(os.path.join(ROOT, "src", "core", "arena.cc")):
        raise RuntimeError("the package builds from the ruvo-oxa repository: install it with "
                           "`pip install --no-build-isolation ./python` from a clone")
    # One build folder per interpreter (a virtual environment shares its base's).
    interpreter = hashlib.sha256(os.path.realpath(sys.executable).encode()).hexdigest()[:12]
    build = os.environ.get("RUVO_OXA_BUILD_DIR") or os.path.join(
        HERE, "build", "%s-%s" % (_tag(), interpreter))
    cmake = os.environ.get("CMAKE", "cmake")
    configure = [cmake, "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                 "-DPython_EXECUTABLE=" + sys.executable,
                 "-DRUVO_BUILD_TESTS=OFF", "-DRUVO_BUILD_BENCH=OFF",
                 "-DRUVO_BUILD_EXAMPLES=OFF", "-DRUVO_BUILD_PYTHON=ON", "-DRUVO_PYTHON_REQUIRED=ON"]
    if shutil.which(cmake) is None:
        raise RuntimeError("building ruvo-oxa needs CMake (Debian: scripts/setup-debian)")
    if not os.path.exists(os.path.join(build, "CMakeCache.txt")) and shutil.which("ninja"):
        configure += ["-G", "Ninja"]
    subprocess.run(configure, check=True, stdout=sys.stderr)
    jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
    subprocess.run([cmake, "--build", build, "--target", "ruvo-oxa-python", "-j", jobs],
                   check=True, stdout=sys.stderr)
    package = os.path.join(build, "python", NAME)
    suffix = sysconfig.get_config_var("EXT_SUFFIX")
    return [(os.path.join(package, f), NAME + "/" + f) for f in PACKAGE_FILES + ("_native" + suffix,)]


def _metadata(version):
    return ("Metadata-Version: 2.1\nName: ruvo-oxa\nVersion: %s\n"
            "Summary: CommonMark parser and renderer with tables, strikethrough, autolinks "
            "and a tag filter\nLicense: MIT\nRequires-Python: >=3.8\n" % version)


def _record_line(path, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return "%s,sha256=%s,%d\n" % (path, digest, len(data))


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    version = _version()
    tag = _tag()
    dist_info = "%s-%s.dist-info" % (NAME, version)
    entries = []
    for source, target in _build_module():
        with open(source, "rb") as f:
            entries.append((target, f.read()))
    with open(os.path.join(ROOT, "LICENSE"), "rb") as f:
        entries.append((dist_info + "/LICENSE", f.read()))
    entries.append((dist_info + "/METADATA", _metadata(version).encode()))
    entries.append((dist_info + "/WHEEL", (
        "Wheel-Version: 1.0\nGenerator: ruvo-oxa build_backend\nRoot-Is-Purelib: false\n"
        "Tag: %s\n" % tag).encode()))
    record = "".join(_record_line(path, data) for path, data in entries)
    entries.append((dist_info + "/RECORD", (record + dist_info + "/RECORD,,\n").encode()))

    filename = "%s-%s-%s.whl" % (NAME, version, tag)
    with zipfile.ZipFile(os.path.join(wheel_directory, filename), "w", zipfile.ZIP_DEFLATED) as whl:
        for path, data in entries:
            whl.writestr(path, data)
    return filename
