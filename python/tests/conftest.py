import os
import subprocess

import pytest


class Cli:
    """The command line program, to compare the module's output with."""

    def __init__(self, path):
        self.path = path

    def __call__(self, text, *flags):
        data = text.encode() if isinstance(text, str) else text
        done = subprocess.run([self.path, *flags], input=data, capture_output=True, check=True)
        return done.stdout.decode("utf-8", "replace")


@pytest.fixture(scope="session")
def cli():
    path = os.environ.get("RUVO_OXA_CLI")
    if not path or not os.access(path, os.X_OK):
        pytest.skip("RUVO_OXA_CLI does not name the ruvo-oxa program")
    return Cli(path)
