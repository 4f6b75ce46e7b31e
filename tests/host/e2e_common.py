"""What the end-to-end runs of the window and the terminal share."""
import time

SKIPPED = 77   # ctest's skip code, where the tool a run needs is missing
REPORT = "Bon ben c'est pas les images par secondes qui éffrayent: "
WAIT = 20.0    # longest wait for anything the program should do


class Failure(Exception):
    pass


def wait_for(what, test, timeout=WAIT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = test()
        if value:
            return value
        time.sleep(0.05)
    raise Failure("timed out waiting for " + what)
