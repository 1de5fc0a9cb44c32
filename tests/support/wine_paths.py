"""Paths as a program under Wine sees them."""
import os


def windows_path(path):
    """The path as Wine's Z: drive shows it."""
    return "Z:" + os.path.realpath(path).replace("/", "\\")
