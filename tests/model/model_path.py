"""Puts the model's modules on the import path of the tests."""
import os
import sys

MODEL_DIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                          "..", "..", "tools", "model"))
if MODEL_DIR not in sys.path:
    sys.path.insert(0, MODEL_DIR)
